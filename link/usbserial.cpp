/*
 * Deals with the receive delay of USB serial ports in two independent ways: it reads an adapter's
 * latency timer from sysfs, and it sets the low-latency flag of an open port through ioctl. The
 * udev rule is just composed as text here; nothing in this code writes the timer or installs the
 * rule.
 */
#include "link/usbserial.h"

#include <QDir>
#include <QFileInfo>

#include "files/safefile.h"

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#endif

namespace {
// A sysfs attribute is at most a page; its size reads as one.
constexpr qint64 kSysfsAttributeLimit = 4096;
constexpr int kLongestLatencyTimerMs = 255;
}  // namespace

std::optional<UsbSerialAdapter> usbSerialAdapter(const QString &devicePath, const QString &sysRoot) {
    // Empty when the path does not exist, so a dangling link ends here as well.
    const QString resolved = QFileInfo(devicePath).canonicalFilePath();
    if (resolved.isEmpty()) return std::nullopt;
    UsbSerialAdapter adapter;
    adapter.device = QFileInfo(resolved).fileName();
    const QString folder = QDir(sysRoot).filePath(QStringLiteral("bus/usb-serial/devices/") + adapter.device);
    const FileData timer = readRegularFile(folder + QStringLiteral("/latency_timer"), kSysfsAttributeLimit);
    if (!timer.result) return std::nullopt;
    bool ok = false;
    const int ms = QString::fromLatin1(timer.bytes).trimmed().toInt(&ok);
    if (!ok || ms < 0 || ms > kLongestLatencyTimerMs) return std::nullopt;
    adapter.latencyTimer = std::chrono::milliseconds(ms);
    // The link's target ends in the driver's name: a target ending in /ftdi_sio gives "ftdi_sio".
    const QFileInfo driver(folder + QStringLiteral("/driver"));
    if (driver.isSymLink()) adapter.driver = QFileInfo(driver.symLinkTarget()).fileName();
    return adapter;
}

LowLatency requestLowLatency(qintptr handle) {
#ifdef Q_OS_LINUX
    const int fd = int(handle);
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return LowLatency::NotSupported;
    if (info.flags & ASYNC_LOW_LATENCY) return LowLatency::Set;
    // TIOCSSERIAL takes the whole structure, so the other settings go back as TIOCGSERIAL read
    // them.
    info.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &info) == 0) return LowLatency::Set;
    return errno == EPERM || errno == EACCES ? LowLatency::Refused : LowLatency::NotSupported;
#else
    Q_UNUSED(handle);
    return LowLatency::NotSupported;
#endif
}

QString latencyUdevRule(const QString &driver) {
    return QStringLiteral(R"(ACTION=="add", SUBSYSTEM=="usb-serial", DRIVERS=="%1", ATTR{latency_timer}="1")")
        .arg(driver.isEmpty() ? QStringLiteral("ftdi_sio") : driver);
}
