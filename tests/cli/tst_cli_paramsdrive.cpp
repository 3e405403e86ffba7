// velmora-cli params read-all and params write against the simulator on a pseudo-terminal: the
// saved file equals the example file, writes reach the drive, and failures exit non-zero.
#include <QtTest>

#include "core/modbus.h"
#include "params/paracompare.h"
#include "params/parafile_reader.h"
#include "sim/drivesim.h"
#include "tests/common/clirun.h"

namespace {

const QString kExample = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml");
const QString kChanged = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params_changed.xml");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
constexpr int kRunMs = 120000;

}  // namespace

class TestCliParamsDrive : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    sim::DriveSim sim_;

    clitest::Run run(const QStringList &args) {
        return clitest::runCli(
            QStringList{"params"} + args + QStringList{"--port", sim_.slavePath(), "--baud", "115200"},
            dir_.path(), kRunMs);
    }

  private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(sim_.start(&error), qPrintable(error));
    }

    void readAllEqualsExample() {
        const QString out = dir_.filePath("backup.xml");
        const clitest::Run r = run({"read-all", "--out", out, "--fast", "--template", kTemplate});
        QVERIFY2(r.code == 0, qPrintable(r.err));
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
        const clitest::Run r = run({"write", kChanged});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("wrote 5 of 5"), qPrintable(r.out));
        // 05-04 "60.00" with two decimals.
        QCOMPARE(sim_.reg(0x0504), quint16(6000));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("no --out") << QStringList{"read-all"} << 2 << "--out";
        QTest::newRow("bad file") << QStringList{"write", "none.xml"} << 2 << "none.xml";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        const clitest::Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void refusedByDrive() {
        sim_.setFaultAt(0x0203, sim::Fault::Exception, 1, 2);
        const clitest::Run r =
            run({"read-all", "--out", dir_.filePath("x.xml"), "--fast", "--template", kTemplate});
        QCOMPARE(r.code, 5);
        QVERIFY2(r.err.contains("02-03") && r.err.contains(exceptionText(2)), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir_.filePath("x.xml")));
    }

    void noDrive() {
        const clitest::Run r = clitest::runCli(
            {"params", "read-all", "--out", dir_.filePath("y.xml"), "--port", "/dev/velmora-none"},
            dir_.path(), kRunMs);
        QCOMPARE(r.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliParamsDrive)
#include "tst_cli_paramsdrive.moc"
