// USB serial adapters: the latency timer read from a made-up sysfs tree, and the low-latency request
// on a pseudo-terminal, which has no such mode and stays usable.
#include <QtTest>

#include <QSerialPort>

#include "link/usbserial.h"
#include "tests/core/ptypeer.h"

class TstUsbSerial : public QObject {
    Q_OBJECT
    QTemporaryDir root_;

    QString at(const QString &name) const { return root_.filePath(name); }
    bool write(const QString &name, const QByteArray &bytes) {
        QFile f(at(name));
        return QDir().mkpath(QFileInfo(f).path()) && f.open(QIODevice::WriteOnly) &&
               f.write(bytes) == bytes.size();
    }
    bool link(const QString &target, const QString &name) {
        return QDir().mkpath(QFileInfo(at(name)).path()) && QFile::link(target, at(name));
    }

  private slots:
    // An adapter as the kernel shows it: /dev/serial/by-id/… a link to its ttyUSBn, and the
    // usb-serial device folder with its latency timer and a link to its driver.
    void latencyTimer_data() {
        QTest::addColumn<QByteArray>("timer");  // the latency_timer file; null: there is none
        QTest::addColumn<int>("expectedMs");    // -1: no adapter with a timer
        QTest::newRow("the default 16 ms") << QByteArray("16\n") << 16;
        QTest::newRow("lowered to 1 ms") << QByteArray("1\n") << 1;
        QTest::newRow("an adapter without the timer") << QByteArray() << -1;
        QTest::newRow("not a number") << QByteArray("fast\n") << -1;
        QTest::newRow("beyond what the chip takes") << QByteArray("300\n") << -1;
    }
    void latencyTimer() {
        QFETCH(QByteArray, timer);
        QFETCH(int, expectedMs);
        QVERIFY(root_.isValid());
        const QString device = QStringLiteral("dev/serial/by-id/usb-Example_Adapter_A1B2-if00-port0");
        const QString folder = QStringLiteral("sys/bus/usb-serial/devices/ttyUSB3");
        QVERIFY(write(QStringLiteral("dev/ttyUSB3"), {}));  // stands in for the device node
        QVERIFY(link(QStringLiteral("../../ttyUSB3"), device));
        QVERIFY(QDir().mkpath(at(QStringLiteral("sys/bus/usb-serial/drivers/ftdi_sio"))));
        QVERIFY(link(QStringLiteral("../../drivers/ftdi_sio"), folder + QStringLiteral("/driver")));
        if (!timer.isNull()) QVERIFY(write(folder + QStringLiteral("/latency_timer"), timer));

        const std::optional<UsbSerialAdapter> adapter =
            usbSerialAdapter(at(device), at(QStringLiteral("sys")));
        QCOMPARE(adapter.has_value(), expectedMs >= 0);
        if (!adapter) return;
        QCOMPARE(adapter->device, QStringLiteral("ttyUSB3"));
        QCOMPARE(adapter->driver, QStringLiteral("ftdi_sio"));
        QCOMPARE(adapter->latencyTimer.count(), qint64(expectedMs));
    }
    void cleanup() {
        QDir(at(QStringLiteral("dev"))).removeRecursively();
        QDir(at(QStringLiteral("sys"))).removeRecursively();
    }

    // A pseudo-terminal has neither a latency timer nor a low-latency mode, and is used as it is.
    void pseudoTerminal() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        QVERIFY(!usbSerialAdapter(peer.path()));
        QSerialPort port(peer.path());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QCOMPARE(requestLowLatency(qintptr(port.handle())), LowLatency::NotSupported);
        peer.write("\x01\x03");
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), qint64(2), 5000);
    }

    void udevRule() {
        const QString ftdi = QStringLiteral(
            R"(ACTION=="add", SUBSYSTEM=="usb-serial", DRIVERS=="ftdi_sio", ATTR{latency_timer}="1")");
        QCOMPARE(latencyUdevRule(QStringLiteral("ftdi_sio")), ftdi);
        QCOMPARE(latencyUdevRule(QString()), ftdi);
    }
};

QTEST_GUILESS_MAIN(TstUsbSerial)
#include "tst_usbserial.moc"
