// velmora-cli against an independent Modbus slave (libmodbus) on a pseudo-terminal.
#include <QtTest>

#include "tests/common/clirun.h"

namespace {
const QString kSlave = QStringLiteral(VELMORA_BINARY_DIR "/tests/cli/velmora_ref_slave");

using clitest::Run;

Run runCli(const QStringList &args) {
    return clitest::runCli(args, QDir::tempPath());
}
}  // namespace

class TestCliInterop : public QObject {
    Q_OBJECT
    QProcess slave_;
    QString port_;

  private slots:
    void initTestCase() {
        slave_.start(kSlave, {QStringLiteral("60")});
        QVERIFY(slave_.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(slave_.canReadLine(), 5000);
        port_ = QString::fromUtf8(slave_.readLine()).trimmed();
        QVERIFY(port_.startsWith(QLatin1String("/dev/")));
    }
    void cleanupTestCase() {
        slave_.kill();
        slave_.waitForFinished();
    }

    void readThreeRegisters() {
        const Run r = runCli({"read", "--port", port_, "--addr", "2400", "--count", "3"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].contains(
            QStringLiteral("]  Send 01 03 24 00 00 03 0F 3B .........Receive 01 03 06 12 34 12 35 12 36 ")));
        QCOMPARE(lines[1], QStringLiteral("2400H\t1234H\t4660\t0001 0010 0011 0100 "));
        QCOMPARE(lines[3], QStringLiteral("2402H\t1236H\t4662\t0001 0010 0011 0110 "));
    }

    void writeThenReadBack() {
        const Run w = runCli({"write", "--port", port_, "--addr", "0010", "--value", "4660"});
        QCOMPARE(w.code, 0);
        QVERIFY(w.out.contains(QStringLiteral("Send 01 06 00 10 12 34 ")));
        QVERIFY(w.out.contains(QStringLiteral("Receive 01 06 00 10 12 34 ")));
        const Run r = runCli({"read", "--port", port_, "--para", "16"});  // parameter 00-16 = 0x0010
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("0010H\t1234H\t4660\t")));
    }

    void exceptionAnswer() {
        const Run r = runCli({"read", "--port", port_, "--addr", "1000"});
        QCOMPARE(r.code, 5);
        QVERIFY(r.out.contains(QStringLiteral("Receive 01 83 02 ")));
        QVERIFY(r.out.trimmed().endsWith(QStringLiteral(" (Modbus Error) 02 Illegal data address")));
    }

    void otherStationTimesOut() {
        const Run r = runCli({"read", "--port", port_, "--id", "7", "--addr", "2400"});
        QCOMPARE(r.code, 3);
        QVERIFY(r.out.trimmed().endsWith(QStringLiteral(".........No Response. Time Out")));
    }
};

QTEST_GUILESS_MAIN(TestCliInterop)
#include "tst_cli_interop.moc"
