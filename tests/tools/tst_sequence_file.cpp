// Command Sequence rows and files: the row check, the check of all chosen rows, the .seq file.
#include <QtTest>

#include <sys/stat.h>

#include "link/modbus.h"
#include "tools/sequence_file.h"

using namespace cmdseq;

// Runs each case against the real check, save and load functions on a fresh sixteen-row table, so
// no case depends on rows left by another. What the cases do share is one temporary directory, so
// every file name in it has to be unique: mkfifo, for one, fails on a name that already exists.
// The _data slots feed the slot of the same name, which Qt Test runs once for each data row. File
// cases either save and compare the raw bytes, or write bytes by hand and load them.
class TestSequenceFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Builds a table from row numbers counted from 1, as in the key-free test data, while the
    // array counts from 0: row 3 lands in rows[2]. A row number of 0 would wrap to a huge index,
    // so pass 1 to 16. Rows not listed keep their defaults.
    static SeqRows rowsWith(std::initializer_list<std::tuple<int, const char *, const char *>> chosen) {
        SeqRows rows;
        for (const auto &[row, cmd, delay] : chosen) {
            rows[size_t(row - 1)].chosen = true;
            rows[size_t(row - 1)].command = QString::fromLatin1(cmd);
            rows[size_t(row - 1)].delay = QString::fromLatin1(delay);
        }
        return rows;
    }
    // Drops empty lines so that two files can be compared without regard to blank lines; order and
    // content of the others still count.
    static QList<QByteArray> nonEmptyLines(const QByteArray &text) {
        QList<QByteArray> out;
        for (const QByteArray &l : text.split('\n'))
            if (!l.isEmpty()) out << l;
        return out;
    }
    // Writes `bytes` as the file `name` in the test's directory; returns its path.
    QString handWritten(const char *name, const QByteArray &bytes) {
        // An empty path reports a failed open or a short write, which callers test before they
        // load. The file is closed when f goes out of scope, so the bytes are on disk by the time
        // the caller uses the path.
        const QString path = dir_.filePath(QLatin1String(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return path;
    }
    // A file that cannot be opened reads as empty, so the comparisons that follow fail instead of
    // passing by accident.
    static QByteArray readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private slots:
    // The codes expected here: 0 valid, 2 not exactly six items, 3 an item that is not hex, 4 an
    // item above FF, 5 a delay that is not a number, 6 a delay outside 10 to 1000000. Both limits
    // are tested from each side.
    void rowCheck_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("code");
        QTest::newRow("valid") << "01 03 00 00 00 01"
                               << "100" << 0;
        QTest::newRow("no leading zeros") << "1 6 0 1 0 64"
                                          << "100" << 0;
        QTest::newRow("runs of spaces") << "  01   03 00 00  00 01 "
                                        << "100" << 0;
        QTest::newRow("commas separate") << "01,03,00,00,00,01"
                                         << "100" << 0;
        QTest::newRow("five items") << "01 03 00 00 00"
                                    << "100" << 2;
        QTest::newRow("seven items") << "01 03 00 00 00 01 02"
                                     << "100" << 2;
        QTest::newRow("empty") << ""
                               << "100" << 2;
        QTest::newRow("not hex") << "01 03 00 00 00 0G"
                                 << "100" << 3;
        QTest::newRow("0x prefix is not an item") << "0x01 03 00 00 00 01"
                                                  << "100" << 3;
        // Hex 100 is 256, one more than a byte holds, so it is well-formed but too large. The
        // nine-digit item below gets code 3 instead, so length is judged before value.
        QTest::newRow("above FF") << "01 03 00 00 00 100"
                                  << "100" << 4;
        QTest::newRow("huge item") << "01 03 00 00 00 123456789"
                                   << "100" << 3;
        QTest::newRow("delay abc") << "01 03 00 00 00 01"
                                   << "abc" << 5;
        QTest::newRow("delay empty") << "01 03 00 00 00 01"
                                     << "" << 5;
        QTest::newRow("delay 9") << "01 03 00 00 00 01"
                                 << "9" << 6;
        QTest::newRow("delay 1000001") << "01 03 00 00 00 01"
                                       << "1000001" << 6;
        // A negative delay still parses as a number, so it fails on range (6), not on form (5).
        QTest::newRow("delay -5") << "01 03 00 00 00 01"
                                  << "-5" << 6;
        QTest::newRow("delay 10") << "01 03 00 00 00 01"
                                  << "10" << 0;
        QTest::newRow("delay 1000000") << "01 03 00 00 00 01"
                                       << "1000000" << 0;
        // Both cells are bad here; code 3 fixes the order in which they are reported.
        QTest::newRow("item checked before delay") << "01 03 00 00 00 0G"
                                                   << "abc" << 3;
    }
    // The row is never marked chosen, which shows that CmdVrf judges the row it is given
    // regardless of that flag. The CRC cell must be filled exactly when the code is 0.
    void rowCheck() {
        QFETCH(QString, command);
        QFETCH(QString, delay);
        QFETCH(int, code);
        SeqRows rows;
        rows[4].command = command;
        rows[4].delay = delay;
        SequenceState seq;
        QCOMPARE(int(CmdVrf(4, rows, seq)), code);
        QCOMPARE(rows[4].crc.isEmpty(), code != 0);
    }

    void rowCheckFillsFrameAndCrc() {
        SeqRows rows = rowsWith({{2, "01 03 00 00 00 01", "100"}});
        SequenceState seq;
        QCOMPARE(int(CmdVrf(1, rows, seq)), 0);
        // The six typed bytes are followed by their CRC, low byte first as Modbus RTU sends it.
        // The frame is stored under the row's index, so row 2 fills TxCmdAry[1].
        const std::array<UBYTE, 8> expected{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
        QCOMPARE(seq.TxCmdAry[1], expected);
        QCOMPARE(rows[1].crc, QStringLiteral("84 0A"));
        // A read of one register is answered with address, function, byte count, two data bytes
        // and two CRC bytes: 7 in total.
        QCOMPARE(int(expectedAnswerLength(seq.TxCmdAry[1])), 7);
        QCOMPARE(rowDelayMs(rows[1]), 100);
    }

    // Valid indexes are 0 to 15, so 16 is the first one past the table and must be refused by the
    // check itself.
    void indexAbove15() {
        SeqRows rows;
        SequenceState seq;
        QCOMPARE(int(CmdVrf(16, rows, seq)), int(kCmdBadIndex));
    }

    void allRows() {
        SequenceState seq;
        SeqRows none;
        // With no row chosen there is nothing to run, and that has its own code, 255, apart from
        // the row codes.
        QCOMPARE(int(AllCmdVrf(none, seq)), 255);

        // Rows 3 and 5 are both bad, with codes 2 and 3. The result must be that of row 3, the
        // first failure in table order, and failed receives its index counted from 0, which is 2.
        SeqRows rows = rowsWith(
            {{1, "01 03 00 00 00 01", "100"}, {3, "01 03 00", "100"}, {5, "01 03 00 00 00 0G", "1"}});
        rows[1].command = QStringLiteral("garbage, but not chosen");
        int failed = -1;
        QCOMPARE(int(AllCmdVrf(rows, seq, &failed)), 2);
        QCOMPARE(failed, 2);
        QCOMPARE(rows[0].crc, QStringLiteral("84 0A"));  // valid rows before the failure are updated
        QVERIFY(rows[4].crc.isEmpty());

        // Mending both bad rows makes the whole check pass, although the unchosen row still holds
        // garbage. The failed argument is optional and left out here.
        rows[2].command = QStringLiteral("01 06 00 01 00 64");
        rows[4].command = QStringLiteral("01 03 00 00 00 02");
        rows[4].delay = QStringLiteral("50");
        QCOMPARE(int(AllCmdVrf(rows, seq)), 0);
    }

    void saveWritesTheFileByteForByte() {
        const QString path = dir_.filePath(QStringLiteral("rows13.seq"));
        const SeqRows rows = rowsWith({{1, "01 03 00 00 00 01", "100"}, {3, "01 06 00 01 00 64", "250"}});
        QVERIFY(saveSeqFile(path, rows));
        QByteArray expected =
            "[COMMAND SEQUENCE]\n"
            "COMMAND00=01 03 00 00 00 01\n"
            "COMMAND01=\n"
            "COMMAND02=01 06 00 01 00 64\n";
        // Keys carry two digits, so index 3 gives COMMAND03. Rows without a command are written
        // too, with an empty value.
        for (int i = 3; i < 16; ++i)
            expected += "COMMAND" + QByteArray::number(i).rightJustified(2, '0') + "=\n";
        // ENABLE has one bit per row, bit 0 for row 1: rows 1 and 3 give 1 + 4 = 5, written as
        // four hex digits.
        expected += "ENABLE=$0005\n\n[TIME DELAY]\nDELAY00=100\nDELAY01=\nDELAY02=250\n";
        for (int i = 3; i < 16; ++i)
            expected += "DELAY" + QByteArray::number(i).rightJustified(2, '0') + "=\n";
        // Blank lines between sections are the INI writer's layout; every other byte is fixed.
        const QByteArray text = readAll(path);
        QVERIFY(!text.contains('\r'));
        QCOMPARE(nonEmptyLines(text), nonEmptyLines(expected));
        QVERIFY(text.startsWith("[COMMAND SEQUENCE]\n"));
        QVERIFY(text.endsWith("DELAY15=\n"));
    }

    void enableIsUpperCaseHex() {
        const QString path = dir_.filePath(QStringLiteral("upper.seq"));
        SeqRows rows;
        // Rows 1, 2 and 4 set bits 0, 1 and 3 (0B), row 12 sets bit 11 (0800) and row 16 sets bit
        // 15 (8000), together 880B. The letter digit is what makes the case of the output visible.
        for (int r : {1, 2, 4, 12, 16}) {
            rows[size_t(r - 1)].chosen = true;
            rows[size_t(r - 1)].command = QStringLiteral("01 03 00 00 00 01");
            rows[size_t(r - 1)].delay = QStringLiteral("10");
        }
        QVERIFY(saveSeqFile(path, rows));
        QVERIFY(readAll(path).contains("\nENABLE=$880B\n"));
    }

    void roundTrip() {
        const QString path = dir_.filePath(QStringLiteral("trip.seq"));
        const SeqRows rows = rowsWith({{1, "01 03 00 00 00 01", "100"}, {3, "1 6 0 1 0 64", "300"}});
        QVERIFY(saveSeqFile(path, rows));
        // The target starts with a chosen row that the file does not have, so the load must clear
        // old rows as well as fill new ones.
        SeqRows back = rowsWith({{2, "stale", "1"}});
        loadSeqFile(path, back);
        for (int i = 0; i < CMD_NUMS; ++i) {
            const bool chosen = i == 0 || i == 2;
            QCOMPARE(back[size_t(i)].chosen, chosen);
            // Commands come back as typed: "1 6 0 1 0 64" is not padded to two digits. The CRC
            // cell stays empty after a load, since the row check is what fills it.
            QCOMPARE(back[size_t(i)].command, rows[size_t(i)].command);
            QCOMPARE(back[size_t(i)].delay, rows[size_t(i)].delay);
            QVERIFY(back[size_t(i)].crc.isEmpty());
        }
    }

    void loadReadsDollarHexAndIgnoresCase() {
        // Lower-case keys, mixed-case sections and CRLF line ends must all load. The mask $0004
        // has only bit 2 set, so only rows[2] is taken.
        const QString path =
            handWritten("hand.seq",
                        "[command sequence]\r\ncommand02=01 03 00 00 00 02\r\nCOMMAND03=01 03 00 00 00 03\r\n"
                        "enable=$0004\r\n[Time Delay]\r\ndelay02=75\r\n");
        QVERIFY(!path.isEmpty());
        SeqRows rows;
        loadSeqFile(path, rows);
        QVERIFY(!rows[3].chosen);  // bit 3 clear: row stays empty although its key exists
        QVERIFY(rows[3].command.isEmpty());
        QVERIFY(rows[2].chosen);
        QCOMPARE(rows[2].command, QStringLiteral("01 03 00 00 00 02"));
        QCOMPARE(rows[2].delay, QStringLiteral("75"));
    }

    void loadMissingKeysGivesEmptyCells() {
        // The mask chooses rows 0 and 1, but the file has no delay section and no COMMAND01. The
        // mask alone decides what is chosen; absent keys become empty cells.
        const QString path =
            handWritten("partial.seq", "[COMMAND SEQUENCE]\nENABLE=$0003\nCOMMAND00=01 03 00 00 00 01\n");
        QVERIFY(!path.isEmpty());
        SeqRows rows;
        loadSeqFile(path, rows);
        QVERIFY(rows[0].chosen && rows[1].chosen);
        QVERIFY(rows[0].delay.isEmpty());
        QVERIFY(rows[1].command.isEmpty());
        SeqRows none;
        loadSeqFile(dir_.filePath(QStringLiteral("missing.seq")), none);
        for (const SeqRow &r : none) QVERIFY(!r.chosen);
    }

    // A file that is not a readable .seq leaves the rows as they were and says why.
    void unreadableFileLeavesRowsAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("FIFO") << "fifo" << int(FileError::NotRegular);
        QTest::newRow("binary") << "binary" << int(FileError::NotText);
        QTest::newRow("endless device") << "/dev/zero" << int(FileError::NotRegular);
    }
    // Opening a FIFO for reading can wait for a writer without end, and /dev/zero never reaches
    // its end, so a load that did not look at the kind of file first would hang here. For the
    // device, the data row's kind is itself the path.
    void unreadableFileLeavesRowsAlone() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir_.filePath(QStringLiteral("pipe.seq"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("binary")) {
            // The explicit length keeps the NUL in the array: 19 bytes of section line, 12 of
            // ENABLE and the NUL make 32. Without it the array would end before the NUL and be
            // plain text.
            path = handWritten("binary.seq", QByteArray("[COMMAND SEQUENCE]\nENABLE=$0001\0\x01\x02", 32));
        }
        SeqRows rows = rowsWith({{2, "01 03 00 00 00 01", "20"}});
        const FileResult r = loadSeqFile(path, rows);
        QCOMPARE(int(r.error), error);
        QVERIFY2(r.message.contains(QDir::toNativeSeparators(path)), qPrintable(r.message));
        QVERIFY(rows[1].chosen);
        QCOMPARE(rows[1].command, QStringLiteral("01 03 00 00 00 01"));
    }

    // Save over something that is not a file refuses, names it, and leaves it as it was.
    void saveOverANonFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a device") << "device";
    }
    void saveOverANonFileIsRefused() {
        QFETCH(QString, kind);
        // The kind is part of the name, so the three data rows do not meet in the shared
        // directory.
        const QString path = dir_.filePath(QStringLiteral("target-%1.seq").arg(kind));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        const QFileInfo before(path);
        const FileResult r = saveSeqFile(path, rowsWith({{2, "01 03 00 00 00 01", "20"}}));
        QCOMPARE(int(r.error), int(FileError::NotRegular));
        QVERIFY2(r.message.contains(QDir::toNativeSeparators(path)) &&
                     r.message.contains(QStringLiteral("left as it is")),
                 qPrintable(r.message));
        const QFileInfo after(path);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        // A regular file standing here without a link would mean that the save had replaced the
        // target.
        QVERIFY(!after.isFile() || after.isSymLink());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unreadable")));
    }

    void saveKeepsOtherEntries() {
        // The existing file has an unrelated section, an unknown key inside the sequence section
        // and a command for row 6. Saving must keep the first two and empty the third, because it
        // owns the COMMAND keys of all sixteen rows.
        const QString path = handWritten(
            "keep.seq",
            "[NOTES]\nAUTHOR=bench\n[COMMAND SEQUENCE]\nCOMMAND05=01 03 00 00 00 09\nCOMMENT=first try\n");
        QVERIFY(!path.isEmpty());
        QVERIFY(saveSeqFile(path, rowsWith({{2, "01 03 00 00 00 01", "20"}})));
        const QByteArray text = readAll(path);
        QVERIFY(text.contains("[NOTES]\nAUTHOR=bench\n"));
        QVERIFY(text.contains("COMMENT=first try\n"));
        QVERIFY(text.contains("COMMAND05=\n"));  // a row not chosen is written empty
        QVERIFY(text.contains("COMMAND01=01 03 00 00 00 01\n"));
        QVERIFY(text.contains("ENABLE=$0002\n"));
        // Other INI writers put spaces around the equals sign; this format has none.
        QVERIFY(!text.contains(" = "));
    }
};

// The tests need no window, so they run on a core application and work without a display.
QTEST_GUILESS_MAIN(TestSequenceFile)
#include "tst_sequence_file.moc"
