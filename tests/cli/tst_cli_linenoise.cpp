// velmora-cli reads a simulated drive whose line carries noise, as a field bus does: a 0x00 before
// some answers (a transceiver turning around), or the request echoed by a 2-wire adapter. The drive
// frames by the silence and counts every request sent too soon: none may be.
#include <QtTest>

#include "cli/exitcodes.h"
#include "tests/common/clirun.h"
#include "tests/common/simviolations.h"

namespace {

const QString kDriveSim = QStringLiteral(VELMORA_BINARY_DIR "/sim/velmora-drive-sim");
const QStringList kLine{"--baud", "115200", "--stop-bits", "2"};  // the drive's and the commands'
constexpr int kRunMs = 60000;

}  // namespace

class TestCliLineNoise : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;  // the commands' current directory: no config.ini

  private slots:
    void readsThroughNoise_data() {
        QTest::addColumn<QStringList>("noise");    // the drive's options
        QTest::addColumn<QStringList>("command");  // run three times: --glitch disturbs every third answer
        QTest::newRow("glitch, read") << QStringList{"--glitch"} << QStringList{"read", "--addr", "2111"};
        QTest::newRow("glitch, params read-all")
            << QStringList{"--glitch"} << QStringList{"params", "read-all", "--fast", "--out", "all.xml"};
        QTest::newRow("echo, read with --echo on")
            << QStringList{"--echo"} << QStringList{"read", "--addr", "2111", "--echo", "on"};
    }
    void readsThroughNoise() {
        QFETCH(QStringList, noise);
        QFETCH(QStringList, command);
        QProcess drive;
        drive.start(kDriveSim, kLine + noise);
        QVERIFY(drive.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(drive.canReadLine(), 10000);
        const QString port = QString::fromLocal8Bit(drive.readLine()).trimmed();
        for (int n = 1; n <= 3; ++n) {
            const clitest::Run r = clitest::runQuickCli(
                command + kLine + QStringList{"--port", port, "--stats"}, dir_.path(), kRunMs);
            QVERIFY2(r.code == kExitPass, qPrintable(r.out + r.err));
            // The answer found among the noise: nothing timed out or failed its CRC.
            QVERIFY2(r.out.contains(QStringLiteral(" timeouts=0 crc_errors=0 ")), qPrintable(r.out));
        }
        QCOMPARE(simtest::stopAndCountViolations(drive), 0);
    }
};

QTEST_GUILESS_MAIN(TestCliLineNoise)
#include "tst_cli_linenoise.moc"
