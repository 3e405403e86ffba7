// The serial port as a stream, and the transport on it: RTU frames on the line.
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

#include "link/linkstream.h"
#include "link/linktransport.h"
#include "link/portlock.h"
#include "link/portsettings.h"
#include "link/usbserial.h"

namespace {

QString serialLostText(const QString &device) {
    // The system's reason for a vanished device is often a misleading one ("Inappropriate ioctl
    // for device" for a pseudo-terminal whose other end closed): say what happened instead.
    return QStringLiteral(
               "The port %1 was lost or closed: the adapter was unplugged, or the device was closed "
               "at its other end.")
        .arg(device);
}

class SerialStream : public LinkStream {
  public:
    SerialStream(const TStSwPr &s, QObject *parent) : settings_(s), serial_(parent) {
        QObject::connect(&serial_, &QSerialPort::readyRead, [this] {
            if (readable) readable();
        });
        QObject::connect(&serial_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
            if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError &&
                e != QSerialPort::WriteError)
                return;
            if (!serial_.isOpen()) return;
            serial_.clearError();
            serial_.close();
            if (lost) lost(serialLostText(settings_.STRCOMPORT));
        });
    }
    PortError open() override {
        applyPortSettings(serial_, settings_);
        // Before the port object takes its own lock, which would delete any lock it did not write.
        if (const QString held = portLockRefusal(settings_.STRCOMPORT, portLockFolders()); !held.isEmpty())
            return {PortError::Kind::InUse, settings_.STRCOMPORT, held};
        if (!serial_.open(QIODevice::ReadWrite)) {
            PortError e = serialOpenError(settings_.STRCOMPORT, serial_.error(), serial_.errorString());
            serial_.clearError();
            return e;
        }
        serial_.clear();
        // A USB adapter's driver then hands each answer on as it comes instead of holding it back;
        // a driver without the mode (a pseudo-terminal) is used as it is.
        requestLowLatency(qintptr(serial_.handle()));
        return {};
    }
    void close() override {
        if (serial_.isOpen()) serial_.close();
    }
    bool isOpen() const override { return serial_.isOpen(); }
    QString prepare() override {
        serial_.readAll();  // noise that came since the last exchange belongs to no answer
        return {};
    }
    void write(const QByteArray &bytes) override {
        serial_.write(bytes);
        serial_.flush();
    }
    QByteArray read() override { return serial_.readAll(); }
    bool bytesWaiting() const override {
        if (serial_.bytesAvailable() > 0) return true;
#ifdef Q_OS_UNIX
        pollfd p{int(serial_.handle()), POLLIN, 0};
        return serial_.isOpen() && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
#else
        return false;
#endif
    }

  private:
    TStSwPr settings_;
    QSerialPort serial_;
};

std::unique_ptr<LinkStream> makeSerialStream(const TStSwPr &s, std::chrono::milliseconds, QObject *parent) {
    return std::make_unique<SerialStream>(s, parent);
}

}  // namespace

extern constinit const TransportKind kSerialPort{
    .scheme = "",
    .title = "Serial port",
    .fields = {.device = true, .lineSettings = true},
    .lineSilences = true,
    .pipelined = false,
    .framing = Framing::Rtu,
    .storedLink = 0,
    .storedProtocol = TransportKind::kNotStored,
    .makeStream = makeSerialStream,
};
