#pragma once
// The simulated drive behind a TCP server that serves a DriveSim's registers either as Modbus TCP
// (MBAP header, no CRC) or as RTU frames carried unchanged over the stream, as the two kinds of
// serial device server do. Several clients may be connected; each is served in turn.
#include "sim/netfront.h"

namespace sim {

class TcpFront : public NetFront {
  public:
    // `protocol`: ModbusTcp or RtuOverTcp.
    TcpFront(DriveSim &drive, NetProtocol protocol);
    ~TcpFront() override;  // stops
    TcpFront(const TcpFront &) = delete;
    TcpFront &operator=(const TcpFront &) = delete;

    bool listen(const QString &host, quint16 port, QString *error = nullptr) override;
    void stop() override;
    quint16 port() const override;

    // Closes every client connection, as a gateway does with idle ones; returns once they are
    // closed. Any thread.
    void dropClients();
    // Closes the connection that carries each of the next `count` requests instead of answering it.
    void dropRequests(int count) override;
    quint64 accepted() const;  // connections accepted so far

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace sim
