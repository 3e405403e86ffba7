// Time of one Modbus exchange through the shared link against the simulator paced like a real line,
// next to the wire floor (request + answer bytes × 11 bit times).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/modbus.h"
#include "core/registers.h"
#include "core/tfmpublic.h"
#include "sim/drivesim.h"

namespace {

struct Case {
    const char *name;
    TSimpleBaudRate baud;
    int registers;
    int exchanges;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

void runCase(const Case &c, LinkChannel::OwnerThread where) {
    sim::DriveSim drive;
    QString error;
    if (!drive.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        std::exit(1);
    }
    const int baud = c.baud == BDRT_9600 ? 9600 : 115200;
    drive.setPacing(true, sim::LineOptions{baud, 'N', 8, 2}, 0);

    Globals g;
    g.StSwPr.STRCOMPORT = drive.slavePath();
    g.StSwPr.ENBAUDRATE = c.baud;
    g.StSwPr.ENSTOPBITS = 1;
    g.link.WorkFlag = true;
    TfmPublic pub(g);
    if (const PortError e = pub.OpenComPort(); !e.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        std::exit(1);
    }

    QEventLoop loop;
    std::atomic<SLONG> result{-1};
    const LinkOwner owner = pub.link().registerOwner(
        TASK_CMD_SINGLE,
        [&](SLONG cls, const LinkAnswer &) {
            result = cls;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        where);

    const TAByte request = buildRequest(1, 3, reg::MONITOR_BASE, UWORD(c.registers));
    std::vector<double> ms;
    int failures = 0;
    pub.link().takeOver();  // a fresh channel starts busy
    for (int i = 0; i < c.exchanges; ++i) {
        // A link-thread owner quits the loop before the link thread has made the link idle again.
        LinkClaim claim;
        while (!(claim = pub.link().tryClaim())) std::this_thread::yield();
        const auto t0 = std::chrono::steady_clock::now();
        claim.send(TASK_CMD_SINGLE, request);
        loop.exec();
        const auto t1 = std::chrono::steady_clock::now();
        if (result != RX_CHK_PASS) ++failures;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const int bytes = 8 + 5 + 2 * c.registers;
    const int bitsPerChar = 1 + 8 + 2;  // start, 8 data, 2 stop
    const double floorMs = 1000.0 * bytes * bitsPerChar / baud;
    std::printf("%-22s %-9s %6d  %8.3f  %8.3f  %8.3f  %8.3f  %5.2f  %d\n", c.name,
                where == LinkChannel::OwnerThread::Home ? "ui" : "link", c.exchanges, floorMs,
                percentile(ms, 0.5), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                percentile(ms, 0.5) / floorMs, failures);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::printf("One exchange (read of n registers) against the paced simulator, 8N2 (11 bits/char).\n");
    std::printf("%-22s %-9s %6s  %8s  %8s  %8s  %8s  %5s  %s\n", "case", "owner", "count", "floor ms",
                "median", "p99", "max", "ratio", "fail");
    const Case cases[] = {
        {"9600 8N2, 1 register", BDRT_9600, 1, 100},
        {"9600 8N2, 10 registers", BDRT_9600, 10, 50},
        {"115200 8N2, 1 register", BDRT_115200, 1, 500},
        {"115200 8N2, 10 registers", BDRT_115200, 10, 500},
    };
    for (const Case &c : cases) {
        runCase(c, LinkChannel::OwnerThread::Home);
        runCase(c, LinkChannel::OwnerThread::Link);
    }
    return 0;
}
