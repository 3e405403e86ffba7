// velmora-drive-sim: serves the simulated drive on a pseudo-terminal until SIGINT or SIGTERM.
#include "sim/drivesim.h"
#include "sim/netfront.h"

#include "files/appdirs.h"
#include "core/version.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: velmora-drive-sim [--baud B] [--parity none|odd|even] [--stop-bits 1|2]\n"
    "                         [--link PATH] [--params FILE] [--pace] [--turnaround-us N]\n"
    "                         [--listen [HOST:]PORT [--protocol tcp|rtu-tcp|rtu-udp]]\n"
    "                         [--workdir DIR] | --version\n"
    "Prints the pty slave path as the first line of stdout and serves a simulated drive\n"
    "(Modbus RTU stations 1 and 255) until SIGINT or SIGTERM. With --listen it serves the\n"
    "same drive on the network as well and prints \"tcp://HOST:PORT\" (or rtu-tcp://, rtu-udp://)\n"
    "as the second line.\n"
    "  --baud B           line speed for pacing (default 9600)\n"
    "  --parity P         none, odd or even (default none)\n"
    "  --stop-bits N      1 or 2 (default 1)\n"
    "  --link PATH        also make PATH a symlink to the slave (an existing symlink is replaced)\n"
    "  --params FILE      parameter set instead of the built-in one: a parameter file\n"
    "                     as the program saves it (.xml) or a TSV set\n"
    "  --pace             answer at the pace of the line instead of at once\n"
    "  --turnaround-us N  with --pace: delay before an answer starts (default 0)\n"
    "  --listen [HOST:]PORT  serve on the network too; HOST defaults to 127.0.0.1 (the loopback\n"
    "                     address); PORT 0 takes a free port\n"
    "  --protocol P       tcp: Modbus TCP (default); rtu-tcp: RTU frames over a TCP stream, as a\n"
    "                     serial device server forwards them; rtu-udp: one RTU frame a UDP\n"
    "                     datagram, each answer to the request's sender, as such a server's UDP\n"
    "                     mode does. --pace paces the answers as the serial line behind such a\n"
    "                     server would\n"
    "  --workdir DIR      working folder, as for velmora and velmora-cli (default: the current\n"
    "                     folder if it holds config/config.ini, else ~/.local/share/velmora)\n";

struct Options {
    sim::LineOptions line;
    QString link;
    QString params;
    bool pace = false;
    int turnaroundUs = 0;
    QString workdir;
    bool version = false;
    QString listenHost;  // empty: no network front
    quint16 listenPort = 0;
    sim::NetProtocol protocol = sim::NetProtocol::ModbusTcp;
};

int usageError(const QString &message) {
    std::fprintf(stderr, "velmora-drive-sim: %s\n%s", qPrintable(message), kUsage);
    return kExitUsage;
}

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
        const bool hasValue = arg.contains(u'=');
        if (hasValue) {
            value = arg.section(u'=', 1);
            arg = arg.section(u'=', 0, 0);
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
            return {};
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            return {};
        }
        if (arg == QLatin1String("--pace")) {
            if (hasValue) return QStringLiteral("--pace takes no value");
            o.pace = true;
            continue;
        }
        static const QStringList kWithValue = {"--baud",   "--parity",        "--stop-bits", "--link",
                                               "--params", "--turnaround-us", "--workdir",
                                               "--listen", "--protocol"};
        if (!kWithValue.contains(arg)) return QStringLiteral("unknown option '%1'").arg(arg);
        if (!hasValue) {
            if (i + 1 >= argc) return QStringLiteral("%1 needs a value").arg(arg);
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
            if (value.isEmpty()) return QStringLiteral("--link needs a path");
            o.link = value;
        } else if (arg == QLatin1String("--workdir")) {
            if (value.isEmpty()) return QStringLiteral("--workdir needs a folder");
            o.workdir = value;
        } else if (arg == QLatin1String("--listen")) {
            const qsizetype colon = value.lastIndexOf(u':');
            const QString host = colon < 0 ? QStringLiteral("127.0.0.1") : value.left(colon);
            const auto port = toInt(value.mid(colon + 1), 0, 65535);
            if (host.isEmpty() || !port) return QStringLiteral("--listen needs [HOST:]PORT, not '%1'").arg(value);
            o.listenHost = host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
            o.listenPort = quint16(*port);
        } else if (arg == QLatin1String("--protocol")) {
            if (!sim::parseNetProtocol(value, &o.protocol))
                return QStringLiteral("protocol must be tcp, rtu-tcp or rtu-udp, not '%1'").arg(value);
        } else if (arg == QLatin1String("--params")) {
            if (value.isEmpty()) return QStringLiteral("--params needs a file");
            o.params = value;
        } else {
            const auto us = toInt(value, 0, 10'000'000);
            if (!us) return QStringLiteral("bad turnaround '%1' (0..10000000 us)").arg(value);
            o.turnaroundUs = *us;
        }
    }
    return {};
}

// Points `link` at `target`, replacing an existing symlink but never any other file.
bool makeLink(const QByteArray &link, const QByteArray &target, QString *error) {
    struct stat st {};
    if (lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("refusing to replace %1: it exists and is not a symlink")
                         .arg(QString::fromLocal8Bit(link));
            return false;
        }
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
        std::fputs(kUsage, stdout);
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
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::DriveSim drive(o.params);
    drive.setPacing(o.pace, o.line, o.turnaroundUs);
    QString error;
    if (!drive.start(&error)) {
        std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(error));
        return kExitFailure;
    }
    const QByteArray slave = drive.slavePath().toLocal8Bit();
    const QByteArray link = o.link.toLocal8Bit();
    if (!link.isEmpty() && !makeLink(link, slave, &error)) {
        std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(error));
        return kExitFailure;
    }
    std::printf("%s\n", slave.constData());
    const std::unique_ptr<sim::NetFront> front = sim::makeNetFront(drive, o.protocol);
    if (!o.listenHost.isEmpty()) {
        if (!front->listen(o.listenHost, o.listenPort, &error)) {
            std::fprintf(stderr, "velmora-drive-sim: %s\n", qPrintable(error));
            if (!link.isEmpty()) removeLink(link, slave);
            return kExitFailure;
        }
        const bool v6 = o.listenHost.contains(u':');
        std::printf("%s://%s%s%s:%u\n", qPrintable(sim::netProtocolScheme(o.protocol)), v6 ? "[" : "",
                    qPrintable(o.listenHost), v6 ? "]" : "", unsigned(front->port()));
    }
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    front->stop();
    drive.stop();
    if (!link.isEmpty()) removeLink(link, slave);
    return 0;
}
