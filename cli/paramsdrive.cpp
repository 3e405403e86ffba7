/*
 * Runs the params commands that talk to a drive: read-all, which reads its parameters and saves
 * them as a file, and write, which sends the rows of a file. Both check their files before opening
 * the port, then let connectDrive identify the drive and runToEnd follow the transfer. DriveLink
 * reports by signals, so those two helpers each run a local event loop until a final signal
 * arrives and turn the outcome into an exit status. readDriveTable joins connecting and reading
 * for other callers too, and saveReadTable stores the result, with a second place to put it if the
 * first fails.
 */
#include "cli/paramsdrive.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>

#include "cli/clioptions.h"
#include "cli/exitcodes.h"
#include "cli/signalwatch.h"
#include "files/appdirs.h"
#include "files/safefile.h"
#include "link/settings.h"
#include "params/drivelink.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "params/paravalue.h"

namespace {

// `out`, `templatePath` and `fast` are filled only for read-all, `file` only for write; parse
// refuses the options of the other command.
struct DriveArgs {
    TStSwPr port;
    QString out;
    QString file;
    QString templatePath;  // --template; empty: the shipped template, else the built-in one
    bool fast = false;
    bool stats = false;  // --stats: the line statistics at the end
};

// The switch names each failure and has no default label, so a compiler can warn when a new one is
// added. The three that break out share kExitOther.
int exitFor(DriveLink::Failure f) {
    switch (f) {
        case DriveLink::Failure::None:
            return kExitPass;
        case DriveLink::Failure::NoAnswer:
            return kExitNoAnswer;
        case DriveLink::Failure::Corrupted:
            return kExitCrc;
        case DriveLink::Failure::Exception:
        case DriveLink::Failure::WrongAnswer:
            return kExitModbus;
        case DriveLink::Failure::PortLost:
            return kExitPortLost;
        case DriveLink::Failure::Refused:
            return kExitRefused;
        case DriveLink::Failure::Limit:
        case DriveLink::Failure::Cancelled:
        case DriveLink::Failure::Incomplete:
            break;
    }
    return kExitOther;
}

// The line that says the drive answered busy and when the request goes again.
QString busyLine(const QString &prNo, int pauseMs) {
    // An empty number means the drive was busy while being identified, before any parameter was
    // asked for.
    const QString what =
        prNo.isEmpty() ? QStringLiteral("identification") : QStringLiteral("Pr[%1]").arg(prNo);
    return QStringLiteral("%1: drive busy, asking again in %2 ms").arg(what).arg(pauseMs);
}

// Progress on standard error: one line redrawn in place on a terminal, plain lines otherwise.
class Progress {
  public:
    // Keeps a reference to the stream, which must outlive this object.
    Progress(QTextStream &err, bool terminal) : err_(err), terminal_(terminal) {}
    void show(int done, int total, const QString &prNo) {
        if (!terminal_) {
            err_ << "Pr[" << prNo << "] " << done << "/" << total << "\n";
            // The stream buffers its text, so without a flush the progress would show up late and
            // in lumps.
            err_.flush();
            return;
        }
        constexpr int kWidth = 30;
        // Integer division rounds down: 5 of 20 fills 5 * 30 / 20 = 7 of the 30 places. A total of
        // 0 shows a full bar and avoids dividing by zero.
        const int filled = total > 0 ? done * kWidth / total : kWidth;
        // The carriage return goes back to the start of the line, so the new text overwrites the
        // old. The two blanks at the end wipe up to two characters left over from a longer line.
        err_ << "\r[" << QString(filled, u'#') << QString(kWidth - filled, u' ') << "] Pr[" << prNo << "] "
             << done << "/" << total << "  ";
        err_.flush();
        open_ = true;
    }
    void busy(const QString &prNo, int pauseMs) {
        if (!terminal_) {
            err_ << busyLine(prNo, pauseMs) << "\n";
            err_.flush();
            return;
        }
        // The escape sequence clears the rest of the line, where the end of a longer bar would
        // otherwise stay visible.
        err_ << "\r" << busyLine(prNo, pauseMs) << "\x1b[K";
        err_.flush();
        open_ = true;
    }
    // Ends the redrawn line so that the next message starts on a line of its own. With plain
    // lines, or when called twice, it prints nothing.
    void end() {
        if (open_) err_ << "\n";
        open_ = false;
    }

  private:
    QTextStream &err_;
    bool terminal_;
    bool open_ = false;
};

// Connects and identifies; kExitPass with `link` connected, or the failure status after saying why.
int connectDrive(DriveLink &link, const TStSwPr &port, QTextStream &err) {
    // A port that cannot be opened is reported at once, and the event loop below is not started.
    const PortError e = link.connectDrive(port);
    if (!e.ok()) {
        err << "velmora-cli: " << e.message() << "\n";
        return kExitUsage;
    }
    // The signals are connected after the link has been started, so this relies on DriveLink
    // reporting from within the event loop. An outcome signalled earlier would be missed, and exec
    // would wait on.
    QEventLoop loop;
    int status = kExitPass;
    // `loop` is the context object of these connections, so they end with it on return. That
    // matters because the handlers capture locals of this function, and the link lives on into the
    // transfer, where runToEnd connects its own busyRetry handler.
    QObject::connect(&link, &DriveLink::identified, &loop, [&] { loop.quit(); });
    QObject::connect(&link, &DriveLink::busyRetry, &loop, [&](int, int pauseMs, const QString &) {
        err << "velmora-cli: " << busyLine({}, pauseMs) << "\n";
        err.flush();
    });
    QObject::connect(&link, &DriveLink::identifyFailed, &loop, [&](DriveLink::Failure f, const QString &m) {
        err << "velmora-cli: " << m << "\n";
        status = exitFor(f);
        loop.quit();
    });
    loop.exec();
    return status;
}

// Runs the started read or write to its end; Ctrl-C cancels it after the exchange in flight. A
// failure's message is followed by `leftBehind`, what the failure leaves as it was.
int runToEnd(DriveLink &link, Progress &progress, QTextStream &err, int *done,
             const QString &leftBehind = {}) {
    // The caller has already started the transfer. As in connectDrive, the handlers hang on this
    // local loop and must be in place before exec.
    QEventLoop loop;
    int status = kExitPass;
    SignalWatch watch;
    // Without a notifier there is no connection, and the transfer simply runs without this way to
    // cancel. Cancelling does not leave the loop by itself: that happens when the link emits
    // `finished`, whose Cancelled failure becomes kExitOther.
    if (watch.notifier())
        QObject::connect(watch.notifier(), &QSocketNotifier::activated, &link, [&] { link.cancel(); });
    QObject::connect(&link, &DriveLink::progress, &loop,
                     [&](int n, int total, const QString &prNo) { progress.show(n, total, prNo); });
    QObject::connect(&link, &DriveLink::busyRetry, &loop,
                     [&](int, int pauseMs, const QString &prNo) { progress.busy(prNo, pauseMs); });
    QObject::connect(&link, &DriveLink::finished, &loop, [&](DriveLink::Failure f, const QString &m, int n) {
        // Must come before the message, or on a terminal the error text would be appended to the
        // progress bar.
        progress.end();
        if (f != DriveLink::Failure::None)
            err << "velmora-cli: " << m << (leftBehind.isEmpty() ? QString() : u' ' + leftBehind) << "\n";
        status = exitFor(f);
        *done = n;
        loop.quit();
    });
    loop.exec();
    return status;
}

// `readAll` decides which words are known: --out, --template and --fast belong to read-all, the
// plain file name to write. Each error leaves the loop with its text in `error`, so message and
// usage are printed in one place and callers need only return a status.
std::optional<DriveArgs> parse(const QStringList &args, bool readAll, QTextStream &err) {
    DriveArgs a;
    a.port = cliSettings(appDirs().workFile(cfg::CONFIG_FILE), appDirs().workDir, args);
    QString error;
    for (int i = 0; i < args.size(); ++i) {
        const QString &o = args[i];
        if (o == QLatin1String("--fast") && readAll) {
            a.fast = true;
            continue;
        }
        if (o == kStatsFlag) {
            a.stats = true;
            continue;
        }
        if (!o.startsWith(QLatin1String("--"))) {
            // read-all takes its file through --out, so a plain word is an error there; write
            // takes exactly one.
            if (readAll || !a.file.isEmpty()) {
                error = QStringLiteral("unexpected argument '%1'").arg(o);
                break;
            }
            a.file = o;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = QStringLiteral("%1 needs a value").arg(o);
            break;
        }
        const QString v = args[++i];
        const PortOption p = applyParamsLinkOption(o, v, a.port, &error);
        // The reason is already in `error`, set by applyParamsLinkOption.
        if (p == PortOption::Bad) break;
        if (p == PortOption::Applied) continue;
        if (o == QLatin1String("--out") && readAll)
            a.out = v;
        else if (o == QLatin1String("--template") && readAll)
            a.templatePath = v;
        else {
            error = QStringLiteral("unknown option '%1'").arg(o);
            break;
        }
    }
    // Each of these checks runs only while `error` is empty, so the first problem found is the one
    // reported.
    if (error.isEmpty() && a.port.STRCOMPORT.isEmpty()) error = noPortText();
    if (error.isEmpty() && readAll && a.out.isEmpty()) error = QStringLiteral("give --out FILE.xml");
    if (error.isEmpty() && !readAll && a.file.isEmpty())
        error = QStringLiteral("give the parameter file to write");
    if (!error.isEmpty()) {
        err << "velmora-cli: " << error << "\nusage:\n" << paramsDriveUsage();
        return std::nullopt;
    }
    return a;
}

// The template read-all fills: `path`, or when empty the runtime template, else the built-in copy.
QString templateSource(const QString &path) {
    // Used both to load the template and to compare it with the output file, so the two always
    // mean the same path.
    return path.isEmpty() ? paraTemplatePath(appDirs().dataFile(kParaTemplatePath)) : path;
}

// The template's bytes, checked to be one the writer can fill.
std::optional<QByteArray> loadTemplate(const QString &path, QTextStream &err) {
    const QString source = templateSource(path);
    QString why;
    std::optional<QByteArray> bytes = readParaTemplate(source, &why);
    // A trial run with an empty table shows whether the template can be filled at all. Its result
    // is thrown away; the point is to find out before a long read and not after it.
    if (bytes && !buildParaFile(ParaTable{}, *bytes, &why)) {
        bytes.reset();
        why = source + QStringLiteral(": ") + why;
    }
    if (!bytes) err << "velmora-cli: " << why << "\n";
    return bytes;
}

int readAllCommand(const DriveArgs &a, QTextStream &out, QTextStream &err, bool terminal,
                   const DriveLinkTiming &timing) {
    // Everything the save needs is checked before the first request.
    const std::optional<QByteArray> tmpl = loadTemplate(a.templatePath, err);
    if (!tmpl) return kExitUsage;
    const QString outPath = paraFileName(a.out);
    // The template and the output must be different files, since saving would otherwise replace
    // the template with the filled copy.
    if (const FileResult apart =
            checkDistinctFiles({{QStringLiteral("the template"), templateSource(a.templatePath)}},
                               {{QStringLiteral("--out"), outPath}});
        !apart) {
        err << "velmora-cli: " << apart.message << "\n";
        return kExitUsage;
    }
    // The name as given too: a device or FIFO there is refused, not taken as a name to add ".xml" to.
    for (const QString &target : {a.out, outPath}) {
        if (const FileResult checked = checkOutputFile(target); !checked) {
            err << "velmora-cli: " << checked.message << " Nothing was read.\n";
            return kExitUsage;
        }
    }
    ParaTable table;
    const QString kept = QStringLiteral("The output file %1 was left as it was.").arg(outPath);
    LineStats::Counts lineStats;
    // The counts are filled in however the read ends, so --stats prints its line after a failed
    // read as well.
    const int s = readDriveTable(a.port, a.fast, &table, err, terminal, kept, timing, &lineStats);
    // Only a complete read is saved. After any failure the output file is not touched, which is
    // what the text in `kept` promises.
    const int saved = s == kExitPass ? saveReadTable(table, *tmpl, a.out, QDir::tempPath(), out, err) : s;
    if (a.stats) out << lineStatsLine(lineStats) << "\n";
    return saved;
}

int writeCommand(const DriveArgs &a, QTextStream &out, QTextStream &err, bool terminal,
                 const DriveLinkTiming &timing) {
    ParaFileRead file = readParaFile(a.file);
    if (file.status != ParaFileRead::Status::Ok) {
        err << "velmora-cli: " << file.error << "\n";
        return kExitUsage;
    }
    // The file's own limits are checked before the port is even opened.
    if (const std::vector<WriteProblem> p = writeProblems(file.table); !p.empty()) {
        err << "velmora-cli: " << a.file << ": " << writeRefusalText(p) << "\n";
        return kExitRefused;
    }
    DriveLink link(timing);
    // Prints on each return from here on, including a failed connection or a refusal, and after
    // the "wrote" line. It must be declared after `link`, so that it runs while the link still
    // exists.
    const auto printStats = qScopeGuard([&] {
        if (a.stats) out << lineStatsLine(link.lineStats()) << "\n";
    });
    if (const int s = connectDrive(link, a.port, err); s != kExitPass) return s;
    // The drive's identity is known only once connectDrive has succeeded, so this is the earliest
    // point at which the file can be matched with it.
    if (const QString m = link.identity().mismatch(file.table, a.file); !m.isEmpty()) {
        err << "velmora-cli: " << m << " Nothing was written.\n";
        return kExitMismatch;
    }
    const int total = DriveLink::writeCount(file.table);
    Progress progress(err, terminal);
    int done = 0;
    if (!link.writeTable(file.table)) {
        err << "velmora-cli: " << link.writeRefusal(file.table, a.file) << "\n";
        return kExitRefused;
    }
    const int s = runToEnd(link, progress, err, &done);
    // A reference into the link, valid only as long as `link` lives.
    const DriveLink::WriteReport &r = link.writeReport();
    // Printed after a failed or cancelled transfer too, so the user learns how far it got. With 3
    // written, a total of 5, nothing uncertain and 2 not sent it reads "wrote 3 of 5 parameters, 2
    // not sent".
    out << "wrote " << r.written << " of " << total << " parameters";
    if (!r.uncertain.isEmpty()) out << ", " << r.uncertain << " may have been written";
    if (r.notSent > 0) out << ", " << r.notSent << " not sent";
    out << "\n";
    return s;
}

}  // namespace

// `*table` is assigned only when the link emits readDone, so it should be used only if the result
// is kExitPass. `lineStats` may be null when the caller does not want the counts.
int readDriveTable(const TStSwPr &port, bool fast, ParaTable *table, QTextStream &err, bool terminal,
                   const QString &leftBehind, const DriveLinkTiming &timing, LineStats::Counts *lineStats) {
    DriveLink link(timing);
    // The line's counts as the read ends, however it ends.
    const auto keepStats = qScopeGuard([&] {
        // The guard is declared after the link and so runs before the link is destroyed, on the
        // early return for a failed connection as well.
        if (lineStats) *lineStats = link.lineStats();
    });
    link.setFast(fast);
    if (const int s = connectDrive(link, port, err); s != kExitPass) return s;
    // The handler writes through the caller's pointer. The link is local, so the connection cannot
    // outlast this call.
    QObject::connect(&link, &DriveLink::readDone, &link, [&](const ParaTable &t) { *table = t; });
    Progress progress(err, terminal);
    int done = 0;
    link.readAll();
    return runToEnd(link, progress, err, &done, leftBehind);
}

// Returns kExitPass only when the chosen file was written. A copy that reached `rescueDir` still
// gives kExitSave, so a script does not go on to use a file that is not there.
int saveReadTable(const ParaTable &table, const QByteArray &templateBytes, const QString &chosen,
                  const QString &rescueDir, QTextStream &out, QTextStream &err) {
    QString why;
    std::optional<QByteArray> bytes = buildParaFile(table, templateBytes, &why);
    const QString path = paraFileName(chosen);
    // Starts out as the failure of a table that could not be built, and is replaced by the real
    // outcome once there are bytes to write.
    FileResult saved = FileResult::failure(FileError::WriteFailed, path + QStringLiteral(": ") + why);
    if (bytes) saved = writeFileSafely(path, *bytes);
    if (saved) {
        out << "read " << table.rowCount() << " parameters into " << path << "\n";
        return kExitPass;
    }
    err << "velmora-cli: " << saved.message << "\n";
    // The read must not be lost: the same file in the temporary folder, with the built-in template
    // where the chosen one did not take the table.
    QString ignored;
    // If the bytes exist, only the writing failed, and the same bytes are tried in the other
    // folder. Only a failed build goes back to the built-in template.
    if (!bytes) {
        if (const std::optional<QByteArray> builtIn = readParaTemplate(kBuiltInParaTemplate, &ignored))
            bytes = buildParaFile(table, *builtIn, &ignored);
    }
    // The name is the chosen one without its last suffix, then the local time down to the
    // millisecond: a.b.xml becomes "a.b-", the time and ".xml". The time keeps one rescued read
    // from landing on an earlier one.
    const QString rescue = QDir(rescueDir).filePath(
        QStringLiteral("%1-%2.xml")
            .arg(QFileInfo(path).completeBaseName(),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    // `ignored` carries the reason when even the built-in template gave no bytes.
    const FileResult kept =
        bytes ? writeFileSafely(rescue, *bytes) : FileResult::failure(FileError::WriteFailed, ignored);
    if (kept)
        err << "velmora-cli: the " << table.rowCount() << " parameters read were saved to " << rescue
            << " instead\n";
    else
        err << "velmora-cli: " << kept.message << "\nvelmora-cli: the parameters read could not be saved\n";
    return kExitSave;
}

QString paramsDriveUsage() {
    return QStringLiteral(
        "  velmora-cli params read-all --port DEV [port options] --out FILE.xml [--fast]\n"
        "                              [--template template/template.xml]\n"
        "  velmora-cli params write --port DEV [port options] FILE.xml   (the file's ticked writable rows)\n"
        "    --id N: the drive's station, 1 to 247, or 255 for whichever drive is connected (default:\n"
        "    ParaStation of config.ini, else 255); compare --port takes it too\n"
        "    --stats: one line of line statistics at the end\n"
        "    exit 0 done, 2 bad arguments, bad file or port, 3 no answer, 4 corrupted answers,\n"
        "    5 refused by the drive or answers that do not fit the request, 6 no whole answer or other\n"
        "    failure, 7 port lost, 9 a value outside its range (nothing sent), 10 the file is for another\n"
        "    drive type, model or group layout, 11 the output file could not be saved (the message says\n"
        "    where the parameters went)\n");
}

int runParamsDriveCli(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal,
                      const DriveLinkTiming &timing) {
    // Any first word other than read-all is treated as write, so the caller must pass only these
    // two, as runParamsCli does.
    const bool readAll = args.value(0) == QLatin1String("read-all");
    const std::optional<DriveArgs> a = parse(args.mid(1), readAll, err);
    if (!a) return kExitUsage;
    return readAll ? readAllCommand(*a, out, err, errIsTerminal, timing)
                   : writeCommand(*a, out, err, errIsTerminal, timing);
}
