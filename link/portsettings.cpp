#include "link/portsettings.h"

#include <QFileInfo>

#include <array>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString owningGroup(const QString &device) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray path = QFileInfo(device).canonicalFilePath().toLocal8Bit();
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) return {};
    if (const group *gr = ::getgrgid(st.st_gid)) return QString::fromLocal8Bit(gr->gr_name);
#else
    Q_UNUSED(device);
#endif
    return {};
}

// True when this user may read and write the device: a refusal is then not about permissions.
bool accessible(const QString &device) {
#ifdef Q_OS_UNIX
    const QByteArray path = QFileInfo(device).canonicalFilePath().toLocal8Bit();
    return !path.isEmpty() && ::access(path.constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    return false;
#endif
}
}  // namespace

QStringList baudRateTexts() {
    QStringList out;
    for (qint32 b : kBaudRates) out << QString::number(b);
    return out;
}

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

QString canonicalDevice(const QString &device) {
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

void applyPortSettings(QSerialPort &port, const TStSwPr &s) {
    // The port takes its lock file (LCK..ttyUSB0 in the system's lock folder) under the name it is
    // given, so two names of one device (a link in /dev/serial/by-id, a symlink of the user's) would
    // get two locks and two owners: it is given the device's own name.
    port.setPortName(canonicalDevice(s.STRCOMPORT));
    port.setBaudRate(baudRateOf(s.ENBAUDRATE));
    port.setParity(parityOf(s.ENPARITY));
    port.setDataBits(dataBitsOf(s.ENDATABITS));
    port.setStopBits(stopBitsOf(s.ENSTOPBITS));
    port.setFlowControl(QSerialPort::NoFlowControl);
}

PortError serialOpenError(const QString &device, QSerialPort::SerialPortError error, const QString &reason) {
    // A port another program holds (its lock file, or an exclusive open) comes back as a
    // permission or open error although the user may use the device.
    if ((error == QSerialPort::PermissionError || error == QSerialPort::OpenError) && accessible(device))
        return {PortError::Kind::InUse, device,
                QStringLiteral("Cannot open %1: the port is in use by another program. Close that program "
                               "or choose another port.")
                    .arg(device)};
    PortError e{PortError::Kind::DeviceFailed, device,
                QStringLiteral("Cannot open %1: %2.").arg(device, reason)};
    if (error == QSerialPort::PermissionError) {
        const QString group = owningGroup(device);
        e.kind = PortError::Kind::NoPermission;
        e.sentence +=
            QStringLiteral(
                " The user must be a member of the group that owns the device (%1) "
                "and log in again.")
                .arg(group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("e.g. dialout")
                                                                       : group);
    } else if (error == QSerialPort::DeviceNotFoundError) {
        e.kind = PortError::Kind::DeviceMissing;
        e.sentence +=
            QStringLiteral(" Check the port name in the settings and that the adapter is plugged in.");
    } else if (error == QSerialPort::OpenError) {
        e.sentence += QStringLiteral(" Another program may be using the port.");
    }
    return e;
}

QString lineSettingsText(const TStSwPr &s) {
    const QSerialPort::Parity parity = parityOf(s.ENPARITY);
    const QChar parityLetter = parity == QSerialPort::OddParity    ? QLatin1Char('O')
                               : parity == QSerialPort::EvenParity ? QLatin1Char('E')
                                                                   : QLatin1Char('N');
    return QStringLiteral("%1 %2%3%4")
        .arg(baudRateOf(s.ENBAUDRATE))
        .arg(int(dataBitsOf(s.ENDATABITS)))
        .arg(parityLetter)
        .arg(stopBitsOf(s.ENSTOPBITS) == QSerialPort::TwoStop ? 2 : 1);
}
