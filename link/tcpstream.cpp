// A TCP connection as a stream, and the two transports on it: Modbus TCP (a gateway: MBAP header,
// no CRC) and RTU over TCP (a serial device server that forwards the line's bytes unchanged).
#include <QTcpSocket>

#include "link/linkstream.h"
#include "link/linktransport.h"

namespace {

class TcpStream : public LinkStream {
  public:
    TcpStream(const TStSwPr &s, std::chrono::milliseconds connectTimeout, QObject *parent)
        : name_(describeLink(s)),
          host_(s.STRNETHOST),
          port_(quint16(s.SLNETPORT)),
          connectTimeout_(connectTimeout),
          socket_(parent) {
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
            QMetaObject::invokeMethod(
                &socket_, [this] { closedDuringExchange(); }, Qt::QueuedConnection);
        });
    }
    PortError open() override {
        open_ = false;
        if (const NetworkFailure failed = connectNow(); !failed.why.isEmpty())
            return networkOpenError(name_, failed);
        open_ = true;
        return {};
    }
    void close() override {
        open_ = false;
        awaiting_ = false;
        socket_.abort();
    }
    bool isOpen() const override { return open_; }
    QString prepare() override {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            // Closed since the last exchange (a gateway dropping an idle connection, or switched off).
            if (const NetworkFailure failed = connectNow(); !failed.why.isEmpty())
                return QStringLiteral(
                           "The connection to %1 was closed by the other end and cannot be made "
                           "again: %2")
                    .arg(name_, failed.why);
        }
        socket_.readAll();
        return {};
    }
    void write(const QByteArray &bytes) override {
        awaiting_ = true;
        resent_ = false;
        answered_ = false;
        request_ = bytes;
        socket_.write(bytes);
    }
    QByteArray read() override {
        const QByteArray data = socket_.readAll();
        if (!data.isEmpty() && awaiting_) answered_ = true;
        return data;
    }
    void ended() override { awaiting_ = false; }
    // The next request opens a clean connection.
    void renew() override { socket_.abort(); }

  private:
    void closedDuringExchange() {
        if (!open_ || !awaiting_ || socket_.state() == QAbstractSocket::ConnectedState) return;
        if (!resent_ && !answered_) {
            resent_ = true;
            if (connectNow().why.isEmpty()) {
                socket_.write(request_);
                return;
            }
        }
        open_ = false;
        awaiting_ = false;
        if (lost)
            lost(QStringLiteral("The connection to %1 was closed by the other end during an exchange. "
                                "Check the device server or gateway and its network, then connect again.")
                     .arg(name_));
    }

    // Connects, waiting at most the connect time-out (on the link thread, which has nothing else
    // to do before its request goes out). Empty `why` on success.
    NetworkFailure connectNow() {
        socket_.abort();
        socket_.connectToHost(host_, port_);
        if (socket_.waitForConnected(int(connectTimeout_.count()))) {
            socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            return {PortError::Kind::None, {}};
        }
        const NetworkFailure failed = networkFailure(socket_, port_, connectTimeout_);
        socket_.abort();
        return failed;
    }

    QString name_;
    QString host_;
    quint16 port_;
    std::chrono::milliseconds connectTimeout_;
    QTcpSocket socket_;
    bool open_ = false;
    bool awaiting_ = false;
    bool answered_ = false;  // a byte has come since the request went out
    bool resent_ = false;    // the request went again on a new connection
    QByteArray request_;     // as it went on the wire, for sending it again
};

std::unique_ptr<LinkStream> makeTcpStream(const TStSwPr &s, std::chrono::milliseconds connectTimeout,
                                          QObject *parent) {
    return std::make_unique<TcpStream>(s, connectTimeout, parent);
}

}  // namespace

extern constinit const TransportKind kModbusTcp{
    .scheme = "tcp",
    .title = "Modbus TCP",
    .fields = {.host = true, .port = true, .unitId = true, .timeouts = true},
    .lineSilences = false,
    .pipelined = true,
    .framing = Framing::Mbap,
    .storedLink = 1,
    .storedProtocol = 0,
    .makeStream = makeTcpStream,
};

extern constinit const TransportKind kRtuOverTcp{
    .scheme = "rtu-tcp",
    .title = "RTU over TCP",
    .fields = {.host = true, .port = true, .timeouts = true},
    .lineSilences = false,
    .pipelined = false,
    .framing = Framing::Rtu,
    .storedLink = 1,
    .storedProtocol = 1,
    .makeStream = makeTcpStream,
};
