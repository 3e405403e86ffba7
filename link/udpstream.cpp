// UDP datagrams as a stream, and the transport on it: RTU over UDP, one datagram a frame, as a
// serial device server in its UDP mode sends the line's frames to whoever sent it the last one.
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "link/linkstream.h"
#include "link/linktransport.h"

namespace {

// A socket connected to the device server: the system hands it only the server's datagrams. There
// is no connection to lose: a server that is switched off or unreachable leaves every request
// unanswered, which the link tells as time-outs.
class UdpStream : public LinkStream {
  public:
    UdpStream(const TStSwPr &s, std::chrono::milliseconds connectTimeout, QObject *parent)
        : name_(describeLink(s)),
          host_(s.STRNETHOST),
          port_(quint16(s.SLNETPORT)),
          connectTimeout_(connectTimeout),
          parent_(parent) {}
    PortError open() override {
        close();
        // The host's name is looked up once, here; the sockets after a renew() take its address.
        std::unique_ptr<QUdpSocket> socket = newSocket();
        socket->connectToHost(host_, port_);
        if (!socket->waitForConnected(int(connectTimeout_.count())))
            return networkOpenError(name_, networkFailure(*socket, port_, connectTimeout_));
        address_ = socket->peerAddress();
        socket_ = std::move(socket);
        open_ = true;
        return {};
    }
    void close() override {
        open_ = false;
        socket_.reset();
    }
    bool isOpen() const override { return open_; }
    QString prepare() override {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) renew();
        if (!socket_)
            return QStringLiteral("The socket for %1 cannot be opened again: %2").arg(name_, renewFailure_);
        while (socket_->hasPendingDatagrams()) socket_->receiveDatagram();
        return {};
    }
    void write(const QByteArray &bytes) override {
        if (socket_) socket_->write(bytes);
    }
    QByteArray read() override {
        if (!socket_ || !socket_->hasPendingDatagrams()) return {};
        return socket_->receiveDatagram().data();
    }
    bool datagrams() const override { return true; }
    // A new socket, on another local port, before the old one goes: an answer still on its way to
    // the old port finds nobody there.
    void renew() override {
        std::unique_ptr<QUdpSocket> socket = newSocket();
        socket->connectToHost(address_, port_);
        if (socket->waitForConnected(int(connectTimeout_.count()))) {
            socket_ = std::move(socket);
        } else {
            renewFailure_ = socket->errorString();
            socket_.reset();
        }
    }

  private:
    std::unique_ptr<QUdpSocket> newSocket() {
        auto socket = std::make_unique<QUdpSocket>(parent_);
        QObject::connect(socket.get(), &QUdpSocket::readyRead, [this] {
            if (readable) readable();
        });
        return socket;
    }

    QString name_;
    QString host_;
    quint16 port_;
    std::chrono::milliseconds connectTimeout_;
    QObject *parent_;
    QHostAddress address_;                // the host as looked up by open()
    std::unique_ptr<QUdpSocket> socket_;  // null while a renew() failed
    QString renewFailure_;
    bool open_ = false;
};

std::unique_ptr<LinkStream> makeUdpStream(const TStSwPr &s, std::chrono::milliseconds connectTimeout,
                                          QObject *parent) {
    return std::make_unique<UdpStream>(s, connectTimeout, parent);
}

}  // namespace

extern constinit const TransportKind kRtuOverUdp{
    .scheme = "rtu-udp",
    .title = "RTU over UDP",
    .fields = {.host = true, .port = true, .timeouts = true},
    .lineSilences = false,
    .pipelined = false,
    .framing = Framing::Rtu,
    .storedLink = 1,
    .storedProtocol = 2,
    .makeStream = makeUdpStream,
};
