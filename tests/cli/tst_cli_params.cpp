// velmora-cli params compare: the rows it prints and its exit status for equal files, differing
// files, files of other layouts (paired by Pr.No), unreadable files, files of different drive
// types and wrong arguments; --writable-only leaving read-only differences out.
#include <QtTest>

#include "cli/exitcodes.h"
#include "params/paracompare.h"
#include "tests/common/clirun.h"
#include "tests/params/parafixture.h"

namespace {

const QString kExample = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml");
const QString kChanged = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params_changed.xml");

struct Run {
    int code;
    QStringList lines;  // stdout
    QString err;
};

}  // namespace

class TestCliParams : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    Run run(const QStringList &args) {
        const clitest::Run r = clitest::runCli(QStringList{"params"} + args, dir_.path());
        QStringList lines = r.out.split(u'\n');
        if (lines.last().isEmpty()) lines.removeLast();
        return {r.code, lines, r.err};
    }

    QString file(const QString &name, const QByteArray &content) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write fixture");
        return f.fileName();
    }

  private slots:
    void exitStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("lines");  // stdout lines, the title row included
        QTest::addColumn<QString>("err");
        QTest::newRow("file vs defaults, same")
            << QStringList{"compare", "--defaults", kExample} << 0 << 1 << "";
        QTest::newRow("file vs defaults, five differ")
            << QStringList{"compare", "--defaults", kChanged} << 1 << 6 << "";
        QTest::newRow("file vs itself") << QStringList{"compare", kExample, kExample} << 0 << 1 << "";
        QTest::newRow("two files, five pairs") << QStringList{"compare", kExample, kChanged} << 1 << 16 << "";
        QTest::newRow("missing file") << QStringList{"compare", kExample, "none.xml"} << 2 << 0
                                      << "velmora-cli: none.xml does not exist.";
        QTest::newRow("no second file") << QStringList{"compare", kExample} << 2 << 0 << "two files";
        QTest::newRow("defaults with two files")
            << QStringList{"compare", "--defaults", kExample, kChanged} << 2 << 0 << "two files";
        QTest::newRow("unknown command")
            << QStringList{"merge"} << 2 << 0 << "unknown params command 'merge'";
    }
    void exitStatus() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(int, lines);
        QFETCH(QString, err);
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QCOMPARE(r.lines.size(), lines);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        if (lines > 0)
            QCOMPARE(r.lines[0], QStringList(kCompareTitles.begin(), kCompareTitles.end()).join(u'\t'));
    }

    void printsTheGridRows() {
        const Run r = run({"compare", kExample, kChanged});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.lines[1],
                 QStringLiteral("X\t01-04\t0104H\t加速时间1\ts\t5.0\t5.0\t0.1\t600.0\tWritable\tFile1"));
        QCOMPARE(r.lines[2],
                 QStringLiteral("V\t01-04\t0104H\t加速时间1\ts\t10.0\t5.0\t0.1\t600.0\tWritable\tFile2"));
        QCOMPARE(r.lines[3], QStringLiteral("X\t\t\t\t\t\t\t\t\t\t"));
    }

    // A shorter second file: the rows only the first has come with "-" placeholders for File2.
    void placeholderRows() {
        ParaTable a = fixture::table({1, 0});
        const QString first = file("a.xml", fixture::bytes(a));
        const QString second = file("b.xml", fixture::bytes(fixture::table({1})));
        const Run r = run({"compare", first, second});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.lines.size(), 4);
        QVERIFY(r.lines[1].startsWith(QStringLiteral("X\t01-00\t0100H\t")));
        QVERIFY(r.lines[1].endsWith(QStringLiteral("\tFile1")));
        QCOMPARE(r.lines[2], QStringLiteral("X\t-\t-\t-\t-\t-\t-\t-\t-\t-\tFile2"));
        QCOMPARE(r.lines[3], QStringLiteral("X\t\t\t\t\t\t\t\t\t\t"));
    }

    // File2 adds 00-02 and changes 01-00: the rows meet by Pr.No, so 00-02 stands against a
    // placeholder for File1 and the two 01-00 rows are compared with each other.
    void pairsByPrNo() {
        const QString first = file("a.xml", fixture::bytes(fixture::table({1, 0})));
        ParaTable b = fixture::table({2, 0});
        b.ParaArray[3].PR_DATA = QStringLiteral("9.00");  // 01-00
        const QString second = file("b.xml", fixture::bytes(b));
        const Run r = run({"compare", first, second});
        QCOMPARE(r.code, int(kExitDiffer));
        QCOMPARE(r.lines.size(), 7);
        QCOMPARE(r.lines[1], QStringLiteral("X\t-\t-\t-\t-\t-\t-\t-\t-\t-\tFile1"));
        QVERIFY2(r.lines[2].startsWith(QStringLiteral("X\t00-02\t0002H\t")) && r.lines[2].endsWith("\tFile2"),
                 qPrintable(r.lines[2]));
        QVERIFY2(r.lines[4].startsWith(QStringLiteral("X\t01-00\t0100H\t")) &&
                     r.lines[4].contains("\t1.00\t") && r.lines[4].endsWith("\tFile1"),
                 qPrintable(r.lines[4]));
        QVERIFY2(r.lines[5].startsWith(QStringLiteral("X\t01-00\t0100H\t")) &&
                     r.lines[5].contains("\t9.00\t") && r.lines[5].endsWith("\tFile2"),
                 qPrintable(r.lines[5]));
        for (int i : {3, 6}) QCOMPARE(r.lines[i], QStringLiteral("X\t\t\t\t\t\t\t\t\t\t"));
    }

    // 00-01 (writable) and 00-02 (read-only, a value a running drive changes) differ. The output
    // is complete by default; --writable-only leaves the read-only pair out, and a file that
    // differs only there then counts as equal.
    void writableOnly_data() {
        QTest::addColumn<bool>("writableDiffers");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("prNos");  // the Pr.No of each line after the title
        QTest::newRow("complete") << true << QStringList{} << 1
                                  << QStringList{"00-01", "00-01", "", "00-02", "00-02", ""};
        QTest::newRow("writable only") << true << QStringList{"--writable-only"} << 1
                                       << QStringList{"00-01", "00-01", ""};
        QTest::newRow("only read-only differs") << false << QStringList{"--writable-only"} << 0 << QStringList{};
    }
    void writableOnly() {
        QFETCH(bool, writableDiffers);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QStringList, prNos);
        ParaTable a = fixture::table({2});
        a.ParaArray[2].PR_ATT2 = QStringLiteral("0x0208");
        a.ParaArray[2].PR_ATT = kReadOnly;
        ParaTable b = a;
        if (writableDiffers) b.ParaArray[1].PR_DATA = QStringLiteral("3.00");
        b.ParaArray[2].PR_DATA = QStringLiteral("5.00");
        const QString first = file("w1.xml", fixture::bytes(a));
        const QString second = file("w2.xml", fixture::bytes(b));
        const Run r = run(QStringList{"compare"} + options + QStringList{first, second});
        QCOMPARE(r.code, code);
        QStringList got;
        for (int i = 1; i < r.lines.size(); ++i) got << r.lines[i].section(u'\t', 1, 1);
        QCOMPARE(got, prNos);
    }

    // Files of different drive types are not compared, and that is not "no differences".
    void otherDriveType() {
        const QString first = file("type50.xml", fixture::bytes(fixture::table({1}, 50)));
        const QString second = file("type18.xml", fixture::bytes(fixture::table({1}, 18)));
        const Run r = run({"compare", first, second});
        QCOMPARE(r.code, int(kExitMismatch));
        QVERIFY(r.lines.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("drive type 50")) &&
                     r.err.contains(QStringLiteral("drive type 18")),
                 qPrintable(r.err));
    }

    // A file that is not a parameter file: the reader's message, naming the file.
    void badLayout() {
        const QString bad =
            file("bad.xml", fixture::edited(fixture::bytes(fixture::table({1})),
                                            [](QDomDocument &d) { fixture::setCell(d, 1, 6, 11, "7"); }));
        const Run r = run({"compare", "--defaults", bad});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(bad + QStringLiteral(": sheet \"Group0\"")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Dot \"7\"")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliParams)
#include "tst_cli_params.moc"
