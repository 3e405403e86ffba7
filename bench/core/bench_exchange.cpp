// Time of one Modbus exchange through the shared link against the simulator paced like a real line,
// next to the wire floor (request + answer bytes × 11 bit times); then over the loopback address to
// the simulator's TCP front in the same process, answering at once, next to the goal that a fast
// read-all of 551 parameters (one exchange each) meets 1 s.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "link/linktransport.h"
#include "link/modbus.h"
#include "link/registers.h"
#include "link/tfmpublic.h"
#include "sim/drivesim.h"
#include "sim/tcpfront.h"

namespace {

struct Case {
    const char *name;
    TSimpleBaudRate baud;  // the paced line; unused over the network
    int registers;
    int exchanges;
    std::optional<sim::NetProtocol> network;  // over loopback TCP instead of the line
};

constexpr double kNetworkGoalMs = 1000.0 / 551;  // median exchange of a 1 s fast read-all

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

void runCase(const Case &c, LinkChannel::OwnerThread where) {
    sim::DriveSim drive;
    sim::TcpFront front(drive, c.network.value_or(sim::NetProtocol::ModbusTcp));
    QString error;
    const int baud = c.baud == BDRT_9600 ? 9600 : 115200;
    Globals g;
    if (c.network) {
        if (!front.listen(QStringLiteral("127.0.0.1"), 0, &error)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
            std::exit(1);
        }
        chooseTransport(g.StSwPr, *transportForScheme(sim::netProtocolScheme(*c.network)));
        g.StSwPr.STRNETHOST = QStringLiteral("127.0.0.1");
        g.StSwPr.SLNETPORT = front.port();
    } else {
        if (!drive.start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
            std::exit(1);
        }
        drive.setPacing(true, sim::LineOptions{baud, 'N', 8, 2}, 0);
        g.StSwPr.STRCOMPORT = drive.slavePath();
        g.StSwPr.ENBAUDRATE = c.baud;
        g.StSwPr.ENSTOPBITS = 1;
    }
    TfmPublic pub(g);
    if (const PortError e = pub.OpenComPort(); !e.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        std::exit(1);
    }

    QEventLoop loop;
    std::atomic<SLONG> result{-1};
    const LinkSession session = pub.link().activate(
        TASK_CMD_SINGLE, kStationPerRequest,
        [&](SLONG cls, const LinkAnswer &) {
            result = cls;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        where);

    const TAByte request = buildRequest(1, 3, reg::MONITOR_BASE, UWORD(c.registers));
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < c.exchanges; ++i) {
        // A link-thread owner quits the loop before the link thread has made the link idle again.
        LinkClaim claim;
        while (!(claim = session.tryClaim())) std::this_thread::yield();
        const auto t0 = std::chrono::steady_clock::now();
        claim.send(request);
        loop.exec();
        const auto t1 = std::chrono::steady_clock::now();
        if (result != RX_CHK_PASS) ++failures;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const int bytes = 8 + 5 + 2 * c.registers;
    const int bitsPerChar = 1 + 8 + 2;  // start, 8 data, 2 stop
    // Over the network the column holds the goal instead of the floor.
    const double floorMs = c.network ? kNetworkGoalMs : 1000.0 * bytes * bitsPerChar / baud;
    std::printf("%-26s %-5s %6d  %8.3f  %8.3f  %8.3f  %8.3f  %5.2f  %d\n", c.name,
                where == LinkChannel::OwnerThread::Home ? "ui" : "link", c.exchanges, floorMs,
                percentile(ms, 0.5), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                percentile(ms, 0.5) / floorMs, failures);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::printf("One exchange (read of n registers) against the paced simulator, 8N2 (11 bits/char).\n");
    std::printf(
        "Over loopback TCP the simulator answers at once and \"floor ms\" holds the goal instead: the\n"
        "median exchange of a fast read-all of 551 parameters in 1 s.\n");
    std::printf("%-26s %-5s %6s  %8s  %8s  %8s  %8s  %5s  %s\n", "case", "owner", "count", "floor ms",
                "median", "p99", "max", "ratio", "fail");
    const Case cases[] = {
        {"9600 8N2, 1 register", BDRT_9600, 1, 100, std::nullopt},
        {"9600 8N2, 10 registers", BDRT_9600, 10, 50, std::nullopt},
        {"115200 8N2, 1 register", BDRT_115200, 1, 500, std::nullopt},
        {"115200 8N2, 10 registers", BDRT_115200, 10, 500, std::nullopt},
        {"Modbus TCP, 1 register", BDRT_115200, 1, 2000, sim::NetProtocol::ModbusTcp},
        {"Modbus TCP, 20 registers", BDRT_115200, 20, 2000, sim::NetProtocol::ModbusTcp},
        {"RTU over TCP, 1 register", BDRT_115200, 1, 2000, sim::NetProtocol::RtuOverTcp},
        {"RTU over TCP, 20 registers", BDRT_115200, 20, 2000, sim::NetProtocol::RtuOverTcp},
    };
    for (const Case &c : cases) {
        runCase(c, LinkChannel::OwnerThread::Home);
        runCase(c, LinkChannel::OwnerThread::Link);
    }
    return 0;
}
