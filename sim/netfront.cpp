/*
 * Maps protocol names to NetProtocol values and back through one table, so parsing and printing
 * cannot drift apart, and builds the front that serves the drive over the chosen transport.
 */
#include "sim/netfront.h"

#include <array>

#include "sim/tcpfront.h"
#include "sim/udpfront.h"

namespace sim {

namespace {
struct Named {
    NetProtocol protocol;
    const char *scheme;
};
constexpr std::array<Named, 3> kSchemes{{{NetProtocol::ModbusTcp, "tcp"},
                                         {NetProtocol::RtuOverTcp, "rtu-tcp"},
                                         {NetProtocol::RtuOverUdp, "rtu-udp"}}};
}  // namespace

bool parseNetProtocol(const QString &text, NetProtocol *out) {
    for (const Named &n : kSchemes) {
        if (text != QLatin1String(n.scheme)) continue;
        *out = n.protocol;
        return true;
    }
    return false;
}

QString netProtocolScheme(NetProtocol protocol) {
    for (const Named &n : kSchemes)
        if (n.protocol == protocol) return QLatin1String(n.scheme);
    return {};
}

std::unique_ptr<NetFront> makeNetFront(DriveSim &drive, NetProtocol protocol) {
    if (protocol == NetProtocol::RtuOverUdp) return std::make_unique<UdpFront>(drive);
    // TcpFront is told the protocol because it covers two, Modbus TCP and RTU over TCP; UdpFront
    // is made for one.
    return std::make_unique<TcpFront>(drive, protocol);
}

}  // namespace sim
