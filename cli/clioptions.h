#pragma once
// Command-line arguments of velmora-cli: which command, which port and line settings, what to send.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/globals.h"

struct CliOptions {
    enum class Command { Read, Write, Sequence };
    Command command = Command::Read;
    TStSwPr port;  // line settings: config.ini, then the options given
    int id = 1;
    bool paraMode = false;  // --para NNNN instead of --addr HEX
    QString addr;
    int count = 1;
    QString valueHex;
    QString valueDec;
    QString seqFile;
    double durationSeconds = 0;
    bool stats = false;  // --stats: the line statistics at the end
};

// The flag, without a value, that asks a command for its line statistics at the end.
inline const QString kStatsFlag = QStringLiteral("--stats");

// Parses `args` (without the program name) over `defaults`. On failure returns nullopt and sets `error`.
std::optional<CliOptions> parseCliOptions(const QStringList &args, const TStSwPr &defaults, QString *error);

// One "--option value" pair of the port options (--port, --baud, --parity, --data-bits, --stop-bits,
// --echo)
// applied to `port`: NotPort when `a` is no port option, Bad with `error` set when the value is wrong.
enum class PortOption { NotPort, Applied, Bad };
PortOption applyPortOption(const QString &a, const QString &v, TStSwPr &port, QString *error);
// The port options and "--id N" of the params commands, the drive's station (1 to 247, or 255 for
// whichever drive is connected) into port.SLPARASTATION; as applyPortOption otherwise.
PortOption applyParamsLinkOption(const QString &a, const QString &v, TStSwPr &port, QString *error);

// The settings a command starts from: config.ini at `path` (`curDir` as for loadSettings). When
// neither the file (its ComPort, or the network link) nor `args` (--port) names a port, STRCOMPORT is
// left empty: a command that needs a port then refuses to run instead of opening the built-in
// default device.
TStSwPr cliSettings(const QString &path, const QString &curDir, const QStringList &args);
// The refusal of a command that needs a port when none is named.
QString noPortText();

QString cliUsage();
