/*
 * Turns the numeric codes of the settings record into QSerialPort values and words the message for
 * a port that cannot be opened. Each code function has a default, so an out-of-range code still
 * yields a usable line setting. For a permission error the message names the group that owns the
 * device, looked up from the file system.
 */
#include "core/portsettings.h"

#include <QFileInfo>

#include <array>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

namespace {
constexpr std::array<qint32, 6> kBaudRates = {4800, 9600, 19200, 38400, 57600, 115200};

QString owningGroup(const QString &device) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray path = QFileInfo(device).canonicalFilePath().toLocal8Bit();
    // The canonical path is empty when the device does not exist, which ends the lookup before
    // stat.
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) return {};
    // getgrgid returns storage that a later call may overwrite, so the name is copied at once. A
    // group id without an entry gives an empty string.
    if (const group *gr = ::getgrgid(st.st_gid)) return QString::fromLocal8Bit(gr->gr_name);
#else
    Q_UNUSED(device);
#endif
    return {};
}
}  // namespace

qint32 baudRateOf(SLONG code) {
    return (code >= 0 && code < SLONG(kBaudRates.size())) ? kBaudRates[size_t(code)] : 9600;
}

QSerialPort::Parity parityOf(SLONG code) {
    switch (code) {
        case 1:
            return QSerialPort::OddParity;
        case 2:
            return QSerialPort::EvenParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::DataBits dataBitsOf(SLONG code) {
    return code == 1 ? QSerialPort::Data7 : QSerialPort::Data8;
}

QSerialPort::StopBits stopBitsOf(SLONG code) {
    return code == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

void applyPortSettings(QSerialPort &port, const TStSwPr &s) {
    port.setPortName(s.STRCOMPORT);
    // On a closed port these setters store their values, and QSerialPort applies them when the
    // port opens.
    port.setBaudRate(baudRateOf(s.ENBAUDRATE));
    port.setParity(parityOf(s.ENPARITY));
    port.setDataBits(dataBitsOf(s.ENDATABITS));
    port.setStopBits(stopBitsOf(s.ENSTOPBITS));
    port.setFlowControl(QSerialPort::NoFlowControl);
}

QString describeOpenError(const QString &device, QSerialPort::SerialPortError error, const QString &reason) {
    QString text = QStringLiteral("Cannot open %1: %2.").arg(device, reason);
    if (error == QSerialPort::PermissionError) {
        const QString group = owningGroup(device);
        // Joining root is no useful advice, so root and an unknown group are both replaced by the
        // example.
        text += QStringLiteral(
                    " The user must be a member of the group that owns the device (%1) "
                    "and log in again.")
                    .arg(group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("e.g. dialout")
                                                                           : group);
    } else if (error == QSerialPort::DeviceNotFoundError) {
        text += QStringLiteral(" Check the port name in the settings and that the adapter is plugged in.");
    } else if (error == QSerialPort::OpenError) {
        text += QStringLiteral(" Another program may be using the port.");
    }
    return text;
}
