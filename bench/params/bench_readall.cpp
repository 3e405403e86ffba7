// Read-all of the whole simulated parameter set through the drive link, the simulator pacing its
// answers at the line's character time: 9600 8N2 and 115200 8N1, normal and fast. Prints the time,
// the floor (per parameter: wire time of the 8-byte request and the 45-byte answer, plus the drive's
// turnaround, plus the 60 ms pause and 5 ms answer wait, or plus the 3.5-character silence when fast)
// and their ratio. Then fast read-all over the loopback address, the simulator answering at once behind
// its TCP front (Modbus TCP and RTU over TCP), against the goal of 1 s (a network has no wire floor to
// compare with).
// --fast-line: only 115200 8N1 and the network run (about a minute instead of three); --network: only
// the network. --turnaround-us N: the drive answers N µs after each request (default 0). --strict: the
// drive frames requests by the line's silence alone and counts the requests that broke it (violations,
// goal 0); such a drive knows a request has ended only after its silence, so its turnaround is never
// shorter than that, and the floor counts it so.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

#include <cmath>

#include "bench/simdrive.h"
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
constexpr double kFastLineGoal = 1.15;  // fast read-all at 115200 8N1, times its floor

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
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Read-all time against the line's floor."));
    parser.addHelpOption();
    const QCommandLineOption fastLineOpt(QStringLiteral("fast-line"),
                                         QStringLiteral("Only 115200 8N1 and the network."));
    const QCommandLineOption networkOpt(QStringLiteral("network"), QStringLiteral("Only the network."));
    parser.addOptions({fastLineOpt, networkOpt});
    const bench::SimDriveOptions driveOpts(parser, 0);
    parser.process(app);
    QTextStream out(stdout);
    QString error;
    const std::optional<bench::SimDrive> drive = driveOpts.read(parser, &error);
    if (!drive) {
        out << error << "\n";
        return 2;
    }
    const bool strict = drive->strict;
    const int turnaroundUs = drive->turnaroundUs;
    sim::DriveSim s;
    drive->applyFraming(s);
    if (!s.start(&error)) {
        out << "cannot start the simulator: " << error << "\n";
        return 1;
    }
    const bool onlyFastLine = parser.isSet(fastLineOpt);
    const bool onlyNetwork = parser.isSet(networkOpt);
    if (!onlyNetwork)
        out << drive->text() << "; goal: fast at 115200 8N1 <= " << kFastLineGoal << " of the floor"
            << (strict ? ", violations=0" : "") << "\n"
            << "line\tmode\tparameters\ttime s\tfloor s\tratio" << (strict ? "\tviolations" : "") << "\n";
    for (const Line &l : {Line{BDRT_9600, 9600, 2}, Line{BDRT_115200, 115200, 1}}) {
        if (onlyNetwork || (onlyFastLine && l.baud != 115200)) continue;
        s.setPacing(true, {l.baud, 'N', 8, l.stopBits}, turnaroundUs);
        TStSwPr port;
        port.STRCOMPORT = s.slavePath();
        port.ENBAUDRATE = l.rate;
        port.ENSTOPBITS = l.stopBits == 2 ? 1 : 0;
        for (bool fast : {false, true}) {
            const quint64 violationsBefore = s.violations();
            int n = 0;
            const double secs = runOnce(port, fast, &n);
            const int bits = 1 + 8 + l.stopBits;
            const double charS = double(bits) / l.baud;
            const double silence = l.baud > 19200 ? 1.75e-3 : 3.5 * charS;
            const double turnaround = strict ? std::max(turnaroundUs * 1e-6, silence) : turnaroundUs * 1e-6;
            const double gap = fast ? silence : 0.065;
            const double floor = n * ((8 + 45) * charS + turnaround + gap);
            out << (l.baud == 9600 ? "9600 8N2" : "115200 8N1") << "\t" << (fast ? "fast" : "normal") << "\t"
                << n << "\t" << QString::number(secs, 'f', 2) << "\t" << QString::number(floor, 'f', 2)
                << "\t" << QString::number(secs / floor, 'f', 3);
            if (strict) out << "\t" << (s.violations() - violationsBefore);
            out << "\n";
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
