// Read-all of the whole simulated parameter set through the drive link, the simulator pacing its
// answers at the line's character time: 9600 8N2 and 115200 8N1, normal and fast. Prints the time,
// the floor (per parameter: wire time of the 8-byte request and the 45-byte answer, plus the 60 ms
// pause and 5 ms answer wait, or plus the 3.5-character silence when fast) and their ratio.
// Then fast read-all over the loopback address, the simulator answering at once behind its TCP front
// (Modbus TCP and RTU over TCP), against the goal of 1 s (a network has no wire floor to compare with).
// With the argument --fast-line only 115200 8N1 and the network run (about a minute instead of
// three); with --network only the network.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

#include <cmath>

#include "link/linktransport.h"
#include "params/drivelink.h"
#include "sim/drivesim.h"
#include "sim/tcpfront.h"

namespace {

struct Line {
    TSimpleBaudRate rate;
    int baud;
    int stopBits;
};

constexpr double kNetworkGoalS = 1.0;  // fast read-all over the loopback address

// Seconds of one read-all through `port`, -1 when it failed; `count` gets the number of parameters.
double runOnce(const TStSwPr &port, bool fast, int *count) {
    DriveLink link;
    link.setFast(fast);
    QEventLoop loop;
    QObject::connect(&link, &DriveLink::identified, &loop, &QEventLoop::quit);
    QObject::connect(&link, &DriveLink::identifyFailed, &loop, [&] { loop.exit(1); });
    if (!link.connectDrive(port).ok() || loop.exec() != 0) return -1;
    *count = link.identity().paraNum();
    QElapsedTimer t;
    int status = 0;
    QObject::connect(&link, &DriveLink::finished, &loop,
                     [&](DriveLink::Failure f) { loop.exit(f == DriveLink::Failure::None ? 0 : 1); });
    t.start();
    link.readAll();
    status = loop.exec();
    return status == 0 ? t.nsecsElapsed() / 1e9 : -1;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    sim::DriveSim s;
    QString error;
    if (!s.start(&error)) {
        out << "cannot start the simulator: " << error << "\n";
        return 1;
    }
    const bool onlyFastLine = app.arguments().contains(QStringLiteral("--fast-line"));
    const bool onlyNetwork = app.arguments().contains(QStringLiteral("--network"));
    if (!onlyNetwork) out << "line\tmode\tparameters\ttime s\tfloor s\tratio\n";
    for (const Line &l : {Line{BDRT_9600, 9600, 2}, Line{BDRT_115200, 115200, 1}}) {
        if (onlyNetwork || (onlyFastLine && l.baud != 115200)) continue;
        s.setPacing(true, {l.baud, 'N', 8, l.stopBits}, 0);
        TStSwPr port;
        port.STRCOMPORT = s.slavePath();
        port.ENBAUDRATE = l.rate;
        port.ENSTOPBITS = l.stopBits == 2 ? 1 : 0;
        for (bool fast : {false, true}) {
            int n = 0;
            const double secs = runOnce(port, fast, &n);
            const int bits = 1 + 8 + l.stopBits;
            const double charS = double(bits) / l.baud;
            const double gap = fast ? std::max(1.75e-3, 3.5 * charS) : 0.065;
            const double floor = n * ((8 + 45) * charS + gap);
            out << (l.baud == 9600 ? "9600 8N2" : "115200 8N1") << "\t" << (fast ? "fast" : "normal") << "\t"
                << n << "\t" << QString::number(secs, 'f', 2) << "\t" << QString::number(floor, 'f', 2)
                << "\t" << QString::number(secs / floor, 'f', 3) << "\n";
            out.flush();
        }
    }

    if (!onlyNetwork) out << "\n";
    out << "link\tmode\tparameters\ttime s\tgoal s\n";
    s.setPacing(false);
    for (const sim::NetProtocol protocol : {sim::NetProtocol::ModbusTcp, sim::NetProtocol::RtuOverTcp}) {
        sim::TcpFront front(s, protocol);
        if (!front.listen(QStringLiteral("127.0.0.1"), 0, &error)) {
            out << "cannot listen on the loopback address: " << error << "\n";
            return 1;
        }
        TStSwPr port;
        chooseTransport(port, *transportForScheme(sim::netProtocolScheme(protocol)));
        port.STRNETHOST = QStringLiteral("127.0.0.1");
        port.SLNETPORT = front.port();
        int n = 0;
        const double secs = runOnce(port, true, &n);
        out << (protocol == sim::NetProtocol::ModbusTcp ? "loopback Modbus TCP" : "loopback RTU over TCP")
            << "\tfast\t" << n << "\t" << QString::number(secs, 'f', 3) << "\t"
            << QString::number(kNetworkGoalS, 'f', 1) << "\n";
        out.flush();
    }
    return 0;
}
