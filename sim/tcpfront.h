#pragma once
// The simulated drive behind a network: a TCP server that serves a DriveSim's registers either as
// Modbus TCP (MBAP header, no CRC) or as RTU frames carried unchanged over the stream, as the two
// kinds of serial device server do. Several clients may be connected; each is served in turn.
#include <QString>
#include <QtGlobal>

#include <memory>

namespace sim {

class DriveSim;

enum class NetProtocol { ModbusTcp, RtuOverTcp };

// "tcp" or "rtu-tcp"; false for anything else.
bool parseNetProtocol(const QString &text, NetProtocol *out);

class TcpFront {
  public:
    TcpFront(DriveSim &drive, NetProtocol protocol);
    ~TcpFront();  // stops
    TcpFront(const TcpFront &) = delete;
    TcpFront &operator=(const TcpFront &) = delete;

    // Listens on `host` (an IPv4 or IPv6 address; "127.0.0.1" unless told otherwise) and `port` (0:
    // any free one) and serves from a thread of its own. False with a message on failure.
    bool listen(const QString &host, quint16 port, QString *error = nullptr);
    void stop();
    quint16 port() const;  // the port listened on, valid after listen()

    // Closes every client connection, as a gateway does with idle ones; returns once they are
    // closed. Any thread.
    void dropClients();
    // Closes the connection that carries each of the next `count` requests instead of answering it.
    // Any thread.
    void dropRequests(int count);
    quint64 accepted() const;  // connections accepted so far

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace sim
