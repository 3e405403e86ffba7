#pragma once
// The simulated drive behind a serial device server in its UDP mode: each request datagram is one
// RTU frame, and its answer goes back to the datagram's sender as one datagram, the frame whole
// however the line cut it.
#include "sim/netfront.h"

namespace sim {

class UdpFront : public NetFront {
  public:
    explicit UdpFront(DriveSim &drive);
    ~UdpFront() override;  // stops
    UdpFront(const UdpFront &) = delete;
    UdpFront &operator=(const UdpFront &) = delete;

    bool listen(const QString &host, quint16 port, QString *error = nullptr) override;
    void stop() override;
    quint16 port() const override;
    void dropRequests(int count) override;
    quint64 senders() const;  // the sender addresses (address and port) served so far

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace sim
