// velmora-cli params read-all, params write and params compare --port against the simulator on a
// pseudo-terminal: the saved file equals the example file (with the built-in template when the
// folder has none), writes reach the drive, nothing is sent for a value outside its range or a
// file of another drive, a write that stops says what may have reached the drive, compare reads
// the drive, and failures exit with the codes of the one table.
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

#include "cli/exitcodes.h"
#include "cli/paramsdrive.h"
#include "link/modbus.h"
#include "params/paracompare.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "params/paravalue.h"
#include "sim/drivesim.h"
#include "sim/paramset.h"
#include "tests/common/clirun.h"
#include "tests/common/simline.h"
#include "tests/params/parafixture.h"
#include "tests/params/simtable.h"

namespace {

const QString kExample = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml");
const QString kChanged = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params_changed.xml");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
constexpr int kRunMs = 120000;

sim::ParamSet setOf(const ParaTable &table) {
    QString error;
    const auto set = sim::ParamSet::fromTable(table, &error);
    if (!set) qFatal("%s", qPrintable(error));
    return *set;
}

// A drive of four parameters whose ranges are the whole of their registers: 00-00 signed
// -32768 ... 32767, 00-01 unsigned 0 ... 65535, 00-02 signed with one decimal -3276.8 ... 3276.7,
// 00-03 unsigned with one decimal 0.0 ... 999.9. A drive that checks only this raw range takes any
// wrapped word.
ParaTable fullRangeTable() {
    ParaTable t = simtable::smallTable({4});
    simtable::setRow(t, 0, 0, {0, 0x7FFF, 0x8000, 0x0080, 0}, QStringLiteral("Signed"));
    simtable::setRow(t, 0, 1, {0, 0xFFFF, 0, 0x0000, 0}, QStringLiteral("Unsigned"));
    simtable::setRow(t, 0, 2, {0, 0x7FFF, 0x8000, 0x0180, 0}, QStringLiteral("Signed 0.1"));
    return t;
}

// Ticks row "gg-ff" of `t` and gives it `value`.
void tick(ParaTable &t, const QString &prNo, const QString &value) {
    const auto no = parsePrNo(prNo);
    ParaRecord &r = t.ParaArray[size_t(t.rowOf(no->first, no->second))];
    r.PR_CHK = kChecked;
    r.PR_DATA = value;
}

// The example file's table with the first writable one-decimal row that is shown and can hold 12.0
// (but holds another value) set to "12", ticked; its row index in *row.
ParaTable exampleWithTwelve(int *row) {
    ParaFileRead f = readParaFile(kExample);
    ParaTable &t = f.table;
    for (int i = 0; i < t.rowCount(); ++i) {
        ParaRecord &r = t.ParaArray[size_t(i)];
        const auto fmt = valueFormat(r);
        if (r.PR_ATT != kWritable || isHidden(r) || !fmt || fmt->decimals != 1 ||
            sameValue(r.PR_DATA, r, QStringLiteral("12"), r))
            continue;
        r.PR_DATA = QStringLiteral("12");
        r.PR_CHK = kChecked;
        if (writeProblem(r)) continue;  // 12.0 outside its range: try the next
        *row = i;
        return t;
    }
    qFatal("no row can hold 12.0");
}

QStringList lines(const QString &out) {
    QStringList l = out.split(u'\n');
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

}  // namespace

Q_DECLARE_METATYPE(sim::Fault)

class TestCliParamsDrive : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;  // the programs' current directory: it has no template/ folder
    sim::DriveSim sim_;

    quint64 violations_ = 0;  // of the silences, counted by the drives of this test's commands

    clitest::Run run(const QStringList &args, sim::DriveSim &drive) {
        return simtest::runParamsOn(drive, args, dir_.path(), kRunMs, violations_);
    }
    clitest::Run run(const QStringList &args) { return run(args, sim_); }

    QString file(const QString &name, const ParaTable &t) {
        QFile f(dir_.filePath(name));
        const QByteArray content = fixture::bytes(t);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write fixture");
        return f.fileName();
    }

  private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(sim_.start(&error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir_.filePath(kParaTemplatePath)));
    }
    // Every command kept the line's silences.
    void cleanup() { QCOMPARE(std::exchange(violations_, 0), quint64(0)); }

    // No template/ in the current folder: the built-in copy fills the file.
    void readAllEqualsExample() {
        const QString out = dir_.filePath("backup.xml");
        const clitest::Run r = run({"read-all", "--out", out, "--fast"});
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY(r.err.contains("Pr[00-00]"));  // progress lines, standard error is not a terminal
        ParaTables t;
        ParaFileRead a = readParaFile(out), b = readParaFile(kExample);
        QCOMPARE(a.status, ParaFileRead::Status::Ok);
        t.load(TABLE_F1, std::move(a.table));
        t.load(TABLE_F2, std::move(b.table));
        const auto result = ParaCompare(t, CPMD_F1_F2);
        QVERIFY(result);
        QVERIFY(!result->differs());
    }

    void writeChangedFile() {
        sim::DriveSim drive;
        QVERIFY(drive.start());
        const clitest::Run r = run({"write", kChanged}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY2(r.out.contains("wrote 5 of 5"), qPrintable(r.out));
        // 05-04 "60.00" with two decimals.
        QCOMPARE(drive.reg(0x0504), quint16(6000));
    }

    // Everything a save needs is checked before the first request, so no read is made only to be
    // lost; the folder that cannot be written is one even root cannot write.
    void readAllRefusedBeforeReading_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("folder missing") << QStringList{"--out", "none/backup.xml"} << "does not exist";
        QTest::newRow("folder is a file")
            << QStringList{"--out", "plain.txt/backup.xml"} << "is not a folder";
        QTest::newRow("folder cannot be written")
            << QStringList{"--out", "/proc/velmora-backup.xml"} << "/proc";
        QTest::newRow("name is a folder") << QStringList{"--out", "taken.xml"} << "is a folder, not a regular file";
        // A device or FIFO is refused under the name given, before ".xml" is added to it.
        QTest::newRow("name is a device")
            << QStringList{"--out", "/dev/null"} << "/dev/null is a character device";
        QTest::newRow("name is a FIFO") << QStringList{"--out", "pipe"} << "pipe is a FIFO";
        QTest::newRow("template named but missing")
            << QStringList{"--out", "b.xml", "--template", "none.xml"} << "none.xml does not exist";
    }
    void readAllRefusedBeforeReading() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        QFile plain(dir_.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(dir_.path()).mkpath("taken.xml"));
        const QByteArray fifo = QFile::encodeName(dir_.filePath("pipe"));
        QVERIFY(QFileInfo::exists(dir_.filePath("pipe")) || ::mkfifo(fifo.constData(), 0600) == 0);
        const quint64 served = sim_.requestsServed();
        const clitest::Run r = run(QStringList{"read-all"} + args);
        QCOMPARE(r.code, int(kExitUsage));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(sim_.requestsServed(), served);
        QVERIFY(!QFile::exists(dir_.filePath("b.xml")));
        QVERIFY(!QFile::exists(dir_.filePath("pipe.xml")));
        QVERIFY(!QFile::exists(QStringLiteral("/dev/null.xml")));
    }

    // A save that still fails at the end (the disk full, the folder replaced) puts the table in
    // the temporary folder, with the built-in template where the chosen one does not take it.
    void readTableRescued_data() {
        QTest::addColumn<bool>("templateFits");
        QTest::newRow("folder replaced by a file") << true;
        QTest::newRow("folder replaced, template does not fit the table") << false;
    }
    void readTableRescued() {
        QFETCH(bool, templateFits);
        const ParaTable table = simtable::builtInTable();
        QString error;
        const QByteArray tmpl = templateFits ? *readParaTemplate(kBuiltInParaTemplate, &error)
                                             : QByteArray("<Workbook><Worksheet/></Workbook>");
        QTemporaryDir rescueDir;
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QFile gone(dir_.filePath("gone"));
        QVERIFY(gone.open(QIODevice::WriteOnly));
        gone.close();
        const int code =
            saveReadTable(table, tmpl, dir_.filePath("gone/backup.xml"), rescueDir.path(), out, err);
        out.flush();
        err.flush();
        QCOMPARE(code, int(kExitSave));
        const QStringList saved = QDir(rescueDir.path()).entryList({"backup-*.xml"}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        const QString path = QDir(rescueDir.path()).filePath(saved[0]);
        QVERIFY2(errText.contains(path + " instead"), qPrintable(errText));
        QVERIFY2(errText.contains("gone"), qPrintable(errText));
        ParaFileRead back = readParaFile(path);
        QVERIFY2(back.status == ParaFileRead::Status::Ok, qPrintable(back.error));
        QCOMPARE(back.table.ParaArray, table.ParaArray);
    }

    // Values the drive would take wrapped (signed 40000 as -25536, unsigned -1 as 65535, 3300.0 as
    // -3253.6) or not at all ("abc"): refused before the port is opened, nothing sent, the
    // message naming the row, its value and its range.
    void writeRefusedBeforeSending_data() {
        QTest::addColumn<QStringList>("ticks");  // "gg-ff=value"
        QTest::addColumn<QStringList>("says");
        QTest::newRow("40000, signed Max 32767") << QStringList{"00-00=40000", "00-03=5.0"}
                                                 << QStringList{"00-00", "\"40000\"", "-32768 to 32767"};
        QTest::newRow("-1, unsigned Min 0")
            << QStringList{"00-01=-1", "00-03=5.0"} << QStringList{"00-01", "\"-1\"", "0 to 65535"};
        QTest::newRow("3300.0, one decimal Max 3276.7")
            << QStringList{"00-02=3300.0", "00-03=5.0"}
            << QStringList{"00-02", "\"3300.0\"", "-3276.8 to 3276.7"};
        QTest::newRow("abc after a good row")
            << QStringList{"00-00=100", "00-03=abc"} << QStringList{"00-03", "\"abc\"", "0.0 to 999.9"};
        QTest::newRow("every failing row named")
            << QStringList{"00-00=40000", "00-01=-1", "00-02=3300.0"}
            << QStringList{"3 ticked parameters", "00-00", "00-01", "00-02"};
    }
    void writeRefusedBeforeSending() {
        QFETCH(QStringList, ticks);
        QFETCH(QStringList, says);
        ParaTable t = fullRangeTable();
        sim::DriveSim drive(setOf(t));
        QVERIFY(drive.start());
        for (const QString &set : ticks) tick(t, set.section(u'=', 0, 0), set.section(u'=', 1));
        const clitest::Run r = run({"write", file("wrapped.xml", t)}, drive);
        QCOMPARE(r.code, int(kExitRefused));
        for (const QString &s : says) QVERIFY2(r.err.contains(s), qPrintable(r.err));
        QCOMPARE(drive.requestsServed(), quint64(0));
        for (int f = 0; f < 4; ++f) QCOMPARE(drive.reg(quint16(f)), quint16(f == 3 ? 30 : 0));
    }

    // A file of another drive type, model or group layout is neither written nor compared with
    // the drive; the message names both drives.
    void fileDoesNotFitTheDrive_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("driveType");
        QTest::addColumn<int>("driveModel");
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QStringList>("says");
        const QList<int> four{4};
        QTest::newRow("write, other type")
            << "write" << 0x12 << 0x0F << four
            << QStringList{"drive type 18", "drive type 50", "Nothing was written"};
        QTest::newRow("write, other model")
            << "write" << 0x32 << 0x0B << four << QStringList{"model 11", "model 15"};
        QTest::newRow("write, other groups")
            << "write" << 0x32 << 0x0F << QList<int>{4, 1} << QStringList{"parameter groups", "2 groups"};
        QTest::newRow("compare, other type")
            << "compare" << 0x12 << 0x0F << four
            << QStringList{"drive type 18", "drive type 50", "nothing compared"};
    }
    void fileDoesNotFitTheDrive() {
        QFETCH(QString, command);
        QFETCH(int, driveType);
        QFETCH(int, driveModel);
        QFETCH(QList<int>, groups);
        QFETCH(QStringList, says);
        sim::DriveSim drive(setOf(fullRangeTable()));
        QVERIFY(drive.start());
        std::vector<int> counts(groups.begin(), groups.end());
        ParaTable t = simtable::smallTable(counts, UBYTE(driveType), UBYTE(driveModel));
        tick(t, "00-03", "5.0");
        const QString other = file("other.xml", t);
        const clitest::Run r =
            run(command == "write" ? QStringList{"write", other} : QStringList{"compare", "--fast", other},
                drive);
        QCOMPARE(r.code, int(kExitMismatch));
        for (const QString &s : says) QVERIFY2(r.err.contains(s), qPrintable(r.err));
        QCOMPARE(drive.reg(0x0003), quint16(30));
    }

    // A write that stops with a request unanswered reports that row as "may have been written":
    // with corrupted echoes the drive did take it, with no answer it may have.
    void stoppedWriteSaysWhatReachedTheDrive_data() {
        QTest::addColumn<sim::Fault>("fault");
        QTest::addColumn<int>("faults");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("applied");  // the drive holds the value of the row in flight
        QTest::newRow("corrupted echoes") << sim::Fault::BadCrc << 3 << int(kExitCrc) << true;
        QTest::newRow("no answer") << sim::Fault::NoAnswer << 1 << int(kExitNoAnswer) << false;
    }
    void stoppedWriteSaysWhatReachedTheDrive() {
        QFETCH(sim::Fault, fault);
        QFETCH(int, faults);
        QFETCH(int, code);
        QFETCH(bool, applied);
        ParaTable t = simtable::smallTable({4});
        sim::DriveSim drive(setOf(t));
        QVERIFY(drive.start());
        tick(t, "00-01", "1.5");
        tick(t, "00-02", "2.5");
        tick(t, "00-03", "3.5");
        drive.setFaultAt(0x0002, fault, faults);
        const clitest::Run r = run({"write", file("three.xml", t)}, drive);
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains("wrote 1 of 3 parameters, 00-02 may have been written, 1 not sent"),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains("00-02 may have been written") && r.err.contains("1 was not sent") &&
                     r.err.contains("Read the drive again"),
                 qPrintable(r.err));
        QCOMPARE(drive.reg(0x0001), quint16(15));
        QCOMPARE(drive.reg(0x0002), quint16(applied ? 25 : 20));
        QCOMPARE(drive.reg(0x0003), quint16(30));
    }

    // File vs Drive and Drive vs Default read the drive; a value written as "12" reads back as
    // "12.0" and is the same value.
    void compareWithTheDrive() {
        sim::DriveSim drive;
        QVERIFY(drive.start());
        clitest::Run r = run({"compare", "--fast", kExample}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QCOMPARE(lines(r.out),
                 QStringList{QStringList(kCompareTitles.begin(), kCompareTitles.end()).join(u'\t')});
        r = run({"compare", "--fast", kChanged}, drive);
        QCOMPARE(r.code, int(kExitDiffer));
        QCOMPARE(lines(r.out).size(), 16);  // title, five pairs of three lines
        QVERIFY(lines(r.out)[2].endsWith("\tDrive"));
        r = run({"compare", "--defaults", "--fast"}, drive);
        QCOMPARE(r.code, int(kExitPass));

        int row = -1;
        const QString twelve = file("twelve.xml", exampleWithTwelve(&row));
        r = run({"write", twelve}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        r = run({"compare", "--fast", twelve}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.out));
        r = run({"compare", "--fast", "--defaults"}, drive);
        QCOMPARE(r.code, int(kExitDiffer));
        QCOMPARE(lines(r.out).size(), 2);
        QVERIFY2(lines(r.out)[1].contains("\t12.0\t"), qPrintable(r.out));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("no --out") << QStringList{"read-all"} << int(kExitUsage) << "--out";
        QTest::newRow("bad file") << QStringList{"write", "none.xml"} << int(kExitUsage) << "none.xml";
        QTest::newRow("compare, bad file")
            << QStringList{"compare", "none.xml"} << int(kExitUsage) << "none.xml";
        QTest::newRow("compare, drive and two files")
            << QStringList{"compare", kExample, kChanged} << int(kExitUsage) << "--port DEV and one file";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        const quint64 served = sim_.requestsServed();
        const clitest::Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(sim_.requestsServed(), served);
    }

    void refusedByDrive() {
        sim_.setFaultAt(0x0203, sim::Fault::Exception, 1, 2);
        const clitest::Run r =
            run({"read-all", "--out", dir_.filePath("x.xml"), "--fast", "--template", kTemplate});
        QCOMPARE(r.code, int(kExitModbus));
        QVERIFY2(r.err.contains("02-03") && r.err.contains(exceptionText(2)), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir_.filePath("x.xml")));
        // Sentences of their own, and the CLI's own result named: the output file, not a window's table.
        const QRegularExpression sentences(
            QStringLiteral("\\. \\d+ of \\d+ parameters were read\\. The output file "
                           "\\S+x\\.xml was left as it was\\.\n$"));
        QVERIFY2(sentences.match(r.err).hasMatch(), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Drive table")), qPrintable(r.err));
    }

    // Ctrl-C, and a port that goes away, end a read-all with what was read and what was left: an
    // existing output file stays as it was. The port's loss is said as such, not as the system's
    // "Inappropriate ioctl for device".
    void interruptedReadAll_data() {
        QTest::addColumn<bool>("portLost");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Ctrl-C") << false << int(kExitOther) << "Reading cancelled.";
        QTest::newRow("port lost") << true << int(kExitPortLost) << "was lost or closed";
    }
    void interruptedReadAll() {
        QFETCH(bool, portLost);
        QFETCH(int, code);
        QFETCH(QString, reason);
        sim::DriveSim drive;
        QString error;
        QVERIFY2(drive.start(&error), qPrintable(error));
        const QString out = dir_.filePath(QStringLiteral("kept.xml"));
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content") == 11);
        old.close();
        const QStringList command{"params",  "read-all", "--out",           out,      "--template",
                                  kTemplate, "--port",   drive.slavePath(), "--baud", "115200"};
        simtest::onCliLine(drive, command);
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(clitest::kQuickCli, command);
        QVERIFY(p.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("Pr[00-03]"), kRunMs);
        if (portLost)
            drive.stop();
        else
            ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(kRunMs));
        err += p.readAllStandardError();
        const QString text = QString::fromUtf8(err);
        QCOMPARE(p.exitCode(), code);
        QVERIFY2(
            text.contains(reason) && text.contains(QStringLiteral("parameters were read. The output file ") +
                                                   out + QStringLiteral(" was left as it was.")),
            qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("ioctl")), qPrintable(text));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old content"));
    }

    void noDrive() {
        const clitest::Run r = clitest::runQuickCli(
            {"params", "read-all", "--out", dir_.filePath("y.xml"), "--port", "/dev/velmora-none"},
            dir_.path(), kRunMs);
        QCOMPARE(r.code, int(kExitUsage));
    }
};

QTEST_GUILESS_MAIN(TestCliParamsDrive)
#include "tst_cli_paramsdrive.moc"
