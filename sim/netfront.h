#pragma once
// The simulated drive behind a network, as the serial device servers and gateways that a drive's
// line ends at serve it: over TCP (sim/tcpfront.h) as Modbus TCP or as RTU frames on the stream, or
// over UDP (sim/udpfront.h) as RTU frames, one datagram each. Each front serves a DriveSim's
// registers from a thread of its own.
#include <QString>
#include <QtGlobal>

#include <memory>

namespace sim {

class DriveSim;

enum class NetProtocol { ModbusTcp, RtuOverTcp, RtuOverUdp };

// "tcp", "rtu-tcp" or "rtu-udp"; false for anything else.
bool parseNetProtocol(const QString &text, NetProtocol *out);
// The scheme a client names the front's address by: "tcp", "rtu-tcp" or "rtu-udp".
QString netProtocolScheme(NetProtocol protocol);

class NetFront {
  public:
    virtual ~NetFront() = default;
    // Listens on `host` (an IPv4 or IPv6 address; "127.0.0.1" unless told otherwise) and `port` (0:
    // any free one) and serves from a thread of its own. False with a message on failure.
    virtual bool listen(const QString &host, quint16 port, QString *error = nullptr) = 0;
    virtual void stop() = 0;
    virtual quint16 port() const = 0;  // the port listened on, valid after listen()
    // The next `count` requests are not answered: over TCP the connection that carries each is
    // closed instead, over UDP each request datagram is lost on the way. Any thread.
    virtual void dropRequests(int count) = 0;
};

// The front that serves `protocol`.
std::unique_ptr<NetFront> makeNetFront(DriveSim &drive, NetProtocol protocol);

}  // namespace sim
