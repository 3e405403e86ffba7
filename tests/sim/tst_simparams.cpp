// The simulator's parameter set: the committed data file, the TSV reader's checks and sets given as
// parameter files.
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "sim/driveregisters.h"
#include "sim/paramset.h"
#include "tests/params/simtable.h"

using sim::Param;
using sim::ParamSet;

// Checks parameter sets from four sources: the built-in resource, TSV text, files on disk and a
// ParaTable. A loader's result tests false on failure and the reason is in the error string, so
// the tests look at the result first and then at the parameters or the message. Parameters are
// looked up by address, which is the group times 256 plus the index. Two tests go on to put sets
// into DriveRegisters and compare the words read back. The tests share no state, but some read
// files of the source tree under a path fixed at compile time.
class TestSimParams : public QObject {
    Q_OBJECT

  private slots:
    void builtInIsTheCommittedFile() {
        // Compared byte for byte, so a resource built from an older data file fails here, as does
        // a change of line ends.
        QFile resource(QString::fromLatin1(ParamSet::kBuiltInPath));
        QFile source(QStringLiteral(VELMORA_SOURCE_DIR "/sim/data/drive_params.tsv"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(resource.readAll(), source.readAll());
    }

    void groupsAndCounts() {
        QString error;
        const auto set = ParamSet::builtIn(&error);
        QVERIFY2(set, qPrintable(error));
        QCOMPARE(set->groupCount(), 16);
        QVERIFY(set->size() >= 500 && set->size() <= 700);
        int total = 0;
        for (int g = 0; g < set->groupCount(); ++g) {
            QVERIFY2(set->highestIndex(g) >= 9, qPrintable(QString::number(g)));
            // highestIndex() is the last index in use, not a count, hence the + 1.
            total += set->highestIndex(g) + 1;
            for (int f = 0; f <= set->highestIndex(g); ++f) {
                const Param *p = set->find(quint16(g * 256 + f));
                QVERIFY(p);
                QCOMPARE(p->group, g);
                QCOMPARE(p->index, f);
            }
            // The address just past the group's end must be unknown: a group ending at index 9 has
            // nothing at index 10.
            QVERIFY(!set->find(quint16(g * 256 + set->highestIndex(g) + 1)));
        }
        // Equal only if no parameter lies outside the groups walked above.
        QCOMPARE(total, set->size());
    }

    void textsFitTheirRegisters() {
        const auto set = ParamSet::builtIn();
        QVERIFY(set);
        int chinese = 0;
        for (const Param &p : set->params()) {
            const QByteArray gbk = QStringEncoder("GBK").encode(p.description);
            // GBK takes one byte for an ASCII character and two for a Chinese one, so 22 bytes
            // hold 11 Chinese characters.
            QVERIFY2(gbk.size() <= 22 && !gbk.isEmpty(), qPrintable(p.description));
            QCOMPARE(p.descriptionBytes, gbk);
            QVERIFY2(p.unitBytes.size() <= 8, qPrintable(p.unit));
            // The sizes differ only if some character took more than one byte, which marks a
            // description that is not plain ASCII.
            if (gbk.size() != p.description.size()) ++chinese;
        }
        QVERIFY(chinese >= 20);
    }

    void attributesInUse() {
        const auto set = ParamSet::builtIn();
        QVERIFY(set);
        int readOnly = 0, hidden = 0, isSigned = 0;
        QList<int> decimals(4, 0);
        for (const Param &p : set->params()) {
            // The bool adds 1 for a match.
            readOnly += p.isReadOnly();
            hidden += (p.attr & 0x8000) != 0;
            isSigned += p.isSigned();
            // Bits 8 and 9 of the attribute hold the number of decimals, 0 to 3: 0x0208 gives 2,
            // so a raw 1234 stands for 12.34.
            ++decimals[(p.attr >> 8) & 3];
            QVERIFY(p.accepts(p.value));
            QVERIFY(p.accepts(p.defaultValue));
        }
        // Lower bounds, not exact counts: rows may be added to the data, but each kind of
        // parameter has to stay represented.
        QVERIFY(readOnly >= 40);
        QVERIFY(hidden >= 10);
        QVERIFY(isSigned >= 10);
        for (int d = 0; d < 4; ++d) QVERIFY2(decimals[d] > 0, qPrintable(QString::number(d)));
        // Every fault record is read-only.
        for (int f = 0; f <= set->highestIndex(12); ++f) {
            // 0x0C00 is group 12, index 0. The key fault_clear shares the prefix but is no record,
            // so it is left out.
            const Param *p = set->find(quint16(0x0C00 + f));
            if (p->key.startsWith(QLatin1String("fault_")) && p->key != QLatin1String("fault_clear"))
                QVERIFY(p->isReadOnly());
        }
    }

    void fixedRows() {
        const auto set = ParamSet::builtIn();
        QVERIFY(set);
        QCOMPARE(set->find(0x0001)->key, QStringLiteral("rated_current"));
        QCOMPARE(set->find(0x0007)->key, QStringLiteral("version"));
        QCOMPARE(set->find(0x0007)->value, quint16(125));
        const Param *sw = set->find(0x0D00);
        QCOMPARE(sw->key, QStringLiteral("map_switch"));
        QCOMPARE(sw->min, quint16(0));
        QCOMPARE(sw->max, quint16(1));
        // The map group ends with the nine map registers, preset to monitor variables 0..8.
        QCOMPARE(set->mapAddress(0), quint16(0x0D00 + set->highestIndex(13) - 8));
        for (int k = 0; k < 9; ++k) {
            const Param *p = set->find(set->mapAddress(k));
            QVERIFY(set->isMapRegister(p->address()));
            QCOMPARE(p->min, quint16(0x2410));
            QCOMPARE(p->max, quint16(0x244F));
            QCOMPARE(p->defaultValue, quint16(0x2410 + k));
            QVERIFY(p->isReadOnly());
        }
        // The register just before the first one is an ordinary parameter, which guards the lower
        // edge of the range.
        QVERIFY(!set->isMapRegister(quint16(set->mapAddress(0) - 1)));
    }

    void malformed_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // A valid row of ten fields, with key and unit empty. The bad rows differ from it in one
        // point, or follow it. None of the bodies has a group 13, so a row's own error has to be
        // reported even though the map group is absent too.
        const QByteArray ok = "0\t0\t\t0\t0\t0\t10\t0x0000\t\tFirst\n";
        QTest::newRow("too few fields") << QByteArray("0\t0\t\t0\t0\t0\t10\t0x0000\tFirst\n") << "line 2";
        QTest::newRow("not a number") << QByteArray("0\t0\t\tx\t0\t0\t10\t0x0000\t\tFirst\n") << "value";
        QTest::newRow("value above max")
            << QByteArray("0\t0\t\t11\t0\t0\t10\t0x0000\t\tFirst\n") << "min..max";
        // Attribute 0x0000 lacks the sign bit 0x0080, so negative numbers are refused even though
        // -1 lies within -5..10.
        QTest::newRow("negative, unsigned")
            << QByteArray("0\t0\t\t-1\t0\t-5\t10\t0x0000\t\tFirst\n") << "unsigned";
        QTest::newRow("gap in indexes") << ok + "0\t2\t\t0\t0\t0\t10\t0x0000\t\tThird\n"
                                        << "out of order";
        QTest::newRow("group skipped") << ok + "2\t0\t\t0\t0\t0\t10\t0x0000\t\tOther\n"
                                       << "out of order";
        // Twelve Chinese characters make 24 bytes in GBK, two more than fit.
        QTest::newRow("description too long")
            << QByteArray("0\t0\t\t0\t0\t0\t10\t0x0000\t\t最大输出频率最大输出频率\n") << "22 bytes";
        // Nine bytes, one more than the unit has room for.
        QTest::newRow("unit too long")
            << QByteArray("0\t0\t\t0\t0\t0\t10\t0x0000\tnanometre\tFirst\n") << "unit";
        QTest::newRow("duplicate key")
            << QByteArray("0\t0\tk\t0\t0\t0\t10\t0x0000\t\tFirst\n0\t1\tk\t0\t0\t0\t10\t0x0000\t\tSecond\n")
            << "duplicate key";
        // The row itself is valid; the set is refused only for having no monitor map.
        QTest::newRow("no map group") << ok << "group 13";
    }
    void malformed() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const QByteArray header = "group\tindex\tkey\tvalue\tdefault\tmin\tmax\tattr\tunit\tdescription\n";
        QString error;
        QVERIFY(!ParamSet::fromTsv(header + body, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void wrongHeader() {
        QString error;
        QVERIFY(!ParamSet::fromTsv("group\tindex\tvalue\n", &error));
        QVERIFY(error.contains(QLatin1String("header")));
    }

    // --params names what it reads: an endless device or a FIFO is refused at once, not read for ever.
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("endless device") << "/dev/zero";
        // Only a marker: the real path lies in a temporary folder that the test makes itself.
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "/";
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, path);
        QTemporaryDir dir;
        if (path == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("params.tsv"));
            // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test
            // instead of failing it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        QString error;
        QVERIFY(!ParamSet::fromFile(path, &error));
        QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
    }

    // A set file is told by its content, as the program reads a parameter file: a byte-order mark or
    // UTF-16 does not make a parameter file a TSV set, an empty file says so, and only a TSV set is
    // told about the TSV header.
    void kindByContent_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");  // empty: loads as the example file
        QFile example(QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml"));
        // QVERIFY would only leave this function and let the rows go missing; qFatal ends the run.
        if (!example.open(QIODevice::ReadOnly)) qFatal("example missing");
        const QByteArray xml = example.readAll();
        const auto utf16 = [&](QStringConverter::Encoding e, bool bom) {
            // The XML declaration names the encoding, so it is changed along with the bytes;
            // otherwise the two would contradict each other.
            QString text = QString::fromUtf8(xml).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
            QStringEncoder encode(e,
                                  bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            // The encoder's result is converted lazily and refers to the encoder and the text,
            // both local here, so it is turned into bytes before the return.
            return QByteArray(encode(text));
        };
        QTest::newRow("parameter file") << xml << QString();
        QTest::newRow("with a byte-order mark") << "\xEF\xBB\xBF" + xml << QString();
        // Told as a parameter file, then refused for what the program refuses it for.
        QTest::newRow("blank line before the declaration") << "\n  " + xml << "XML declaration not at start";
        QTest::newRow("UTF-16 LE with mark") << utf16(QStringConverter::Utf16LE, true) << QString();
        QTest::newRow("UTF-16 BE with mark") << utf16(QStringConverter::Utf16BE, true) << QString();
        // With no mark to go by, the encoding has to be told from the bytes themselves.
        QTest::newRow("UTF-16 LE without mark") << utf16(QStringConverter::Utf16LE, false) << QString();
        QTest::newRow("empty") << QByteArray() << "is empty";
        // White space alone counts as empty, so the message does not speak of a wrong format.
        QTest::newRow("blank") << QByteArray(" \n\t\n") << "is empty";
        QTest::newRow("broken parameter file")
            << QByteArray("\xEF\xBB\xBF<Workbook><Worksheet>") << "not a well-formed XML document";
        QTest::newRow("TSV with a wrong header") << QByteArray("group\tindex\tvalue\n") << "header must be";
        QTest::newRow("neither") << QByteArray("PK\x03\x04 binary") << "neither a parameter file";
    }
    void kindByContent() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Every row is written under the same name, the TSV one too, so the extension cannot give
        // the kind away.
        const QString path = dir.filePath(QStringLiteral("set.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // Closing writes out the buffered bytes before fromFile() opens the same path.
        f.close();
        QString error;
        const auto set = ParamSet::fromFile(path, &error);
        if (message.isEmpty()) {
            QVERIFY2(set, qPrintable(error));
            QCOMPARE(set->size(), ParamSet::builtIn()->size());
            return;
        }
        QVERIFY(!set);
        QVERIFY2(error.contains(path) && error.contains(message), qPrintable(error));
        // Someone who gave a broken parameter file must not be sent looking for a TSV header.
        if (!message.contains(QStringLiteral("header")))
            QVERIFY2(!error.contains(QStringLiteral("header")), qPrintable(error));
    }

    // The example file is the built-in set saved by the program: served from the file, the drive
    // holds the same words and identifies itself the same way.
    void exampleFileIsTheBuiltInSet() {
        QString error;
        const auto file =
            ParamSet::fromFile(QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml"), &error);
        QVERIFY2(file, qPrintable(error));
        const auto builtIn = ParamSet::builtIn();
        QCOMPARE(file->size(), builtIn->size());
        for (int i = 0; i < builtIn->size(); ++i) {
            const Param &a = file->params()[size_t(i)];
            const Param &b = builtIn->params()[size_t(i)];
            const QString at = QStringLiteral("%1-%2").arg(b.group).arg(b.index);
            // Texts are compared as the bytes put into registers. The keys are not compared.
            QVERIFY2(a.address() == b.address() && a.value == b.value && a.defaultValue == b.defaultValue &&
                         a.min == b.min && a.max == b.max && a.attr == b.attr &&
                         a.descriptionBytes == b.descriptionBytes && a.unitBytes == b.unitBytes,
                     qPrintable(at));
        }
        QVERIFY(file->hasMap());
        sim::DriveRegisters fromFile(*file);
        sim::DriveRegisters fromTsv(*builtIn);
        // The words by which a drive identifies itself, and the directory entries of the first and
        // the last of the 16 groups.
        for (quint16 r : {reg::GROUP_COUNT, reg::DRIVE_TYPE, reg::BUILD_WORD1, reg::BUILD_WORD2,
                          reg::groupDirectory(16, 0), reg::groupDirectory(16, 15)})
            QCOMPARE(fromFile.read(r, 0), fromTsv.read(r, 0));
    }

    // A table of any shape becomes a set: no groups, a one-parameter group, no monitor map, the
    // identification of its drive, zero characters served as zero bytes.
    void fromTableTakesAnyShape() {
        // Two groups, of one and of three parameters. The next two numbers form the drive type
        // word, 0x11 high and 11 low, which is the 0x110B read below; the last two are the build
        // words.
        ParaTable t = simtable::smallTable({1, 3}, 0x11, 11, 0x00AB, 0x1200);
        simtable::setRow(t, 0, 0, {5, 10, 0, 0x0008, 5}, QStringLiteral("A\0B"));
        // 0xFFF1 is -15 as a signed word, and attribute 0x0180 means signed with one decimal, so
        // the value is -1.5 Hz.
        simtable::setRow(t, 1, 0, {0xFFF1, 100, 0xFF00, 0x0180, 0}, {}, QStringLiteral("Hz"));
        simtable::setRow(t, 1, 1, {1234, 9999, 0, 0x0208, 0}, {});
        simtable::setRow(t, 1, 2, {0, 1, 0, 0x8000, 0}, {});
        QString error;
        const auto set = ParamSet::fromTable(t, &error);
        QVERIFY2(set, qPrintable(error));
        QCOMPARE(set->groupCount(), 2);
        QCOMPARE(set->highestIndex(0), 0);
        QVERIFY(!set->hasMap());
        // The length is given because the constructor would otherwise stop at the zero byte and
        // compare only "A".
        QCOMPARE(set->find(0x0000)->descriptionBytes, QByteArray("A\0B", 3));
        QCOMPARE(set->find(0x0100)->value, quint16(0xFFF1));
        QCOMPARE(set->find(0x0100)->min, quint16(0xFF00));
        QCOMPARE(set->find(0x0101)->value, quint16(1234));
        QCOMPARE(set->find(0x0102)->attr, quint16(0x8000));
        sim::DriveRegisters regs(*set);
        QCOMPARE(regs.read(reg::DRIVE_TYPE, 0), std::optional<quint16>(0x110B));
        QCOMPARE(regs.read(reg::BUILD_WORD1, 0), std::optional<quint16>(0x00AB));
        QCOMPARE(regs.read(reg::BUILD_WORD2, 0), std::optional<quint16>(0x1200));
        // The entry is the group's highest index, 2 for three parameters, and not their count.
        QCOMPARE(regs.read(reg::groupDirectory(2, 1), 0), std::optional<quint16>(2));
        // The directory follows the group count the drive reports.
        regs.poke(reg::GROUP_COUNT, 1);
        QCOMPARE(regs.read(reg::groupDirectory(1, 0), 0), std::optional<quint16>(0));
        // With one group reported, the entry of a second group no longer exists, so the read
        // yields no value.
        QVERIFY(!regs.read(reg::groupDirectory(2, 1), 0));

        // An empty table is valid here, unlike a TSV text without group 13.
        ParaTable none;
        QVERIFY(ParamSet::fromTable(none, &error));
        // The array runs through the groups in order: group 0 has one parameter, so element 1 is
        // 01-00, the parameter the error must name. It has one decimal, and 1.55 needs two.
        t.ParaArray[1].PR_DATA = QStringLiteral("1.55");  // more decimals than the attribute says
        QVERIFY(!ParamSet::fromTable(t, &error));
        QVERIFY2(error.contains(QLatin1String("01-00")), qPrintable(error));
    }

    void signedRangeComparesSigned() {
        Param p;
        p.attr = 0x0080;
        // Stored as 65436. Compared unsigned, the minimum would lie above the maximum of 100 and
        // no value at all would be accepted.
        p.min = quint16(-100);
        p.max = 100;
        QVERIFY(p.accepts(quint16(-100)));
        QVERIFY(p.accepts(0));
        QVERIFY(!p.accepts(quint16(-101)));
        QVERIFY(!p.accepts(101));
        // The opposite case: read as signed, 60000 would be -5536 and fall below the minimum of 0.
        p.attr = 0;
        p.min = 0;
        p.max = 60000;
        QVERIFY(p.accepts(60000));
        QVERIFY(!p.accepts(60001));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSimParams)
#include "tst_simparams.moc"
