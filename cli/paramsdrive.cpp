#include "cli/paramsdrive.h"

#include <QDir>
#include <QEventLoop>

#include "cli/clioptions.h"
#include "cli/exitcodes.h"
#include "cli/signalwatch.h"
#include "core/settings.h"
#include "params/drivelink.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"

namespace {

struct DriveArgs {
    TStSwPr port;
    QString out;
    QString file;
    QString templatePath = kParaTemplatePath;
    bool fast = false;
};

int exitFor(DriveLink::Failure f) {
    switch (f) {
        case DriveLink::Failure::None:
            return kExitPass;
        case DriveLink::Failure::NoAnswer:
            return kExitNoAnswer;
        case DriveLink::Failure::Corrupted:
            return kExitCrc;
        case DriveLink::Failure::Exception:
            return kExitModbus;
        case DriveLink::Failure::PortLost:
            return kExitPortLost;
        case DriveLink::Failure::Limit:
        case DriveLink::Failure::Refused:
        case DriveLink::Failure::Cancelled:
            break;
    }
    return kExitOther;
}

// Progress on standard error: one line redrawn in place on a terminal, plain lines otherwise.
class Progress {
  public:
    Progress(QTextStream &err, bool terminal) : err_(err), terminal_(terminal) {}
    void show(int done, int total, const QString &prNo) {
        if (!terminal_) {
            err_ << "Pr[" << prNo << "] " << done << "/" << total << "\n";
            err_.flush();
            return;
        }
        constexpr int kWidth = 30;
        const int filled = total > 0 ? done * kWidth / total : kWidth;
        err_ << "\r[" << QString(filled, u'#') << QString(kWidth - filled, u' ') << "] Pr[" << prNo << "] "
             << done << "/" << total << "  ";
        err_.flush();
        open_ = true;
    }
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
    const PortError e = link.connectDrive(port);
    if (!e.ok()) {
        err << "velmora-cli: " << e.message() << "\n";
        return kExitUsage;
    }
    QEventLoop loop;
    int status = kExitPass;
    QObject::connect(&link, &DriveLink::identified, &loop, [&] { loop.quit(); });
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
    QEventLoop loop;
    int status = kExitPass;
    SignalWatch watch;
    if (watch.notifier())
        QObject::connect(watch.notifier(), &QSocketNotifier::activated, &link, [&] { link.cancel(); });
    QObject::connect(&link, &DriveLink::progress, &loop,
                     [&](int n, int total, const QString &prNo) { progress.show(n, total, prNo); });
    QObject::connect(&link, &DriveLink::finished, &loop, [&](DriveLink::Failure f, const QString &m, int n) {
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

std::optional<DriveArgs> parse(const QStringList &args, bool readAll, QTextStream &err) {
    DriveArgs a;
    a.port = loadSettings(cfg::CONFIG_FILE, QDir::currentPath());
    QString error;
    for (int i = 0; i < args.size(); ++i) {
        const QString &o = args[i];
        if (o == QLatin1String("--fast") && readAll) {
            a.fast = true;
            continue;
        }
        if (!o.startsWith(QLatin1String("--"))) {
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
        const PortOption p = applyPortOption(o, v, a.port, &error);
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
    if (error.isEmpty() && a.port.STRCOMPORT.isEmpty()) error = QStringLiteral("no port: give --port DEV");
    if (error.isEmpty() && readAll && a.out.isEmpty()) error = QStringLiteral("give --out FILE.xml");
    if (error.isEmpty() && !readAll && a.file.isEmpty())
        error = QStringLiteral("give the parameter file to write");
    if (!error.isEmpty()) {
        err << "velmora-cli: " << error << "\nusage:\n" << paramsDriveUsage();
        return std::nullopt;
    }
    return a;
}

int readAllCommand(const DriveArgs &a, QTextStream &out, QTextStream &err, bool terminal) {
    // What the save at the end needs is checked before the drive is read, not after.
    const QString outPath = paraFileName(a.out);
    const FileData tmpl = readParaTemplate(a.templatePath);
    const FileResult target = checkOutputFile(outPath);
    if (!tmpl.result || !target) {
        err << "velmora-cli: " << (!tmpl.result ? tmpl.result.message : target.message) << "\n";
        return kExitUsage;
    }
    DriveLink link;
    link.setFast(a.fast);
    if (const int s = connectDrive(link, a.port, err); s != kExitPass) return s;
    std::optional<ParaTable> table;
    QObject::connect(&link, &DriveLink::readDone, &link, [&](const ParaTable &t) { table = t; });
    Progress progress(err, terminal);
    int done = 0;
    link.readAll();
    const QString kept = QStringLiteral("The output file %1 was left as it was.").arg(outPath);
    if (const int s = runToEnd(link, progress, err, &done, kept); s != kExitPass) return s;
    const ParaFileSave saved = saveParaFile(*table, a.out, a.templatePath);
    if (!saved.ok) {
        err << "velmora-cli: " << saved.error << "\n";
        return kExitSave;
    }
    out << "read " << done << " parameters into " << saved.path << "\n";
    return kExitPass;
}

int writeCommand(const DriveArgs &a, QTextStream &out, QTextStream &err, bool terminal) {
    ParaFileRead file = readParaFile(a.file);
    if (file.status != ParaFileRead::Status::Ok) {
        err << "velmora-cli: " << file.error << "\n";
        return kExitUsage;
    }
    DriveLink link;
    if (const int s = connectDrive(link, a.port, err); s != kExitPass) return s;
    // Register addresses come from the walk over the group counts: a file of another layout would
    // write its values to the wrong parameters.
    const DriveIdentity &id = link.identity();
    if (file.table.GpsNum != id.GpsNum || file.table.FuncNum != id.FuncNum) {
        err << "velmora-cli: " << a.file
            << " does not have the connected drive's parameter groups; nothing was written\n";
        return kExitOther;
    }
    const int total = DriveLink::writeCount(file.table);
    Progress progress(err, terminal);
    int done = 0;
    link.writeTable(file.table);
    const int s = runToEnd(link, progress, err, &done);
    out << "wrote " << done << " of " << total << " parameters\n";
    return s;
}

}  // namespace

QString paramsDriveUsage() {
    return QStringLiteral(
        "  velmora-cli params read-all --port DEV [port options] --out FILE.xml [--fast]\n"
        "                              [--template template/template.xml]\n"
        "  velmora-cli params write --port DEV [port options] FILE.xml   (the file's ticked writable rows)\n"
        "    exit 0 done, 2 bad arguments, bad file or port, 3 no answer, 4 corrupted answers,\n"
        "    5 refused by the drive, 6 other failure, 7 port lost\n");
}

int runParamsDriveCli(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal) {
    const bool readAll = args.value(0) == QLatin1String("read-all");
    const std::optional<DriveArgs> a = parse(args.mid(1), readAll, err);
    if (!a) return kExitUsage;
    return readAll ? readAllCommand(*a, out, err, errIsTerminal) : writeCommand(*a, out, err, errIsTerminal);
}
