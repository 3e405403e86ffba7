#include "core/linktransport.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <deque>

#include "core/modbus.h"
#include "core/portlock.h"
#include "core/portsettings.h"

QString PortError::message() const {
    return sentence.isEmpty() ? describeOpenError(device, code, reason) : sentence;
}

LinkEndpoint endpointOf(const TStSwPr &s) {
    LinkEndpoint e;
    e.device = s.STRCOMPORT;
    if (s.ENLINK == 1) e.kind = s.ENNETPROTOCOL == 1 ? LinkKind::RtuOverTcp : LinkKind::ModbusTcp;
    e.host = s.STRNETHOST;
    e.port = quint16(s.SLNETPORT);
    e.unitForAnyStation = UBYTE(s.SLNETUNIT);
    return e;
}

QString describeLink(const TStSwPr &s) {
    const LinkEndpoint e = endpointOf(s);
    if (e.kind == LinkKind::Serial) return e.device;
    const QString host = e.host.contains(u':') ? u'[' + e.host + u']' : e.host;
    return QStringLiteral("%1://%2:%3")
        .arg(e.kind == LinkKind::ModbusTcp ? QStringLiteral("tcp") : QStringLiteral("rtu-tcp"), host)
        .arg(e.port);
}

QString linkStatusText(const TStSwPr &s) {
    if (endpointOf(s).kind != LinkKind::Serial) return describeLink(s);
    return s.STRCOMPORT + QLatin1Char(' ') + lineSettingsText(s);
}

bool isHostOrAddress(const QString &host) {
    static const QRegularExpression kHostName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    static const QRegularExpression kDottedDigits(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression kDottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (kDottedDigits.match(host).hasMatch())
        return kDottedQuad.match(host).hasMatch() && !QHostAddress(host).isNull();
    return !QHostAddress(host).isNull() || kHostName.match(host).hasMatch();
}

bool parseLinkUrl(const QString &text, TStSwPr &s, QString *error) {
    const auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    const bool tcp = text.startsWith(QLatin1String("tcp://"));
    const bool rtu = text.startsWith(QLatin1String("rtu-tcp://"));
    if (!tcp && !rtu) return fail(QStringLiteral("'%1' is not tcp://HOST:PORT or rtu-tcp://HOST:PORT").arg(text));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || !url.path().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("'%1' must be %2://HOST:PORT with a port from 1 to 65535")
                        .arg(text, tcp ? QStringLiteral("tcp") : QStringLiteral("rtu-tcp")));
    s.ENLINK = 1;
    s.ENNETPROTOCOL = rtu ? 1 : 0;
    s.STRNETHOST = url.host();
    s.SLNETPORT = url.port();
    return true;
}

namespace {

QString serialLostText(const QString &device) {
    // The system's reason for a vanished device is often a misleading one ("Inappropriate ioctl
    // for device" for a pseudo-terminal whose other end closed): say what happened instead.
    return QStringLiteral(
               "The port %1 was lost or closed: the adapter was unplugged, or the device was closed "
               "at its other end.")
        .arg(device);
}

class SerialTransport : public LinkTransport {
  public:
    SerialTransport(const TStSwPr &s, QObject *parent) : settings_(s), serial_(parent) {
        QObject::connect(&serial_, &QSerialPort::readyRead, [this] {
            if (readable) readable();
        });
        QObject::connect(&serial_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
            if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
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
            return {settings_.STRCOMPORT, QSerialPort::PermissionError, {}, held};
        if (!serial_.open(QIODevice::ReadWrite)) {
            PortError e{settings_.STRCOMPORT, serial_.error(), serial_.errorString(), {}};
            serial_.clearError();
            if (e.code == QSerialPort::NoError) e.code = QSerialPort::UnknownError;
            return e;
        }
        serial_.clear();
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
    void send(const std::array<UBYTE, 8> &frame) override {
        serial_.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size()));
        serial_.flush();
    }
    QByteArray take(AnswerFault *fault) override {
        *fault = AnswerFault::None;
        return serial_.readAll();
    }

  private:
    TStSwPr settings_;
    QSerialPort serial_;
};

// RTU over TCP and Modbus TCP: one QTcpSocket on the link thread.
class TcpTransport : public LinkTransport {
  public:
    TcpTransport(const LinkEndpoint &e, std::chrono::milliseconds connectTimeout, QObject *parent)
        : endpoint_(e), connectTimeout_(connectTimeout), socket_(parent) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            if (readable) readable();
        });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] {
            // Gateways close idle connections: the next request connects again. A close that comes
            // before any answer byte to a request just sent is such a close noticed late: the
            // request goes again, once, on a new connection. Any other close during an exchange ends
            // the link, like a serial port that vanished.
            if (!open_ || !awaiting_) return;
            // Not from inside the socket's own signal: the socket is connected again afterwards.
            QMetaObject::invokeMethod(&socket_, [this] { closedDuringExchange(); }, Qt::QueuedConnection);
        });
    }
    PortError open() override {
        open_ = false;
        if (const QString why = connectNow(); !why.isEmpty())
            return {name(),
                    QSerialPort::OpenError,
                    {},
                    QStringLiteral("Cannot connect to %1: %2").arg(name(), why)};
        open_ = true;
        return {};
    }
    void close() override {
        open_ = false;
        awaiting_ = false;
        socket_.abort();
    }
    bool isOpen() const override { return open_; }
    bool network() const override { return true; }
    QString prepare() override {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            // Closed since the last exchange (a gateway dropping an idle connection, or switched off).
            if (const QString why = connectNow(); !why.isEmpty())
                return QStringLiteral(
                           "The connection to %1 was closed by the other end and cannot be made "
                           "again: %2")
                    .arg(name(), why);
        }
        socket_.readAll();
        rx_.clear();
        return {};
    }
    void send(const std::array<UBYTE, 8> &frame) override {
        awaiting_ = true;
        resent_ = false;
        answered_ = false;
        taken_ = false;
        request_ = frame;
        if (endpoint_.kind == LinkKind::ModbusTcp) ++transaction_;
        write(frame);
    }
    void write(const std::array<UBYTE, 8> &frame) {
        if (endpoint_.kind == LinkKind::RtuOverTcp) {
            socket_.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size()));
            return;
        }
        const UBYTE unit = addressed(frame)[0];
        const char adu[] = {char(transaction_ >> 8), char(transaction_ & 0xFF), 0, 0, 0, 6, char(unit),
                            char(frame[1]), char(frame[2]), char(frame[3]), char(frame[4]), char(frame[5])};
        socket_.write(adu, qint64(sizeof adu));
    }
    std::array<UBYTE, 8> addressed(const std::array<UBYTE, 8> &request) const override {
        // Units 0 and 255 address the gateway itself, which may answer as any unit.
        const UBYTE unit = endpoint_.unitForAnyStation;
        if (endpoint_.kind != LinkKind::ModbusTcp || request[0] != kAnyStation || unit == 0 ||
            unit == kAnyStation)
            return request;
        std::array<UBYTE, 8> out = request;
        out[0] = unit;
        putCrc(out);
        return out;
    }
    QByteArray take(AnswerFault *fault) override {
        *fault = AnswerFault::None;
        const QByteArray data = socket_.readAll();
        if (!data.isEmpty() && awaiting_) answered_ = true;
        if (endpoint_.kind == LinkKind::RtuOverTcp) return awaiting_ ? data : QByteArray();
        rx_ += data;
        QByteArray out;
        // Reassembled by the MBAP length: one answer may come in pieces, or two in one segment.
        while (rx_.size() >= 7) {
            const auto byte = [&](int i) { return quint8(rx_[i]); };
            const int length = byte(4) << 8 | byte(5);
            if (byte(2) != 0 || byte(3) != 0 || length < 2 || length > 254) {
                // Not a Modbus TCP stream: handed on as it came, and no answer can follow in it.
                out += std::exchange(rx_, {});
                if (awaiting_) *fault = AnswerFault::Framing;
                break;
            }
            if (rx_.size() < 6 + length) break;
            const quint16 tid = quint16(byte(0) << 8 | byte(1));
            QByteArray rtu = rx_.mid(6, length);
            rx_.remove(0, 6 + length);
            // The answer to an earlier request that timed out is late, nobody's now; the same answer
            // once more (a gateway that repeats itself) is stale as well.
            if (!awaiting_ || (tid != transaction_ && quint16(transaction_ - tid) < kStaleWindow) ||
                (tid == transaction_ && taken_))
                continue;
            if (tid != transaction_) *fault = AnswerFault::Transaction;
            taken_ = taken_ || tid == transaction_;
            rtu.append(2, '\0');
            putCrc(std::span<UBYTE>(reinterpret_cast<UBYTE *>(rtu.data()), size_t(rtu.size())));
            out += rtu;
        }
        return out;
    }
    void ended(bool timedOut) override {
        awaiting_ = false;
        // An RTU stream has no transaction id: an answer that comes after its time-out would be taken
        // for the next one, so the connection goes and the next request opens a clean one.
        if (timedOut && endpoint_.kind == LinkKind::RtuOverTcp) socket_.abort();
    }

  private:
    void closedDuringExchange() {
        if (!open_ || !awaiting_ || socket_.state() == QAbstractSocket::ConnectedState) return;
        if (!resent_ && !answered_) {
            resent_ = true;
            if (const QString why = connectNow(); why.isEmpty()) {
                write(request_);
                return;
            }
        }
        open_ = false;
        awaiting_ = false;
        if (lost)
            lost(QStringLiteral("The connection to %1 was closed by the other end during an exchange. "
                                "Check the device server or gateway and its network, then connect again.")
                     .arg(name()));
    }

    // Transaction ids this far behind the current one are late answers, dropped.
    static constexpr quint16 kStaleWindow = 1024;

    QString name() const {
        TStSwPr s;
        s.ENLINK = 1;
        s.ENNETPROTOCOL = endpoint_.kind == LinkKind::RtuOverTcp ? 1 : 0;
        s.STRNETHOST = endpoint_.host;
        s.SLNETPORT = endpoint_.port;
        return describeLink(s);
    }

    // Connects, waiting at most the connect time-out (on the link thread, which has nothing else
    // to do before its request goes out). Empty, or why it failed in words a user can act on
    // ("the connection was refused: ..."), for the caller to put after what it was doing.
    QString connectNow() {
        socket_.abort();
        rx_.clear();
        socket_.connectToHost(endpoint_.host, endpoint_.port);
        if (socket_.waitForConnected(int(connectTimeout_.count()))) {
            socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            return {};
        }
        QString why;
        switch (socket_.error()) {
            case QAbstractSocket::ConnectionRefusedError:
                why = QStringLiteral("the connection was refused: nothing listens on port %1 there. Check "
                                     "the port number and that the device server or gateway is set to "
                                     "serve it.")
                          .arg(endpoint_.port);
                break;
            case QAbstractSocket::HostNotFoundError:
                why = QStringLiteral("the host name is unknown. Check the host in the settings.");
                break;
            case QAbstractSocket::SocketTimeoutError:
                why = QStringLiteral("no answer within %1 ms. Check that the device is switched on, "
                                     "its address, and the network between.")
                          .arg(connectTimeout_.count());
                break;
            default:
                why = socket_.errorString() +
                      QStringLiteral(". Check the host and port in the settings and the network.");
        }
        socket_.abort();
        return why;
    }

    LinkEndpoint endpoint_;
    std::chrono::milliseconds connectTimeout_;
    QTcpSocket socket_;
    QByteArray rx_;
    quint16 transaction_ = 0;
    bool open_ = false;
    bool awaiting_ = false;
    bool answered_ = false;  // a byte has come since the request went out
    bool resent_ = false;    // the request went again on a new connection
    bool taken_ = false;     // Modbus TCP: the answer of this transaction has been handed on
    std::array<UBYTE, 8> request_{};
};

}  // namespace

std::unique_ptr<LinkTransport> makeTransport(const LinkEndpoint &endpoint, const TStSwPr &settings,
                                             std::chrono::milliseconds connectTimeout, QObject *parent) {
    if (endpoint.kind == LinkKind::Serial) return std::make_unique<SerialTransport>(settings, parent);
    return std::make_unique<TcpTransport>(endpoint, connectTimeout, parent);
}
