// velmora-drive-sim: serves the simulated drive on a pseudo-terminal until SIGINT or SIGTERM.
#include "sim/drivesim.h"
#include "sim/netfront.h"
#include "sim/stationset.h"

#include "files/appdirs.h"
#include "core/version.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitFailure = 1;
// A wrong command line exits with 2 and a failed start with 1, so a calling script can tell the
// two apart.
constexpr int kExitUsage = 2;

// The limits and defaults quoted here are plain text. The code that applies them is in parse and
// Options, so a change there has to be made here too.
const char kUsage[] =
    "usage: velmora-drive-sim [--baud B] [--parity none|odd|even] [--stop-bits 1|2]\n"
    "                         [--link PATH] [--params FILE] [--pace] [--turnaround-us N[:JITTER]]\n"
    "                         [--strict | --lenient] [--glitch] [--echo]\n"
    "                         [--listen [HOST:]PORT [--protocol tcp|rtu-tcp|rtu-udp]]\n"
    "                         [--busy-ms N] [--stations LIST] [--workdir DIR] | --version\n"
    "Prints the pty slave path as the first line of stdout and serves a simulated drive\n"
    "(Modbus RTU stations 1 and 255 unless --stations says) until SIGINT or SIGTERM. With\n"
    "--listen it serves the same drive on the network as well and prints \"tcp://HOST:PORT\"\n"
    "(or rtu-tcp://, rtu-udp://) as the second line. On stopping it prints to stderr one line\n"
    "of what the pty's line saw:\n"
    "  velmora-drive-sim: framing=strict violations=N bad_crc=N stray_bytes=N\n"
    "(framing=lenient counts no violations).\n"
    "  --baud B           line speed for pacing and strict framing (default 9600)\n"
    "  --parity P         none, odd or even (default none)\n"
    "  --stop-bits N      1 or 2 (default 1)\n"
    "  --link PATH        also make PATH a symlink to the slave (an existing symlink is replaced)\n"
    "  --params FILE      parameter set instead of the built-in one: a parameter file\n"
    "                     as the program saves it (.xml) or a TSV set\n"
    "  --pace             answer at the pace of the line instead of at once\n"
    "  --turnaround-us N[:JITTER]  with --pace or --strict: delay from the end of a request on\n"
    "                     the line to its answer (default 0), each drawn evenly from N-JITTER to\n"
    "                     N+JITTER (JITTER at most N; default 0)\n"
    "  --strict           frame requests by the 3.5-character silence alone, as a drive does, and\n"
    "                     answer at the line's pace, no sooner than that silence: bytes that come\n"
    "                     while the drive answers or less than 3.5 characters (1.75 ms above 19200\n"
    "                     baud) after its answer get no answer and count as a violation\n"
    "  --lenient          frame read and write requests by their length and answer at once\n"
    "                     unless --pace\n"
    "  --glitch           a 0x00 goes out before every third answer on the pty\n"
    "  --echo             every byte received on the pty is written back at once, as a 2-wire\n"
    "                     RS-485 adapter without echo suppression does\n"
    "  --listen [HOST:]PORT  serve on the network too; HOST defaults to 127.0.0.1 (the loopback\n"
    "                     address); PORT 0 takes a free port\n"
    "  --protocol P       tcp: Modbus TCP (default); rtu-tcp: RTU frames over a TCP stream, as a\n"
    "                     serial device server forwards them; rtu-udp: one RTU frame a UDP\n"
    "                     datagram, each answer to the request's sender, as such a server's UDP\n"
    "                     mode does. --pace paces the answers as the serial line behind such a\n"
    "                     server would\n"
    "  --busy-ms N        after each write it carries out, the drive answers every request with\n"
    "                     exception 06 (slave device busy) for N ms, as a drive storing the value\n"
    "                     does (default 0: never busy)\n"
    "  --stations LIST    answer only these stations, e.g. 1,5-7,255 (255 only when listed;\n"
    "                     default 1,255)\n"
    "  --workdir DIR      working folder, as for velmora and velmora-cli (default: the current\n"
    "                     folder if it holds config/config.ini, else ~/.local/share/velmora)\n";

// Starts out with the defaults for options that are not given. parse fills it, and when an option
// is repeated the last one wins. Switches must be bool members because parse sets them through a
// table of member pointers.
struct Options {
    sim::LineOptions line;
    QString link;
    QString params;
    bool pace = false;
    int turnaroundUs = 0;
    int jitterUs = 0;
    // With strict and lenient both false, main falls back to sim::kDefaultFraming; parse refuses a
    // command line that sets both.
    bool strict = false;
    bool lenient = false;
    bool glitch = false;
    bool echo = false;
    QString workdir;
    bool version = false;
    QString listenHost;  // empty: no network front
    quint16 listenPort = 0;
    sim::NetProtocol protocol = sim::NetProtocol::ModbusTcp;
    int busyMs = 0;
    std::optional<std::vector<int>> stations;  // unset: the drive's default
};

// The default framing is a constant from a header, so it is printed from its value and not written
// into kUsage. --help sends this text to stdout, a usage error to stderr.
void printUsage(FILE *to) {
    std::fputs(kUsage, to);
    std::fprintf(to, "Without --strict or --lenient the framing is %s.\n",
                 sim::kDefaultFraming == sim::Framing::Strict ? "strict" : "lenient");
}

int usageError(const QString &message) {
    std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(message));
    printUsage(stderr);
    return kExitUsage;
}

// Both bounds are inclusive. Text that is no number, overflows int or lies outside lo..hi gives
// nullopt: with 1..2, "2" gives 2 and "3" gives nothing.
std::optional<int> toInt(const QString &text, int lo, int hi) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi) return std::nullopt;
    return v;
}

// Fills `o`; returns an error message, or an empty string when the arguments are fine.
QString parse(int argc, char **argv, Options &o, bool &help) {
    for (int i = 1; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        QString value;
        // Both "--baud=9600" and "--baud 9600" work. The split is at the first '=', so
        // "--link=/tmp/a=b" keeps "/tmp/a=b" as its value.
        const bool hasValue = arg.contains(u'=');
        if (hasValue) {
            value = arg.section(u'=', 1);
            arg = arg.section(u'=', 0, 0);
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Parsing stops here, so arguments after --help or --version are not checked; an error
            // before them is still reported.
            help = true;
            return {};
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            return {};
        }
        struct Flag {
            const char *name;
            bool Options::*member;
        };
        // Each row ties a switch to its bool, so a new switch needs a member and a row but no
        // further branch.
        static constexpr Flag kFlags[] = {{"--pace", &Options::pace},
                                          {"--strict", &Options::strict},
                                          {"--lenient", &Options::lenient},
                                          {"--glitch", &Options::glitch},
                                          {"--echo", &Options::echo}};
        const auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                       [&](const Flag &f) { return arg == QLatin1String(f.name); });
        if (flag != std::end(kFlags)) {
            // Without this check "--pace=0" would turn pacing on.
            if (hasValue) return QStringLiteral("%1 takes no value").arg(arg);
            o.*(flag->member) = true;
            continue;
        }
        static const QStringList kWithValue = {"--baud",   "--parity",        "--stop-bits", "--link",
                                               "--params", "--turnaround-us", "--workdir",
                                               "--listen", "--protocol"};
        static const QStringList kDriveStateOptions = {"--busy-ms", "--stations"};
        // Unknown names must be caught here: the chain below ends in a plain else that takes
        // whatever is left as --turnaround-us. A new option with a value therefore needs both a
        // list entry and its own branch.
        if (!kWithValue.contains(arg) && !kDriveStateOptions.contains(arg))
            return QStringLiteral("unknown option '%1'").arg(arg);
        if (!hasValue) {
            if (i + 1 >= argc) return QStringLiteral("%1 needs a value").arg(arg);
            // Moving i past the value keeps the loop from reading it as an option.
            value = QString::fromLocal8Bit(argv[++i]);
        }
        if (arg == QLatin1String("--baud")) {
            const auto baud = toInt(value, 50, 4'000'000);
            if (!baud) return QStringLiteral("bad baud rate '%1'").arg(value);
            o.line.baud = *baud;
        } else if (arg == QLatin1String("--parity")) {
            const QString p = value.toLower();
            if (p == QLatin1String("none"))
                o.line.parity = 'N';
            else if (p == QLatin1String("odd"))
                o.line.parity = 'O';
            else if (p == QLatin1String("even"))
                o.line.parity = 'E';
            else
                return QStringLiteral("parity must be none, odd or even, not '%1'").arg(value);
        } else if (arg == QLatin1String("--stop-bits")) {
            const auto bits = toInt(value, 1, 2);
            if (!bits) return QStringLiteral("stop bits must be 1 or 2, not '%1'").arg(value);
            o.line.stopBits = *bits;
        } else if (arg == QLatin1String("--link")) {
            // An empty link means "no symlink" to main, so "--link=" is refused here instead of
            // being silently ignored.
            if (value.isEmpty()) return QStringLiteral("--link needs a path");
            o.link = value;
        } else if (arg == QLatin1String("--workdir")) {
            if (value.isEmpty()) return QStringLiteral("--workdir needs a folder");
            o.workdir = value;
        } else if (arg == QLatin1String("--listen")) {
            // The last colon marks the port, since an IPv6 host has colons of its own. Without a
            // colon the index is -1 and mid(0) is the whole text, so "5020" alone means port 5020
            // on the default host.
            const qsizetype colon = value.lastIndexOf(u':');
            const QString host = colon < 0 ? QStringLiteral("127.0.0.1") : value.left(colon);
            const auto port = toInt(value.mid(colon + 1), 0, 65535);
            // ":5020" is refused because an empty listenHost tells main not to listen at all.
            if (host.isEmpty() || !port) return QStringLiteral("--listen needs [HOST:]PORT, not '%1'").arg(value);
            // The brackets only delimit an IPv6 host; main puts them back when it prints the
            // address.
            o.listenHost = host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
            o.listenPort = quint16(*port);
        } else if (arg == QLatin1String("--protocol")) {
            if (!sim::parseNetProtocol(value, &o.protocol))
                return QStringLiteral("protocol must be tcp, rtu-tcp or rtu-udp, not '%1'").arg(value);
        } else if (arg == QLatin1String("--busy-ms")) {
            const auto ms = toInt(value, 0, 600'000);
            if (!ms) return QStringLiteral("bad busy time '%1' (0..600000 ms)").arg(value);
            o.busyMs = *ms;
        } else if (arg == QLatin1String("--stations")) {
            QString error;
            // parse reports success by an empty string, so the message set here has to say
            // something whenever no list comes back.
            o.stations = sim::parseStationList(value, &error);
            if (!o.stations) return error;
        } else if (arg == QLatin1String("--params")) {
            if (value.isEmpty()) return QStringLiteral("--params needs a file");
            o.params = value;
        } else {
            // Only --turnaround-us can reach this branch. "200:50" gives 200 and 50, a delay of
            // 150 to 250 us; "200:300" fails because N is the jitter's upper bound, which keeps
            // the delay from going below 0. value_or(0) stands in when N itself is bad, and the
            // check below then rejects the whole value.
            const auto us = toInt(value.section(u':', 0, 0), 0, 10'000'000);
            const auto jitter = value.contains(u':') ? toInt(value.section(u':', 1), 0, us.value_or(0))
                                                     : std::optional<int>(0);
            if (!us || !jitter || value.count(u':') > 1)
                return QStringLiteral("bad turnaround '%1' (N[:JITTER], 0..10000000 us, JITTER at most N)")
                    .arg(value);
            o.turnaroundUs = *us;
            o.jitterUs = *jitter;
        }
    }
    // Checked after the loop so that the order of the two switches does not matter.
    if (o.strict && o.lenient) return QStringLiteral("--strict and --lenient exclude each other");
    return {};
}

// Points `link` at `target`, replacing an existing symlink but never any other file.
bool makeLink(const QByteArray &link, const QByteArray &target, QString *error) {
    struct stat st {};
    // lstat looks at the link itself. stat would follow it, so a link whose pty is gone would seem
    // not to exist, and symlink would then fail on the taken name. When lstat fails, symlink below
    // reports the cause if there is one.
    if (lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("refusing to replace %1: it exists and is not a symlink")
                         .arg(QString::fromLocal8Bit(link));
            return false;
        }
        // symlink never overwrites an existing name, so the old link has to go first.
        if (unlink(link.constData()) != 0) {
            *error = QStringLiteral("cannot remove the old symlink %1: %2")
                         .arg(QString::fromLocal8Bit(link), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (symlink(target.constData(), link.constData()) != 0) {
        *error = QStringLiteral("cannot create symlink %1: %2")
                     .arg(QString::fromLocal8Bit(link), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Removes `link` only while it still points at `target` (another instance may have taken it over).
void removeLink(const QByteArray &link, const QByteArray &target) {
    char buf[4096];
    // readlink adds no terminating null, so the comparison uses the returned length. It returns -1
    // when the name is gone or is no symlink, and nothing is removed then.
    const ssize_t n = readlink(link.constData(), buf, sizeof buf - 1);
    if (n > 0 && QByteArray(buf, int(n)) == target) unlink(link.constData());
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    bool help = false;
    const QString problem = parse(argc, argv, o, help);
    if (!problem.isEmpty()) return usageError(problem);
    if (help) {
        printUsage(stdout);
        return 0;
    }
    if (o.version) {
        std::printf("velmora-drive-sim %s\n", qPrintable(programVersion()));
        return 0;
    }
    // The same working folder as the other programs; file names given here stay relative to the
    // current folder.
    if (const FileResult ready = enterAppDirs(o.workdir); !ready.ok()) {
        std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(ready.message));
        return kExitFailure;
    }

    // Block the stop signals before the serving thread exists so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // SIGHUP, sent when the terminal closes, takes the same orderly way out as the other two; by
    // default it would end the process and leave the symlink behind.
    sigaddset(&stopSignals, SIGHUP);
    // Threads started later inherit this mask. A signal that comes during the start-up below stays
    // pending, and sigwait then returns at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::DriveSim drive(o.params);
    drive.setPacing(o.pace, o.line, o.turnaroundUs);
    drive.setBusyAfterWrite(o.busyMs);
    if (o.stations) drive.setStations(*o.stations);
    drive.setTurnaroundJitter(o.jitterUs);
    const sim::Framing framing = o.strict    ? sim::Framing::Strict
                                 : o.lenient ? sim::Framing::Lenient
                                             : sim::kDefaultFraming;
    drive.setFraming(framing);
    drive.setGlitch(o.glitch);
    drive.setEcho(o.echo);
    QString error;
    if (!drive.start(&error)) {
        std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(error));
        return kExitFailure;
    }
    const QByteArray slave = drive.slavePath().toLocal8Bit();
    const QByteArray link = o.link.toLocal8Bit();
    // makeLink fails only before it has created a link, so there is nothing to remove on this way
    // out. Every later return has to call removeLink.
    if (!link.isEmpty() && !makeLink(link, slave, &error)) {
        std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(error));
        return kExitFailure;
    }
    std::printf("%s\n", slave.constData());
    // Created even without --listen, so the stop call below needs no null check. Being declared
    // after drive, it is destroyed before the drive it was given.
    const std::unique_ptr<sim::NetFront> front = sim::makeNetFront(drive, o.protocol);
    if (!o.listenHost.isEmpty()) {
        if (!front->listen(o.listenHost, o.listenPort, &error)) {
            std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(error));
            if (!link.isEmpty()) removeLink(link, slave);
            return kExitFailure;
        }
        // A colon in the host marks an IPv6 address, which needs brackets to keep it apart from
        // the port. The port is asked of the front because listenPort may be 0, meaning a free
        // one.
        const bool v6 = o.listenHost.contains(u':');
        std::printf("%s://%s%s%s:%u\n", qPrintable(sim::netProtocolScheme(o.protocol)), v6 ? "[" : "",
                    qPrintable(o.listenHost), v6 ? "]" : "", unsigned(front->port()));
    }
    // Stdout is block-buffered when it goes to a pipe. Without the flush, a program waiting for
    // the path would get nothing while main sleeps in sigwait.
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    // The front goes first because it serves the drive. The counts below are read after both have
    // stopped.
    front->stop();
    drive.stop();
    if (!link.isEmpty()) removeLink(link, slave);
    std::fprintf(stderr, "velmora-drive-sim: framing=%s violations=%llu bad_crc=%llu stray_bytes=%llu\n",
                 framing == sim::Framing::Strict ? "strict" : "lenient",
                 static_cast<unsigned long long>(drive.violations()),
                 static_cast<unsigned long long>(drive.badCrcFrames()),
                 static_cast<unsigned long long>(drive.strayBytes()));
    return 0;
}
