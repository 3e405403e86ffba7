// Parameter files: the reader's layout and slot rules, the refusal of files that do not fit the
// storage, the writer's filling of the template, the round trip, atomic replacement and the reasons
// a save gives.
#include <QtTest>

#include <sys/stat.h>

#include "parafixture.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "tests/core/fullvolume.h"

using namespace fixture;

namespace {

// Messages are picked by their position in Msg, so the order matters: cases below expect "bad
// file" (index 3) ahead of a failed load's path and "already loaded" (index 6) when the other slot
// holds the same path. No case checks the remaining entries.
LangTables texts() {
    LangTables t;
    t.Msg = QStringList{"m0", "m1", "m2", "bad file", "saved", "both full", "already loaded"};
    return t;
}

}  // namespace

// QtTest runs a test function once for each row that its "_data" partner adds. The one temporary
// directory serves the whole object, so a file written by one case is still there for the later
// ones. A case that needs a path to be absent must therefore use a name no other case writes, as
// "missing.xml", "none.xml" and the "source" names do.
class TestParaFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
    // The built-in template is read through the same bounded read as a file: whole within the
    // bound, refused (not cut) past it.
    void builtInTemplateReadWithItsBound() {
        const FileData whole = readRegularFile(kBuiltInParaTemplate, kMaxParaTemplateBytes);
        QVERIFY2(whole.result, qPrintable(whole.result.message));
        QVERIFY(whole.bytes.contains("Workbook"));
        // One byte less than the true size is the tightest bound that has to fail. TooLarge
        // together with empty bytes shows that an oversized template yields nothing at all, not a
        // shortened document that might still look usable.
        const FileData cut = readRegularFile(kBuiltInParaTemplate, whole.bytes.size() - 1);
        QCOMPARE(cut.result.error, FileError::TooLarge);
        QVERIFY(cut.bytes.isEmpty());
        // An absent resource is reported as Missing, so it can be told apart from one that exceeds
        // the bound.
        QCOMPARE(readRegularFile(QStringLiteral(":/velmora_params/none.xml"), 100).result.error, FileError::Missing);
    }

    // A parameter count in the file is the number of the group's last parameter, so a count of n
    // stands for n + 1 rows. The fixture's counts 2, 0 and 1 give 3 + 1 + 2 = 6 rows, the row
    // count expected here and in the cases that reuse the table.
    void readsTheLayout() {
        const ParaTable t = threeGroups();
        const ParaFileRead r = readParaFileBytes(bytes(t));
        QCOMPARE(int(r.status), int(ParaFileRead::Status::Ok));
        QCOMPARE(r.table.rowCount(), 6);
        QCOMPARE(int(r.table.GpsNum), 3);
        QCOMPARE(r.table.ParaArray, t.ParaArray);
        QCOMPARE(r.table.DrInfo, t.DrInfo);
        QCOMPARE(int(r.table.DriveType), 0x32);
        QCOMPARE(int(r.table.DriveModel), 15);
        // The hidden row takes no grid row: group 1's header is row 4, not 5.
        QCOMPARE(int(r.table.GpDespRowIdx[1]), 4);
        QCOMPARE(int(r.table.GpDespRowIdx[2]), 6);
        QCOMPARE(r.table.groupTitles, (QStringList{groupName(0), groupName(1), groupName(2)}));
        QVERIFY(!r.table.ReadFlag);
    }

    // The sub-version is split into its first four and its last four characters, so a text shorter
    // than that lands whole in both halves: "AB" is shown as "ABAB". The drive type is decimal in
    // the file, and its two hex digits select the labels: 50 is 0x32, 18 is 0x12 and 87 is 0x57. A
    // type without known labels shows "?" and the file is still accepted.
    void identification_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("drtype");
        QTest::addColumn<QString>("sub1");
        QTest::addColumn<QString>("sub2");
        QTest::addColumn<QString>("versionLabel");
        QTest::addColumn<QString>("typeLabel");
        QTest::addColumn<QString>("serialLabel");
        QTest::newRow("eight digits") << "13111901"
                                      << "50"
                                      << "1311"
                                      << "1901"
                                      << "1.25 13111901"
                                      << "VEL(电梯专用型)"
                                      << "B";
        QTest::newRow("short") << "AB"
                               << "18"
                               << "AB"
                               << "AB"
                               << "1.25 ABAB"
                               << "VHV(高性能矢量型)"
                               << "B";
        QTest::newRow("no drive type") << ""
                                       << "0"
                                       << ""
                                       << ""
                                       << "1.25 "
                                       << "?"
                                       << "?";
        QTest::newRow("family 5 series 7") << "1"
                                           << "87"
                                           << "1"
                                           << "1"
                                           << "1.25 11"
                                           << "?"
                                           << "?";
    }
    void identification() {
        QFETCH(QString, version);
        QFETCH(QString, drtype);
        QFETCH(QString, sub1);
        QFETCH(QString, sub2);
        QFETCH(QString, versionLabel);
        QFETCH(QString, typeLabel);
        QFETCH(QString, serialLabel);
        // Sheet, row and cell arguments are child positions counted from 0. On the first sheet,
        // row 2 cell 2 holds the sub-version and row 6 cell 1 the drive type; the rest of the file
        // stays as the writer made it.
        const QByteArray file = edited(bytes(table({0})), [&](QDomDocument &d) {
            setCell(d, 0, 2, 2, version);
            setCell(d, 0, 6, 1, drtype);
        });
        const ParaFileRead r = readParaFileBytes(file);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::Ok));
        QCOMPARE(r.table.DrInfo.SUBVER1, sub1);
        QCOMPARE(r.table.DrInfo.SUBVER2, sub2);
        QCOMPARE(r.table.DrInfo.DRTYPE, drtype);
        const auto labels = fileInfoLabels(r.table, 0);
        QCOMPARE(labels[1], versionLabel);
        QCOMPARE(labels[6], typeLabel);
        QCOMPARE(labels[7], serialLabel);
        // The model comes from a row the edits don't touch, so it keeps the fixture's 15 whatever
        // the drive type says.
        QCOMPARE(labels[8], QStringLiteral("15"));
    }

    // A file without groups is valid. It has no parameter rows, yet shownRowCount() is 1 and not
    // 0, so code sizing a grid from it must not take that value for a count of parameters.
    void zeroGroups() {
        ParaTable t = table({});
        const ParaFileRead r = readParaFileBytes(bytes(t));
        QCOMPARE(int(r.status), int(ParaFileRead::Status::Ok));
        QCOMPARE(r.table.rowCount(), 0);
        QCOMPARE(int(r.table.GpsNum), 0);
        QVERIFY(r.table.groupTitles.isEmpty());
        QCOMPARE(r.table.shownRowCount(), 1);
    }

    // Row 9 may hold more values than groups; they are stored and play no further part.
    void extraGroupCounts() {
        // The table has one group, so row 9 starts with a caption and one count. Cloning the last
        // cell adds a second count at position 2, which is then set to 7 so it can be recognised
        // in FuncNum[1].
        const QByteArray file = edited(bytes(table({1})), [](QDomDocument &d) {
            QDomNode counts = row(d, 0, 9);
            counts.appendChild(counts.lastChild().cloneNode(true));
            setCell(d, 0, 9, 2, "7");
        });
        const ParaFileRead r = readParaFileBytes(file);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::Ok));
        QCOMPARE(int(r.table.FuncNum[1]), 7);
        // Group 0's count of 1 gives two rows. Had the surplus 7 been used as well, eight more
        // would have been added.
        QCOMPARE(r.table.rowCount(), 2);
    }

    // The encoding the file declares is honoured.
    void declaredEncoding_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("description");
        QTest::newRow("latin-1") << QByteArray("ISO-8859-1") << QStringLiteral("Fréquence");
        QTest::newRow("gbk") << QByteArray("GBK") << QStringLiteral("运行频率");
    }
    void declaredEncoding() {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, description);
        // The writer's output is turned back into text, given another encoding name and another
        // description, and encoded again below. The declaration and the real bytes must change
        // together, or the file would contradict itself.
        const QString text = QString::fromUtf8(bytes(table({0})))
                                 .replace(QStringLiteral("encoding=\"UTF-8\""),
                                          QStringLiteral("encoding=\"%1\"").arg(QLatin1String(encoding)))
                                 .replace(QStringLiteral("参数 00-00"), description);
        // Characters the encoding lacks (the template's Chinese captions) go as character references.
        QString escaped;
        // In the Latin-1 row a unit above 0xFF is written as a decimal reference, so U+53C2 would
        // become "&#21442;". The "é" of the description is 0xE9, stays a raw byte and so does
        // exercise the decoding. In the GBK row nothing is escaped.
        for (QChar c : text)
            escaped += (encoding == "ISO-8859-1" && c.unicode() > 0xFF)
                           ? QStringLiteral("&#%1;").arg(c.unicode())
                           : QString(c);
        QStringEncoder encoder(encoding.constData());
        const QByteArray file = encoder.encode(escaped);
        // Without this check a character the encoder could not represent would be replaced, and
        // the case would then fail later for a reason unrelated to the reader.
        QVERIFY(!encoder.hasError());
        // The description must not be present as UTF-8; otherwise a reader that ignored the
        // declaration and assumed UTF-8 would pass too.
        QVERIFY(!file.contains(description.toUtf8()));
        const ParaFileRead r = readParaFileBytes(file);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::Ok));
        QCOMPARE(r.table.ParaArray[0].PR_DESP, description);
    }

    // Each row damages one thing in a good file, so the message can come from one check only.
    // Messages count worksheets, rows and cells from 1, while the edit helpers count child
    // positions from 0. On the group sheets the row position is also one ahead of the reported
    // row: position 5, the first parameter, is reported as row 4.
    void badFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray good = bytes(threeGroups());
        const int bad = int(ParaFileRead::Status::BadLayout);
        // Rebuilds row 9 with exactly the given counts. The row is first cut back to its caption
        // and one count, then that count is cloned until there are enough cells, and finally the
        // values are filled in from position 1. The first count is kept because it serves as the
        // pattern for the clones, so the list must hold at least one value.
        const auto row9 = [&](const QStringList &values) {
            return edited(good, [&](QDomDocument &d) {
                QDomNode counts = row(d, 0, 9);
                while (counts.childNodes().size() > 2) counts.removeChild(counts.lastChild());
                for (int i = 1; i < values.size(); ++i)
                    counts.appendChild(counts.lastChild().cloneNode(true));
                for (int i = 0; i < values.size(); ++i) setCell(d, 0, 9, 1 + i, values[i]);
            });
        };
        QTest::newRow("not xml") << QByteArray("<Workbook><Worksheet>") << int(ParaFileRead::Status::NotXml)
                                 << "not a well-formed XML document";
        QTest::newRow("empty") << QByteArray() << int(ParaFileRead::Status::NotXml) << "not a well-formed";
        QTest::newRow("no worksheet") << QByteArray("<Workbook/>") << bad << "no worksheet";
        // Row 8 still says 3 groups after the last group sheet is gone. The reader has to compare
        // the two numbers, not just read as many sheets as it finds.
        QTest::newRow("missing group sheet")
            << edited(good, [](QDomDocument &d) { d.documentElement().removeChild(sheet(d, 3)); }) << bad
            << "3 groups but 2 group sheets";
        // The Table is still on the sheet, only as the second child. The layout goes by position,
        // so the reader must refuse the sheet and not search for the Table.
        QTest::newRow("first child not a table") << edited(good, [](QDomDocument &d) {
            sheet(d, 2).insertBefore(d.createElement("WorksheetOptions"), sheet(d, 2).firstChild());
        }) << bad << "sheet \"Group1\" (worksheet 3): its first child is not a Table";
        QTest::newRow("missing identification row")
            << edited(good, [](QDomDocument &d) { row(d, 0, 9).parentNode().removeChild(row(d, 0, 9)); })
            << bad << "sheet \"DriveInfo\" (worksheet 1): row 9 (parameter counts) is missing";
        QTest::newRow("missing version cell")
            << edited(good, [](QDomDocument &d) { row(d, 0, 2).removeChild(cell(d, 0, 2, 2)); }) << bad
            << "sheet \"DriveInfo\" (worksheet 1), row 2: cell 3 (sub-version) is missing";
        QTest::newRow("drive type not a number")
            << edited(good, [](QDomDocument &d) { setCell(d, 0, 6, 1, "fifty"); }) << bad
            << "row 6 (drive type): \"fifty\" is not a number";
        // Cut down to a byte, 306 would become 50, which is a valid drive type. The range check
        // has to come before the value is narrowed, or a wrong file would pass as a right one. The
        // model 256 below would likewise turn into 0.
        QTest::newRow("drive type above 255")
            << edited(good, [](QDomDocument &d) { setCell(d, 0, 6, 1, "306"); }) << bad
            << "row 6 (drive type): 306 is not in 0-255";
        QTest::newRow("model above 255") << edited(good, [](QDomDocument &d) { setCell(d, 0, 7, 1, "256"); })
                                         << bad << "row 7 (drive model): 256 is not in 0-255";
        QTest::newRow("22 groups") << edited(good, [](QDomDocument &d) { setCell(d, 0, 8, 1, "22"); }) << bad
                                   << "row 8 (group count): 22 groups, at most 21 are possible";
        QTest::newRow("fewer counts than groups")
            << row9({"2", "0"}) << bad << "row 9 (parameter counts): 2 values for 3 groups";
        // The number of counts has its own limit of 21, apart from the group count in row 8, which
        // still says 3 here. Surplus counts are stored, so their number must be bounded even
        // though they play no part.
        QTest::newRow("22 counts") << row9(QStringList(22, "0")) << bad
                                   << "row 9 (parameter counts): 22 values, at most 21 are possible";
        QTest::newRow("count not a number")
            << row9({"2", "x", "1"}) << bad << "row 9 (parameter counts), cell 3: \"x\" is not a number";
        // Narrowed to a byte, 256 would read as 0 and silently turn the group into one with a
        // single parameter.
        QTest::newRow("count above 255")
            << row9({"2", "0", "256"}) << bad << "row 9 (parameter counts), cell 4: 256 is not in 0-255";
        // Each count passes its own range check, and the sum is what fails: 256 + 256 + 191 = 703.
        // The sum is refused on row 9 itself, although the sheets hold far fewer rows.
        QTest::newRow("more than 700 rows")
            << row9({"255", "255", "190"}) << bad
            << "row 9 (parameter counts): 703 parameters in all, at most 700 are possible";
        // A count of 3 asks for four parameters where the third group's sheet has two, so the
        // reader must check the length before it walks the rows.
        QTest::newRow("group sheet too short")
            << row9({"2", "0", "3"}) << bad
            << "sheet \"Group2\" (worksheet 4): group 2 has 4 parameters but the sheet holds 2 rows";
        QTest::newRow("missing parameter cell")
            << edited(good, [](QDomDocument &d) { row(d, 2, 5).removeChild(cell(d, 2, 5, 12)); }) << bad
            << "sheet \"Group1\" (worksheet 3), row 4: 12 cells, a parameter row has 13";
        QTest::newRow("attribute not a number")
            << edited(good, [](QDomDocument &d) { setCell(d, 1, 6, 12, "0xZZ"); }) << bad
            << "sheet \"Group0\" (worksheet 2), row 5: attribute \"0xZZ\" is not a 16-bit number";
        // Position 6 is the second parameter of group 0, so 00-01 is expected. The number in the
        // file is checked against the place of the row and is not used to find a place for it.
        QTest::newRow("Pr.No of another row")
            << edited(good, [](QDomDocument &d) { setCell(d, 1, 6, 1, "00-02"); }) << bad
            << "row 5: Pr.No \"00-02\" where parameter 00-01 is expected";
        QTest::newRow("Pr.No of another group")
            << edited(good, [](QDomDocument &d) { setCell(d, 3, 5, 1, "01-00"); }) << bad
            << "sheet \"Group2\" (worksheet 4), row 4: Pr.No \"01-00\" where parameter 02-00 is expected";
        QTest::newRow("dot 4") << edited(good, [](QDomDocument &d) { setCell(d, 1, 5, 11, "4"); }) << bad
                               << "row 4: Dot \"4\" is not a number of decimals 0-3";
        // An empty Dot is refused; it does not count as 0 decimals.
        QTest::newRow("dot empty") << edited(good, [](QDomDocument &d) { setCell(d, 1, 5, 11, ""); }) << bad
                                   << "row 4: Dot \"\" is not a number of decimals 0-3";
    }
    void badFiles() {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        QFETCH(QString, message);
        const ParaFileRead r = readParaFileBytes(file);
        QCOMPARE(int(r.status), status);
        QVERIFY2(r.error.contains(message), qPrintable(r.error));
        // A refused read hands back no rows, so a caller that overlooks the status cannot go on
        // with half a table.
        QCOMPARE(r.table.rowCount(), 0);
    }

    // A refused file leaves the slot as it was and says what is wrong, naming the file.
    void failedLoadLeavesSlot() {
        ParaTables tables;
        const QString good = writeFile(dir_, "good.xml", bytes(threeGroups()));
        const QString broken = writeFile(dir_, "broken.xml", "<Workbook>");
        const QString badLayout =
            writeFile(dir_, "layout.xml",
                      edited(bytes(threeGroups()), [](QDomDocument &d) { setCell(d, 0, 6, 1, "x"); }));
        // Slot 1 is filled first so that the failures below can be shown to leave the other slot
        // alone as well.
        QCOMPARE(int(loadFileIntoSlot(tables, TABLE_F1, good, texts()).status),
                 int(SlotLoad::Status::Loaded));
        // A FIFO in place of a file must be refused at once, not block the window.
        const QString fifo = dir_.filePath(QStringLiteral("fifo.xml"));
        // Opening a FIFO for reading normally waits until a writer opens it, and none ever does
        // here. A reader that simply opened the path would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Taken before the failed loads: an unchanged generation shows that the slot was not even
        // cleared and refilled, which loaded() alone could not tell.
        const quint64 generation = tables.F2().generation;
        // The four paths fail at different stages: text that is not XML, XML with a wrong value,
        // no file at all and something that is not a regular file. All must give the same status
        // and the same form of message.
        for (const QString &path : {broken, badLayout, dir_.filePath("missing.xml"), fifo}) {
            const SlotLoad s = loadFileIntoSlot(tables, TABLE_F2, path, texts());
            QCOMPARE(int(s.status), int(SlotLoad::Status::Failed));
            QVERIFY2(s.message.startsWith(QStringLiteral("bad file\n") + path), qPrintable(s.message));
            QVERIFY(!tables.loaded(TABLE_F2));
            QCOMPARE(tables.F2().generation, generation);
            QCOMPARE(freeFileSlot(tables), int(TABLE_F2));
        }
        QCOMPARE(tables.F1().FileDir, good);
        QCOMPARE(tables.F1().rowCount(), 6);
    }

    // The extension is matched without regard to case, and it has to be the last one:
    // "params.xml.bak" holds a complete, readable parameter file and is still passed over. Ignored
    // differs from Failed in that the message stays empty.
    void slotRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("upper case") << "PARAMS.XML" << int(SlotLoad::Status::Loaded);
        QTest::newRow("mixed case") << "params.Xml" << int(SlotLoad::Status::Loaded);
        QTest::newRow("backup") << "params.xml.bak" << int(SlotLoad::Status::Ignored);
        QTest::newRow("short extension") << "params.xm" << int(SlotLoad::Status::Ignored);
    }
    void slotRules() {
        QFETCH(QString, name);
        QFETCH(int, status);
        ParaTables tables;
        const QString path = writeFile(dir_, name, bytes(threeGroups()));
        const SlotLoad s = loadFileIntoSlot(tables, TABLE_F1, path, texts());
        QCOMPARE(int(s.status), status);
        QVERIFY(s.message.isEmpty());
        QCOMPARE(tables.loaded(TABLE_F1), status == int(SlotLoad::Status::Loaded));
    }

    void samePathInBothSlots() {
        ParaTables tables;
        const QString path = writeFile(dir_, "same.xml", bytes(threeGroups()));
        QCOMPARE(int(loadFileIntoSlot(tables, TABLE_F1, path, texts()).status),
                 int(SlotLoad::Status::Loaded));
        const SlotLoad s = loadFileIntoSlot(tables, TABLE_F2, path, texts());
        QCOMPARE(int(s.status), int(SlotLoad::Status::SameAsOther));
        QCOMPARE(s.message, QStringLiteral("already loaded"));
        QVERIFY(!tables.loaded(TABLE_F2));
        // The same file under a differently spelled path is loaded.
        const QString other = QFileInfo(path).absolutePath() + QStringLiteral("/./same.xml");
        QCOMPARE(int(loadFileIntoSlot(tables, TABLE_F2, other, texts()).status),
                 int(SlotLoad::Status::Loaded));
        // With both file slots taken there is no free one, and -1 is returned; it must be checked
        // before the value is used as a slot.
        QCOMPARE(freeFileSlot(tables), -1);
        // A closed slot's path no longer counts.
        tables.close(TABLE_F1);
        QCOMPARE(freeFileSlot(tables), int(TABLE_F1));
        QCOMPARE(int(loadFileIntoSlot(tables, TABLE_F1, path, texts()).status),
                 int(SlotLoad::Status::Loaded));
    }

    // The source is a table number: 0 and 1 are the file slots and 2 is the drive. Numbers outside
    // that range, such as -1 for no choice, must be turned down before they reach a table lookup,
    // and an unloaded slot is turned down as well.
    void saveSource_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("saved");
        QTest::newRow("file 1") << 0 << true;
        QTest::newRow("file 2 not loaded") << 1 << false;
        QTest::newRow("drive") << 2 << true;
        QTest::newRow("none chosen") << -1 << false;
        QTest::newRow("no such table") << 3 << false;
    }
    void saveSource() {
        QFETCH(int, source);
        QFETCH(bool, saved);
        ParaTables tables;
        tables.load(TABLE_F1, threeGroups());
        tables.load(TABLE_DR, table({4}));
        // Adding 1 turns the sources -1 to 3 into the names "source0" to "source4". Each row needs
        // its own name, since a file left by an earlier row would defeat the check that nothing
        // was written.
        const QString name = dir_.filePath(QStringLiteral("source%1").arg(source + 1));
        const auto s = saveTable(tables, source, name, templatePath());
        QCOMPARE(s.has_value(), saved);
        QCOMPARE(QFile::exists(name + QStringLiteral(".xml")), saved);
        // The tables in slot 1 and in the drive slot have different sizes, 6 and 5 rows, so saving
        // the wrong one would be noticed. The result may be dereferenced only when something was
        // saved.
        if (saved) QCOMPARE(readParaFile(s->path).table.ParaArray, tables.table(UBYTE(source))->ParaArray);
    }

    void fileNames_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "params"
                                      << "params.xml";
        QTest::newRow("upper case") << "params.XML"
                                    << "params.XML";
        QTest::newRow("lower case") << "params.xml"
                                    << "params.xml";
        // A foreign extension is kept and ".xml" is added behind it. The result can be opened
        // again, because loading goes by the last extension.
        QTest::newRow("other extension") << "params.txt"
                                         << "params.txt.xml";
    }
    void fileNames() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        const ParaFileSave s = saveParaFile(threeGroups(), dir_.filePath(chosen), templatePath());
        QVERIFY2(s.ok, qPrintable(s.error));
        // The returned path is the one really written, extension included, so callers should use
        // it and not the name they passed in.
        QCOMPARE(s.path, dir_.filePath(written));
        QVERIFY(QFile::exists(s.path));
    }

    // One group: no copied sheet, no copied count cell; a one-parameter group declares 4 rows.
    void oneGroup() {
        QDomDocument d;
        QVERIFY(d.setContent(bytes(table({0}))));
        QCOMPARE(d.elementsByTagName("Worksheet").size(), 2);
        QCOMPARE(sheet(d, 1).attribute("ss:Name"), QStringLiteral("Group0"));
        QCOMPARE(row(d, 0, 9).childNodes().size(), 2);
        // A group sheet declares three rows ahead of its parameters: 3 + 1 = 4 here, and 3 + 3 = 6
        // and 3 + 2 = 5 in the three-group case below.
        QCOMPARE(sheet(d, 1).firstChildElement("Table").attribute("ss:ExpandedRowCount"),
                 QStringLiteral("4"));
        QCOMPARE(sheet(d, 1).firstChildElement("Table").childNodes().size(), 6);
        // The version row is three cells wide, so the sheet declares three columns, not two.
        QCOMPARE(sheet(d, 0).firstChildElement("Table").attribute("ss:ExpandedColumnCount"),
                 QStringLiteral("3"));
    }

    void threeGroupSheets() {
        QDomDocument d;
        QVERIFY(d.setContent(bytes(threeGroups())));
        const QDomNodeList sheets = d.elementsByTagName("Worksheet");
        QCOMPARE(sheets.size(), 4);
        QStringList names;
        for (int i = 0; i < sheets.size(); ++i) names << sheets.at(i).toElement().attribute("ss:Name");
        QCOMPARE(names, (QStringList{"DriveInfo", "Group0", "Group1", "Group2"}));
        // With three groups row 9 becomes the widest row: a caption and three counts make four
        // cells, more than the three of the version row.
        QCOMPARE(sheet(d, 0).firstChildElement("Table").attribute("ss:ExpandedColumnCount"),
                 QStringLiteral("4"));
        QCOMPARE(sheet(d, 1).firstChildElement("Table").attribute("ss:ExpandedRowCount"),
                 QStringLiteral("6"));
        QCOMPARE(sheet(d, 3).firstChildElement("Table").attribute("ss:ExpandedRowCount"),
                 QStringLiteral("5"));
        // The title is checked on the second group's sheet because that sheet is a copy; a title
        // left over from the copied sheet would show up here.
        QCOMPARE(row(d, 2, 2).toElement().text(), groupName(1));
    }

    // "s24" marks a Data cell whose written value differs from its default, and nothing else.
    void changedValueStyle() {
        ParaTable t = table({3});
        t.ParaArray[0].PR_DATA = QStringLiteral("2.00");  // differs from "1.00"
        t.ParaArray[2].PR_DATA = QStringLiteral("");      // differs, but equals the template's empty cell
        t.ParaArray[2].PR_DEF = QStringLiteral("0");
        QDomDocument d;
        QVERIFY(d.setContent(bytes(t)));
        QStringList styles;
        // The scan covers all 13 cells of all four parameters, so a style put on a neighbouring
        // cell or carried over to a cloned row is found too. In the expected "0/5", cell 5 is the
        // Data cell of the first parameter.
        for (int f = 0; f < 4; ++f)
            for (int c = 0; c < 13; ++c)
                if (cell(d, 1, 5 + f, c).toElement().attribute("ss:StyleID") == QLatin1String("s24"))
                    styles << QStringLiteral("%1/%2").arg(f).arg(c);
        QCOMPARE(styles, QStringList{"0/5"});
    }

    void roundTrip_data() {
        QTest::addColumn<QList<int>>("funcNum");
        QTest::newRow("no groups") << QList<int>{};
        QTest::newRow("three groups") << QList<int>{2, 0, 1};
        // This is the largest table allowed: 20 groups with 33 parameters and one with 40 make 660
        // + 40 = 700 rows in 21 groups.
        QTest::newRow("21 groups, 700 rows") << (QList<int>(20, 32) << 39);
    }
    void roundTrip() {
        QFETCH(QList<int>, funcNum);
        ParaTable t = table(funcNum);
        // Changing every seventh row leaves unchanged rows in between, so values that slip into a
        // neighbouring row are noticed. The description has outer spaces and markup characters,
        // which must survive both the escaping and the parsing.
        for (int i = 0; i < t.rowCount(); i += 7) {
            t.ParaArray[size_t(i)].PR_ATT2 = QStringLiteral("0x8208");
            t.ParaArray[size_t(i)].PR_DATA = QStringLiteral("-3.50");
            t.ParaArray[size_t(i)].PR_CHK = kChecked;
            t.ParaArray[size_t(i)].PR_DESP = QStringLiteral("  spaced <&> ");
        }
        // The header rows are compared further down with those the reader works out for itself, so
        // they have to be brought up to date after the rows were edited.
        t.computeHeaderRows();
        const ParaFileSave s = saveParaFile(t, dir_.filePath("round"), templatePath());
        QVERIFY2(s.ok, qPrintable(s.error));
        const ParaFileRead r = readParaFile(s.path);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::Ok));
        QCOMPARE(r.table.ParaArray, t.ParaArray);
        QCOMPARE(int(r.table.GpsNum), int(t.GpsNum));
        QCOMPARE(r.table.FuncNum, t.FuncNum);
        QCOMPARE(r.table.GpDespRowIdx, t.GpDespRowIdx);
        QCOMPARE(r.table.DrInfo, t.DrInfo);
        QCOMPARE(r.table.groupTitles, t.groupTitles);
        // The path is set by reading from a file; it is not part of the saved content.
        QCOMPARE(r.table.FileDir, s.path);
    }

    // Texts a drive sent may hold characters XML cannot carry; the saved file must still read.
    void textsXmlCannotCarry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        const QChar bad(QChar::ReplacementCharacter);
        QTest::newRow("control character")
            << QStringLiteral("A") + QChar(1) + u'B' << QStringLiteral("A") + bad + u'B';
        QTest::newRow("non-character") << QString(QChar(0xFFFF)) << QString(bad);
        QTest::newRow("lone surrogate") << QStringLiteral("x") + QChar(0xD800) << QStringLiteral("x") + bad;
        // An XML parser turns a literal carriage return and line feed into a single line feed, so
        // the carriage return survives only if it is written in another form, such as a character
        // reference.
        QTest::newRow("line breaks kept") << QStringLiteral("a\r\nb\tc") << QStringLiteral("a\r\nb\tc");
        // This character takes two UTF-16 units. The filter must look at surrogates in pairs, or
        // it would replace both halves as if each stood alone.
        QTest::newRow("supplementary character kept") << QStringLiteral("𝄞") << QStringLiteral("𝄞");
    }
    void textsXmlCannotCarry() {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        ParaTable t = table({0});
        t.ParaArray[0].PR_DESP = text;
        const ParaFileRead r = readParaFileBytes(bytes(t));
        QVERIFY2(r.status == ParaFileRead::Status::Ok, qPrintable(r.error));
        QCOMPARE(r.table.ParaArray[0].PR_DESP, readBack);
    }

    // A failed write reports and leaves the existing file whole: here the temporary name beside a
    // 250-character file name is too long for the file system.
    void failedWriteKeepsOldFile() {
        // 246 characters and ".xml" make 250, which still fits the usual limit of 255 bytes, so
        // the old file can be created. Only five bytes are left for whatever the temporary name
        // adds.
        const QString path = writeFile(dir_, QString(246, u'p') + QStringLiteral(".xml"), "old content");
        const ParaFileSave s = saveParaFile(threeGroups(), path, templatePath());
        QVERIFY(!s.ok);
        QVERIFY2(s.error.contains(path) && s.error.contains(QStringLiteral("File name too long")),
                 qPrintable(s.error));
        QCOMPARE(readAll(path), QByteArray("old content"));
    }

    // A save that cannot be made says why in words the user can act on; what is at the path is left
    // as it was.
    void saveSaysWhy_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << "full"
                                   << "No space left on device";
        QTest::newRow("missing folder") << "missing"
                                        << "does not exist";
        QTest::newRow("a folder at the path") << "folder"
                                              << "is a folder";
        QTest::newRow("a device at the path") << "device"
                                              << "is a character device";
    }
    void saveSaysWhy() {
        QFETCH(QString, condition);
        QFETCH(QString, reason);
        // Each row gets a directory of its own. It is declared before the volume, so the volume is
        // destroyed first, while the folder it is mounted on still exists.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("vol"));
        QString target = folder + QStringLiteral("/params.xml");
        std::unique_ptr<FullVolume> volume;
        // The "missing" row has no branch here: its target lies in a folder that is never created.
        if (condition == QLatin1String("full")) {
            volume = std::make_unique<FullVolume>(folder);
            if (!volume->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume->why()));
            // The old file has to be written before the volume is filled, as there would be no
            // room for it afterwards.
            writeFile(dir, QStringLiteral("vol/params.xml"), "old content");
            QVERIFY(volume->fill());
        } else if (condition == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
        } else if (condition == QLatin1String("device")) {
            target = dir.filePath(QStringLiteral("params.xml"));
            // The device is reached through a link in the temporary directory, so no write to /dev
            // itself is attempted. Replacing the target by a rename would swap the link for a
            // plain file, which the check for a link at the end would reveal.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
        }
        const ParaFileSave s = saveParaFile(threeGroups(), target, templatePath());
        QVERIFY(!s.ok);
        QVERIFY2(s.error.contains(target) && s.error.contains(reason), qPrintable(s.error));
        if (condition == QLatin1String("full")) QCOMPARE(readAll(target), QByteArray("old content"));
        if (condition == QLatin1String("folder")) QVERIFY(QFileInfo(target).isDir());
        if (condition == QLatin1String("device")) QVERIFY(QFileInfo(target).isSymLink());
        // The save must not create the missing folder on its own.
        if (condition == QLatin1String("missing")) QVERIFY(!QFileInfo::exists(folder));
    }

    void missingOrBadTemplateWritesNothing_data() {
        QTest::addColumn<QByteArray>("templateContent");  // empty: no template file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "does not exist";
        QTest::newRow("not xml") << QByteArray("<Workbook") << "not well-formed";
        // The template must hold the information sheet and one group sheet, which is copied for
        // further groups. A document with fewer is refused even though it is well-formed XML.
        QTest::newRow("one sheet") << QByteArray("<Workbook><Worksheet><Table/></Worksheet></Workbook>")
                                   << "exactly two worksheets";
        // Position 5 is the parameter row that the writer repeats for each parameter, so without
        // it there is nothing to fill in.
        QTest::newRow("no parameter row") << edited(templateBytes(), [](QDomDocument &d) {
            row(d, 1, 5).parentNode().removeChild(row(d, 1, 5));
        }) << "row position 5 is missing";
    }
    void missingOrBadTemplateWritesNothing() {
        QFETCH(QByteArray, templateContent);
        QFETCH(QString, message);
        const QString tmpl = templateContent.isEmpty() ? dir_.filePath("none.xml")
                                                       : writeFile(dir_, "tmpl.xml", templateContent);
        // The old file is written anew for each row, so its content proves that this very save
        // left it alone.
        const QString path = writeFile(dir_, "kept.xml", "old content");
        const ParaFileSave s = saveParaFile(threeGroups(), path, tmpl);
        QVERIFY(!s.ok);
        QVERIFY2(s.error.contains(message), qPrintable(s.error));
        QCOMPARE(readAll(path), QByteArray("old content"));
    }

    void inconsistentTableRefused() {
        ParaTable t = threeGroups();
        // The counts still promise six parameters while five rows are left. The writer has to
        // notice this before it walks the rows by those counts, or it would read past the end.
        t.ParaArray.pop_back();
        QString error;
        QVERIFY(!buildParaFile(t, templateBytes(), &error));
        QVERIFY(error.contains("do not match"));
    }
};

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestParaFile)
#include "tst_parafile.moc"
