#include "cli/scopecli.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/clioptions.h"
#include "cli/exitcodes.h"
#include "cli/signalwatch.h"
#include "cli/singlecommand.h"
#include "core/linktransport.h"
#include "core/safefile.h"
#include "core/tfmpublic.h"
#include "scope/acquisition.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recorder.h"

namespace {

// Options of the form --name VALUE and plain words, in order.
struct Words {
    QStringList plain;
    QList<std::pair<QString, QString>> options;
};

std::optional<Words> split(const QStringList &args, QString *error) {
    Words w;
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1String("--"))) {
            w.plain << args[i];
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(args[i]);
            return std::nullopt;
        }
        w.options.append({args[i], args[i + 1]});
        ++i;
    }
    return w;
}

int usageError(QTextStream &err, const QString &error) {
    err << "velmora-cli: " << error << "\n" << scopeCliUsage();
    err.flush();
    return kExitUsage;
}

// Says why the command failed; `code` from the exit-code table (a file that cannot be read is a
// usage error, an output that cannot be saved kExitSave).
int fail(QTextStream &err, const QString &error, int code = kExitOther) {
    err << "velmora-cli: " << error << "\n";
    err.flush();
    return code;
}

// Refuses an output that could not be saved (a folder, device or FIFO there, or no such folder)
// before a run is started for it.
bool outputRefused(QTextStream &err, const QString &path) {
    const FileResult r = checkOutputFile(path);
    if (!r) fail(err, r.message, kExitUsage);
    return !r;
}

// Prints where a recording longer than one data file went.
void reportParts(QTextStream &err, const DatRecording &rec, const QStringList &written) {
    if (written.size() > 1) err << "velmora-cli: " << partsSavedMessage(rec, written) << "\n";
}

int runExport(const Words &w, QTextStream &out, QTextStream &err) {
    QString csv;
    for (const auto &[name, value] : w.options) {
        if (name != QLatin1String("--csv"))
            return usageError(err, QStringLiteral("unknown option '%1'").arg(name));
        csv = value;
    }
    if (w.plain.isEmpty() || csv.isEmpty())
        return usageError(err,
                          QStringLiteral("give FILE.dat (or the parts of one recording) and --csv OUT.csv"));
    // The parts of one recording, in order: named one by one, or found from the first part.
    const QStringList files = w.plain.size() == 1 ? datPartFiles(w.plain[0]) : w.plain;
    QString error;
    const auto rec = loadDatParts(files, &error);
    if (!rec) return fail(err, error, kExitUsage);
    // Raw-scaled values, as a loaded file is drawn: the file holds no gain.
    if (!saveCsv(csv, *rec, &error)) return fail(err, error, kExitSave);
    size_t rows = rec->status.size();
    for (const auto &c : rec->ch) rows = std::max(rows, c.size());
    out << "exported " << rows << " samples at " << rec->interval << " ms to " << csv << "\n";
    out.flush();
    return kExitPass;
}

int runRecover(const Words &w, QTextStream &out, QTextStream &err) {
    QString dir = ScopeRecorder::defaultDir(), csv;
    for (const auto &[name, value] : w.options) {
        if (name == QLatin1String("--dir"))
            dir = value;
        else if (name == QLatin1String("--csv"))
            csv = value;
        else
            return usageError(err, QStringLiteral("unknown option '%1'").arg(name));
    }
    if (w.plain.size() != 1) return usageError(err, QStringLiteral("give OUT.dat"));
    QString error;
    qint64 recorded = 0;
    const auto rec = ScopeRecorder::recover(dir, &error, &recorded);
    if (!rec) return fail(err, error, kExitUsage);
    QStringList written;
    if (!saveDatParts(w.plain[0], *rec, &error, &written)) return fail(err, error, kExitSave);
    if (recorded > ScopeRecorder::kRecoverMaxSamples)
        err << "velmora-cli: " << ScopeRecorder::olderSamplesLeftOutMessage(recorded) << "\n";
    reportParts(err, *rec, written);
    if (!csv.isEmpty() && !saveCsv(csv, *rec, &error)) return fail(err, error, kExitSave);
    ScopeRecorder::markRecovered(dir, nullptr);
    size_t saved = rec->status.size();
    for (const auto &c : rec->ch) saved = std::max(saved, c.size());
    out << "recovered " << saved << " samples at " << rec->interval << " ms to "
        << written.join(QStringLiteral(", ")) << "\n";
    out.flush();
    return kExitPass;
}

// Ctrl-C (and SIGTERM, SIGHUP) ends the wait it is watching instead of the process.
class InterruptWatch {
  public:
    // Quits `loop` once a stop signal has arrived.
    void watch(QEventLoop &loop) {
        if (QSocketNotifier *n = signals_.notifier()) {
            QObject::connect(n, &QSocketNotifier::activated, &loop, [this, &loop] {
                interrupted_ = true;
                loop.quit();
            });
        }
    }
    bool interrupted() const { return interrupted_; }

  private:
    SignalWatch signals_;
    bool interrupted_ = false;
};

// "10ms|20ms|50ms|100ms|1s|10s"
QString intervalChoices() {
    QStringList items;
    for (const QString &item : kIntervalItems) items << item;
    return items.join(QLatin1Char('|'));
}

// Connect and initialise have no limit of their own in the window; the command line gives up.
constexpr int kConnectLimitMs = 10000;

struct RecordOptions {
    TStSwPr port;
    TChSet cs;
    UWORD interval = 100;
    double seconds = 0;
    QString out, csv, dir = ScopeRecorder::defaultDir();
};

std::optional<RecordOptions> parseRecord(const Words &w, const TStSwPr &defaults, QString *error) {
    RecordOptions o;
    o.port = defaults;
    bool haveVars = false, haveInterval = false, haveDuration = false;
    if (!w.plain.isEmpty()) {
        *error = QStringLiteral("unexpected argument '%1'").arg(w.plain[0]);
        return std::nullopt;
    }
    for (const auto &[name, value] : w.options) {
        if (const PortOption p = applyPortOption(name, value, o.port, error); p != PortOption::NotPort) {
            if (p == PortOption::Bad) return std::nullopt;
            continue;
        }
        if (name == QLatin1String("--vars")) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() > kScopeChannels) {
                *error = QStringLiteral("--vars takes up to 8 indexes");
                return std::nullopt;
            }
            for (int k = 0; k < kScopeChannels; ++k) o.cs.setIndex(k, UBYTE(k));
            for (int k = 0; k < parts.size(); ++k) {
                bool ok = false;
                const int idx = parts[k].trimmed().toInt(&ok);
                if (!ok || idx < 0 || idx >= reg::MONITOR_COUNT) {
                    *error = QStringLiteral("--vars: '%1' is not a monitor variable 0..63").arg(parts[k]);
                    return std::nullopt;
                }
                o.cs.BLCHENARY[size_t(k)] = true;
                o.cs.setIndex(k, UBYTE(idx));
            }
            haveVars = true;
        } else if (name == QLatin1String("--interval")) {
            const std::optional<UWORD> ms = intervalOfText(value);
            if (!ms) {
                *error = QStringLiteral("--interval must be one of %1").arg(intervalChoices());
                return std::nullopt;
            }
            // Whether the line allows it is checked with the final port settings, below.
            o.interval = *ms;
            haveInterval = true;
        } else if (name == QLatin1String("--duration")) {
            bool ok = false;
            o.seconds = value.toDouble(&ok);
            if (!ok || !(o.seconds > 0)) {
                *error = QStringLiteral("--duration must be a positive number of seconds");
                return std::nullopt;
            }
            haveDuration = true;
        } else if (name == QLatin1String("--out")) {
            o.out = value;
        } else if (name == QLatin1String("--csv")) {
            o.csv = value;
        } else if (name == QLatin1String("--record-dir")) {
            o.dir = value;
        } else {
            *error = QStringLiteral("unknown option '%1'").arg(name);
            return std::nullopt;
        }
    }
    if (o.port.STRCOMPORT.isEmpty())
        *error = QStringLiteral("no port: give --port DEV");
    else if (!haveVars)
        *error = QStringLiteral("give --vars I,J,...");
    else if (!haveInterval)
        *error = QStringLiteral("give --interval %1").arg(intervalChoices());
    else if (!haveDuration)
        *error = QStringLiteral("give --duration SECONDS");
    else if (o.out.isEmpty())
        *error = QStringLiteral("give --out FILE.dat");
    else if (const QString why =
                 intervalRefusal(o.interval, lineFrameOf(o.port), exchangeTimeOf(lineFrameOf(o.port)));
             !why.isEmpty())
        *error = why;
    else
        return o;
    return std::nullopt;
}

// Runs `loop` until one of the connected signals quits it, `limitMs` passes or Ctrl-C.
void waitFor(QEventLoop &loop, InterruptWatch &sigint, int limitMs) {
    sigint.watch(loop);
    QTimer::singleShot(limitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int runRecord(const Words &w, const TStSwPr &defaults, QTextStream &out, QTextStream &err) {
    QString error;
    const auto o = parseRecord(w, defaults, &error);
    if (!o) return usageError(err, error);
    if (outputRefused(err, o->out) || (!o->csv.isEmpty() && outputRefused(err, o->csv))) return kExitUsage;

    InterruptWatch sigint;
    Globals g;
    g.StSwPr = o->port;
    TfmPublic pub(g);
    // Connected before the acquisition's own handler, so that the loss is known when a wait ends on it.
    bool portLost = false;
    QObject::connect(&pub.link(), &LinkChannel::portLost, &pub, [&portLost] { portLost = true; });
    ScopeAcquisition acq(g, pub, o->dir);
    if (const PortError e = acq.FormActivate(); !e.ok()) return fail(err, e.message(), kExitUsage);

    bool connected = false;
    QString refusal, lostWhileConnecting;
    {
        QEventLoop loop;
        QObject::connect(&acq, &ScopeAcquisition::connected, &loop, [&] {
            connected = true;
            loop.quit();
        });
        QObject::connect(&acq, &ScopeAcquisition::connectRefused, &loop, [&](const QString &why) {
            refusal = why;
            loop.quit();
        });
        QObject::connect(&acq, &ScopeAcquisition::connectFailed, &loop, [&](const QString &why) {
            lostWhileConnecting = why;
            loop.quit();
        });
        if (acq.btnConnClick() == ScopeAcquisition::ConnectStart::PortError)
            return fail(err, acq.portError().message(), kExitUsage);
        waitFor(loop, sigint, kConnectLimitMs);
    }
    if (!refusal.isEmpty()) return fail(err, refusal);
    if (!lostWhileConnecting.isEmpty()) {
        acq.FormHide();
        return fail(err, lostWhileConnecting, kExitPortLost);
    }
    if (!connected) {
        acq.FormHide();
        if (sigint.interrupted()) return fail(err, QStringLiteral("interrupted while connecting"));
        err << "velmora-cli: the drive does not answer at station 1 on " << describeLink(o->port) << "\n";
        err.flush();
        return kExitNoAnswer;
    }

    const ScopeAcquisition::RunOutcome run = acq.btnRunClick(o->cs, o->interval);
    if (run.result != ScopeAcquisition::RunStart::Started) return fail(err, run.message);
    QString failure;
    bool runPhase = false;
    {
        QEventLoop loop;
        QObject::connect(&acq, &ScopeAcquisition::runPhaseStarted, &loop, [&] {
            runPhase = true;
            loop.quit();
        });
        QObject::connect(&acq, &ScopeAcquisition::runFailed, &loop, [&](const QString &why) {
            failure = why;  // the port went while the map was written
            loop.quit();
        });
        waitFor(loop, sigint, kConnectLimitMs);
    }
    if (runPhase && failure.isEmpty() && !sigint.interrupted()) {
        QEventLoop loop;
        QObject::connect(&acq, &ScopeAcquisition::runFailed, &loop, [&](const QString &why) {
            failure = why;
            loop.quit();
        });
        const double ms = std::min(o->seconds * 1000.0, double(std::numeric_limits<int>::max()));
        waitFor(loop, sigint, int(ms));
    }
    const FileResult recording = acq.btnStopClick();
    acq.FormHide();
    if (!runPhase && !failure.isEmpty()) return fail(err, failure, portLost ? kExitPortLost : kExitOther);
    if (!runPhase && !sigint.interrupted())
        return fail(err, QStringLiteral("the drive did not take the monitor map"));

    // A stop by Ctrl-C or by a lost port still saves what was recorded.
    const DatRecording rec = acq.store().recording();
    if (!failure.isEmpty()) err << "velmora-cli: " << failure << "\n";
    // The run went on without them: the samples below come from memory.
    if (!recording) err << "velmora-cli: " << recording.message << " The recording files are incomplete.\n";
    if (rec.status.empty())
        return fail(err,
                    QStringLiteral("the run ended before the drive's first answer: no sample was recorded "
                                   "and %1 was not written.")
                        .arg(o->out),
                    portLost ? kExitPortLost : kExitNoAnswer);
    QStringList written;
    if (!saveDatParts(o->out, rec, &error, &written)) return fail(err, error, kExitSave);
    reportParts(err, rec, written);
    if (!o->csv.isEmpty() && !saveCsv(o->csv, rec, &error, acq.store().csvGains()))
        return fail(err, error, kExitSave);
    err.flush();
    out << "samples=" << rec.status.size() << " failed=" << acq.failedSamples()
        << " skipped=" << acq.skippedSamples() << " interval_ms=" << o->interval
        << " file=" << written.join(QLatin1Char(',')) << "\n";
    out.flush();
    if (!failure.isEmpty()) return portLost ? kExitPortLost : kExitOther;
    return recording ? kExitPass : kExitSave;
}

}  // namespace

QString scopeCliUsage() {
    return QStringLiteral(
        "  velmora-cli scope record --port DEV [port options] --vars I,J,... (up to 8 of 0..63)\n"
        "                    --interval 10ms|20ms|50ms|100ms|1s|10s --duration SECONDS --out FILE.dat [--csv "
        "FILE.csv]\n"
        "                    [--record-dir dat/temp]\n"
        "  velmora-cli scope export FILE.dat [PART2.dat ...] --csv OUT.csv\n"
        "  velmora-cli scope recover OUT.dat [--dir dat/temp] [--csv OUT.csv]\n");
}

int runScopeCli(const QStringList &args, const TStSwPr &defaults, QTextStream &out, QTextStream &err) {
    if (args.isEmpty()) return usageError(err, QStringLiteral("scope needs record, export or recover"));
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        out << "usage:\n" << scopeCliUsage();
        out.flush();
        return kExitPass;
    }
    QString error;
    const auto w = split(args.mid(1), &error);
    if (!w) return usageError(err, error);
    if (args[0] == QLatin1String("export")) return runExport(*w, out, err);
    if (args[0] == QLatin1String("recover")) return runRecover(*w, out, err);
    if (args[0] == QLatin1String("record")) return runRecord(*w, defaults, out, err);
    return usageError(err, QStringLiteral("unknown scope command '%1'").arg(args[0]));
}
