/*
 * Turns the words of the command line into checked options laid over the settings of config.ini.
 * cliSettings supplies the starting port settings, with the port name blanked when neither the
 * file nor the arguments give one. parseCliOptions copies them and walks the arguments from left
 * to right, offering each option and its value to applyPortOption first and trying its own options
 * only on NotPort. Because the options are applied after the file, they win over it. The params
 * commands use applyParamsLinkOption, which puts --id in front of the same port options. A refusal
 * travels back as text in `error`, and the caller prints it.
 */
#include "cli/clioptions.h"

#include "cli/paramscli.h"

#include <algorithm>
#include <array>

#include <cmath>
#include "files/inifile.h"
#include "link/linktransport.h"
#include "link/portsettings.h"
#include "link/settings.h"

namespace {

// Base 10 is fixed, so "0x10" is refused rather than read as hex. When the text is no number or
// does not fit an int, `*out` keeps the value it had.
bool parseInt(const QString &text, int *out) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (ok) *out = v;
    return ok;
}

}  // namespace

// NotPort leaves both `port` and `error` alone, so a caller can go on to try its own options with
// the same pair. Apart from --port, where parseLinkUrl does the work, a value is checked before
// its field is written, and a Bad answer leaves the earlier setting in place.
PortOption applyPortOption(const QString &a, const QString &v, TStSwPr &port, QString *error) {
    if (a == QLatin1String("--port")) {
        if (!parseLinkUrl(v, port, error)) return PortOption::Bad;
    } else if (a == QLatin1String("--baud")) {
        // Text that is no number becomes 0 here, and is then looked up in the table like any other
        // rate.
        const auto it = std::find(kBaudRates.begin(), kBaudRates.end(), v.toInt());
        if (it == kBaudRates.end()) {
            *error = QStringLiteral("--baud must be one of ") + baudRateTexts().join(QStringLiteral(", "));
            return PortOption::Bad;
        }
        // The field holds the rate's position in kBaudRates, not the rate: the third entry is
        // stored as 2. Reordering that table changes what a stored setting means.
        port.ENBAUDRATE = TSimpleBaudRate(it - kBaudRates.begin());
    } else if (a == QLatin1String("--parity")) {
        // The order of this list is the stored code: none is 0, odd is 1, even is 2. Case is
        // ignored here, while --echo takes only lower-case words.
        const QStringList names{"none", "odd", "even"};
        const int idx = int(names.indexOf(v.toLower()));
        if (idx < 0) {
            *error = QStringLiteral("--parity must be none, odd or even");
            return PortOption::Bad;
        }
        port.ENPARITY = idx;
    } else if (a == QLatin1String("--data-bits")) {
        if (v != QLatin1String("8") && v != QLatin1String("7")) {
            *error = QStringLiteral("--data-bits must be 8 or 7");
            return PortOption::Bad;
        }
        // Stored as a code, not as the number of bits: 0 for 8 bits, 1 for 7.
        port.ENDATABITS = v == QLatin1String("7") ? 1 : 0;
    } else if (a == QLatin1String("--stop-bits")) {
        if (v != QLatin1String("1") && v != QLatin1String("2")) {
            *error = QStringLiteral("--stop-bits must be 1 or 2");
            return PortOption::Bad;
        }
        // Again a code: one stop bit is stored as 0, two as 1.
        port.ENSTOPBITS = v == QLatin1String("2") ? 1 : 0;
    } else if (a == QLatin1String("--echo")) {
        if (v != QLatin1String("on") && v != QLatin1String("off")) {
            *error = QStringLiteral("--echo must be on or off");
            return PortOption::Bad;
        }
        port.BLECHO = v == QLatin1String("on");
    } else {
        return PortOption::NotPort;
    }
    return PortOption::Applied;
}

PortOption applyParamsLinkOption(const QString &a, const QString &v, TStSwPr &port, QString *error) {
    if (a != QLatin1String("--id")) return applyPortOption(a, v, port, error);
    int station = 0;
    // The text must parse before the range is asked about, so `station` is a number the user gave
    // by the time it is checked. On refusal the station from the settings stays in `port`.
    if (!parseInt(v, &station) || !cfg::validParaStation(station)) {
        *error = QStringLiteral("--id must be 1 to 247, or 255 for whichever drive is connected");
        return PortOption::Bad;
    }
    port.SLPARASTATION = station;
    return PortOption::Applied;
}

TStSwPr cliSettings(const QString &path, const QString &curDir, const QStringList &args) {
    const IniFile file(path);
    TStSwPr s;
    // After this, STRCOMPORT alone does not tell whether the file named the port or a built-in
    // default filled it in. That is why the file's own key is read again below.
    LoadPara(file, curDir, s);
    // A network link is named by its host, which has a default; a device must be named.
    bool named = !transportOf(s).fields.device || args.contains(QLatin1String("--port"));
    // Finds the entry for STRCOMPORT by its member pointer, so the section and key name come from
    // the table and are not spelled a second time here. get_if gives null for a setting that is
    // not a string, hence the test of `field` first.
    for (const SettingKey &k : settingKeys()) {
        const auto *field = std::get_if<QString TStSwPr::*>(&k.field);
        if (field && *field == &TStSwPr::STRCOMPORT)
            named = named || !file.readString(k.section, k.readKey).trimmed().isEmpty();
    }
    // The empty name is the mark the parsers test after their loops. With --port among the
    // arguments the loaded name stays for the moment, and applyPortOption deals with the new one.
    if (!named) s.STRCOMPORT.clear();
    return s;
}

QString noPortText() {
    return QStringLiteral(
        "no port given: give --port DEV, or name the port (ComPort) in config/config.ini of the working "
        "folder");
}

QString cliUsage() {
    QString links;
    for (const QString &form : linkUrlForms()) links += QStringLiteral("  ") + form + u'\n';
    return QStringLiteral(
               "usage:\n"
               "  velmora-cli read  --port DEV [port options] [--id 1] (--addr HEX | --para NNNN) [--count "
               "1..10]\n"
               "  velmora-cli write --port DEV [port options] [--id 1] (--addr HEX | --para NNNN)\n"
               "                    (--value-hex HEX | --value DEC)\n"
               "  velmora-cli sequence --port DEV [port options] FILE.seq --duration SECONDS\n"
               "  velmora-cli scope record|export|recover ... (velmora-cli scope --help)\n"
               "port options: [--baud 4800|9600|19200|38400|57600|115200] [--parity none|odd|even]\n"
               "              [--data-bits 8|7] [--stop-bits 1|2] [--echo on|off]\n"
               "              --echo on: the adapter echoes what is sent (2-wire RS-485); the echo is\n"
               "              stripped from each answer\n"
               "--stats (read, write, sequence, params, scope record): one line of line statistics at\n"
               "              the end\n"
               "DEV is a serial device, or a device server or gateway on the network:\n") +
           links +
           QStringLiteral(
               "Port options not given come from config/config.ini in the working folder: --workdir DIR if\n"
               "given, else the current folder if it holds config/config.ini, else $XDG_DATA_HOME/velmora\n"
               "(~/.local/share/velmora). velmora-cli --version prints the version.\n") +
           paramsUsage();
}

// Works in two stages: the loop judges each option by itself, and the switch after it judges what
// is missing or does not belong together. Options may therefore stand in any order after the
// command.
std::optional<CliOptions> parseCliOptions(const QStringList &args, const TStSwPr &defaults, QString *error) {
    CliOptions o;
    o.port = defaults;
    if (args.isEmpty()) {
        *error = QStringLiteral("no command given");
        return std::nullopt;
    }
    const QString &cmd = args[0];
    if (cmd == QLatin1String("read"))
        o.command = CliOptions::Command::Read;
    else if (cmd == QLatin1String("write"))
        o.command = CliOptions::Command::Write;
    else if (cmd == QLatin1String("sequence"))
        o.command = CliOptions::Command::Sequence;
    else {
        *error = QStringLiteral("unknown command '%1'").arg(cmd);
        return std::nullopt;
    }

    // The defaults in CliOptions look like values given by the user, so these flags record what
    // was really typed. For example, "write --count 1" is refused although 1 is also the default
    // count.
    bool haveAddr = false, haveValue = false, haveDuration = false, haveCount = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Values are consumed together with their option further down, so the -5 of "--value -5"
        // does not arrive here as a stray word. A second file name for sequence does, and is
        // refused.
        if (!a.startsWith(QLatin1String("--"))) {
            if (o.command == CliOptions::Command::Sequence && o.seqFile.isEmpty()) {
                o.seqFile = a;
                continue;
            }
            *error = QStringLiteral("unexpected argument '%1'").arg(a);
            return std::nullopt;
        }
        // Has to come before the test for a following value, or --stats as the last word would be
        // refused.
        if (a == kStatsFlag) {
            o.stats = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(a);
            return std::nullopt;
        }
        const QString v = args[++i];
        int n = 0;
        // On Bad, applyPortOption has already set `error`. A port option given twice is applied
        // twice, and the later value stands.
        if (const PortOption p = applyPortOption(a, v, o.port, error); p != PortOption::NotPort) {
            if (p == PortOption::Bad) return std::nullopt;
        } else if (a == QLatin1String("--id")) {
            if (!parseInt(v, &n) || n < 1 || n > 255) {
                *error = QStringLiteral("--id must be 1 to 255");
                return std::nullopt;
            }
            o.id = n;
        } else if (a == QLatin1String("--addr") || a == QLatin1String("--para")) {
            // One flag serves both spellings, so --addr with --para is refused just like --addr
            // given twice.
            if (haveAddr) {
                *error = QStringLiteral("give either --addr or --para, once");
                return std::nullopt;
            }
            haveAddr = true;
            // Only the kind of address is settled here. The text itself is kept as typed, with
            // neither its digits nor its range checked by this parser.
            o.paraMode = a == QLatin1String("--para");
            o.addr = v;
        } else if (a == QLatin1String("--count")) {
            if (!parseInt(v, &n) || n < 1 || n > 10) {
                *error = QStringLiteral("--count must be 1 to 10");
                return std::nullopt;
            }
            o.count = n;
            haveCount = true;
        } else if (a == QLatin1String("--value-hex") || a == QLatin1String("--value")) {
            if (haveValue) {
                *error = QStringLiteral("give either --value-hex or --value, once");
                return std::nullopt;
            }
            haveValue = true;
            (a == QLatin1String("--value") ? o.valueDec : o.valueHex) = v;
        } else if (a == QLatin1String("--duration")) {
            bool ok = false;
            o.durationSeconds = v.toDouble(&ok);
            // At least one millisecond, the resolution of the run's timer; nan and inf are refused.
            if (!ok || !std::isfinite(o.durationSeconds) || o.durationSeconds < 0.001) {
                *error = QStringLiteral("--duration must be a finite number of seconds, at least 0.001");
                return std::nullopt;
            }
            haveDuration = true;
        } else {
            *error = QStringLiteral("unknown option '%1'").arg(a);
            return std::nullopt;
        }
    }

    // Tested only after the loop, because --port may be the last option on the line.
    if (o.port.STRCOMPORT.isEmpty()) {
        *error = noPortText();
        return std::nullopt;
    }
    switch (o.command) {
        case CliOptions::Command::Read:
        case CliOptions::Command::Write:
            if (!haveAddr) {
                *error = QStringLiteral("give --addr HEX or --para NNNN");
                return std::nullopt;
            }
            if (o.command == CliOptions::Command::Write && haveCount) {
                *error = QStringLiteral("--count is for read; write sends one register");
                return std::nullopt;
            }
            if (o.command == CliOptions::Command::Write && !haveValue) {
                *error = QStringLiteral("give --value-hex HEX or --value DEC");
                return std::nullopt;
            }
            break;
        case CliOptions::Command::Sequence:
            if (o.seqFile.isEmpty() || !haveDuration) {
                *error = QStringLiteral("give FILE.seq and --duration SECONDS");
                return std::nullopt;
            }
            break;
    }
    return o;
}
