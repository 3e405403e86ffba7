// velmora-cli params against a simulated drive that answers busy while it stores a value, and
// against one that answers only its own station: writes and reads wait for the busy drive and say
// so, a drive busy for longer than the link waits fails as a refusal does, and --id addresses the
// drive's station (255, whichever drive, by default).
#include <QtTest>

#include "cli/exitcodes.h"
#include "link/modbus.h"
#include "sim/drivesim.h"
#include "tests/common/clirun.h"
#include "tests/common/simline.h"

namespace {

const QString kExample = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml");
const QString kChanged = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params_changed.xml");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
constexpr int kRunMs = 120000;

}  // namespace

class TestCliParamsBusy : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;  // the programs' current directory: no config.ini, so station 255

    quint64 violations_ = 0;  // of the silences, counted by the drives of this test's commands

    clitest::Run run(const QStringList &args, sim::DriveSim &drive) {
        return simtest::runParamsOn(drive, args, dir_.path(), kRunMs, violations_);
    }
    QString out(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

  private slots:
    // Every command kept the line's silences.
    void cleanup() { QCOMPARE(std::exchange(violations_, 0), quint64(0)); }

    // After each write the drive answers busy for 300 ms: every row is written all the same.
    void writeThroughBusyDrive() {
        sim::DriveSim drive;
        QVERIFY(drive.start());
        drive.setBusyAfterWrite(300);
        const clitest::Run r = run({"write", kChanged}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY2(r.out.contains("wrote 5 of 5 parameters\n"), qPrintable(r.out));
        QVERIFY2(r.err.contains("drive busy, asking again in"), qPrintable(r.err));
        QCOMPARE(drive.reg(0x0504), quint16(6000));  // 05-04 "60.00" with two decimals
    }

    void readAllThroughBusySpells_data() {
        QTest::addColumn<int>("request");  // the first of the requests answered busy
        QTest::newRow("identification") << 1;
        QTest::newRow("parameters") << 30;
    }
    void readAllThroughBusySpells() {
        QFETCH(int, request);
        sim::DriveSim drive;
        QVERIFY(drive.start());
        for (int i = 0; i < 4; ++i) drive.setFaultOnRequest(request + i, sim::Fault::Exception, 6);
        const clitest::Run r =
            run({"read-all", "--fast", "--stats", "--out", out("busy.xml"), "--template", kTemplate}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY2(r.err.contains(request == 1 ? "identification: drive busy" : "]: drive busy"),
                 qPrintable(r.err));
        // Each busy answer asked again once, and counted by the link.
        QVERIFY2(r.out.contains(" busy_retries=4 "), qPrintable(r.out));
    }

    // Still busy when the link stops waiting: the exception it is, with its exit status.
    void busyTooLong() {
        sim::DriveSim drive;
        QVERIFY(drive.start());
        drive.setFaultAt(0x0002, sim::Fault::Exception, -1, 6);
        const clitest::Run r =
            run({"read-all", "--fast", "--out", out("long.xml"), "--template", kTemplate}, drive);
        QCOMPARE(r.code, int(kExitModbus));
        QVERIFY2(r.err.contains("00-02") && r.err.contains(exceptionText(6)), qPrintable(r.err));
        QVERIFY2(r.err.contains("Pr[00-02]: drive busy"), qPrintable(r.err));
        QVERIFY(!QFile::exists(out("long.xml")));
    }

    // A drive that answers station 1 only: read, written and compared with --id 1; not found at the
    // default station 255.
    void ownStation() {
        sim::DriveSim drive;
        QVERIFY(drive.start());
        drive.setStations({1});
        clitest::Run r =
            run({"read-all", "--fast", "--id", "1", "--out", out("one.xml"), "--template", kTemplate}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        r = run({"compare", "--fast", "--id", "1", kExample}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err + r.out));
        r = run({"write", "--id", "1", kChanged}, drive);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY2(r.out.contains("wrote 5 of 5 parameters\n"), qPrintable(r.out));
        QCOMPARE(drive.reg(0x0504), quint16(6000));
        for (const QStringList &args :
             {QStringList{"read-all", "--out", out("none.xml")}, QStringList{"write", kChanged}}) {
            r = run(args, drive);
            QCOMPARE(r.code, int(kExitNoAnswer));
            QVERIFY2(r.err.contains("No answer from the drive during identification"), qPrintable(r.err));
        }
    }

    void badStation_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("0, the broadcast") << "0";
        QTest::newRow("248, reserved") << "248";
        QTest::newRow("256") << "256";
        QTest::newRow("not a number") << "one";
    }
    void badStation() {
        QFETCH(QString, id);
        sim::DriveSim drive;
        QVERIFY(drive.start());
        const clitest::Run r = run({"read-all", "--id", id, "--out", out("bad.xml")}, drive);
        QCOMPARE(r.code, int(kExitUsage));
        QVERIFY2(r.err.contains("--id must be 1 to 247, or 255"), qPrintable(r.err));
        QCOMPARE(drive.requestsServed(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestCliParamsBusy)
#include "tst_cli_paramsbusy.moc"
