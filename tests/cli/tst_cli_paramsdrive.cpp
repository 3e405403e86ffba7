// velmora-cli params read-all and params write against the simulator on a pseudo-terminal: the
// saved file equals the example file, writes reach the drive, and failures exit non-zero.
#include <QtTest>

#include <csignal>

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
        QTest::newRow("Ctrl-C") << false << 6 << "Reading cancelled.";
        QTest::newRow("port lost") << true << 7 << "was lost or closed";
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
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(clitest::kCli, {"params", "read-all", "--out", out, "--template", kTemplate, "--port",
                                drive.slavePath(), "--baud", "115200"});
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
        const clitest::Run r = clitest::runCli(
            {"params", "read-all", "--out", dir_.filePath("y.xml"), "--port", "/dev/velmora-none"},
            dir_.path(), kRunMs);
        QCOMPARE(r.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliParamsDrive)
#include "tst_cli_paramsdrive.moc"
