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
#include "files/safefile.h"
#include "link/linestats.h"
#include "link/linktransport.h"
#include "link/tfmpublic.h"
#include "scope/acquisition.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recorder.h"

namespace {

// Options of the form --name VALUE and plain words, in order.
struct Words {
    QStringList plain;
    QList<std::pair<QString, QString>> options;
    bool stats = false;  // the flag --stats, which takes no value
};

std::optional<Words> split(const QStringList &args, QString *error) {
    Words w;
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1String("--"))) {
            w.plain << args[i];
            continue;
        }
        if (args[i] == kStatsFlag) {
            w.stats = true;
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

// Refuses, with the reason, an output that is one of the command's inputs or another of its outputs.
bool sharedFileRefused(QTextStream &err, const QList<NamedFile> &inputs, const QList<NamedFile> &outputs) {
    const FileResult r = checkDistinctFiles(inputs, outputs);
    if (!r) fail(err, r.message, kExitUsage);
    return !r;
}

QList<NamedFile> named(const QString &role, const QStringList &paths) {
    QList<NamedFile> files;
    for (const QString &p : paths) files.append({role, p});
    return files;
}

// The command that saves what the recording folder `dir` holds.
QString recoverCommand(const QString &dir) {
    return QStringLiteral("velmora-cli scope recover OUT.dat --dir %1").arg(dir);
}

QString recoverHint(const QString &dir) {
    return QStringLiteral("%1 saves them; a run can then start.").arg(recoverCommand(dir));
}

// Prints where a recording of `samples` samples went when it was longer than one data file.
void reportParts(QTextStream &err, qint64 samples, const QStringList &written) {
    if (written.size() > 1) err << "velmora-cli: " << partsSavedMessage(samples, written) << "\n";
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
    if (sharedFileRefused(err, named(QStringLiteral("the input"), files), {{QStringLiteral("--csv"), csv}}))
        return kExitUsage;
    QString error;
    // Read a part at a time, however many parts there are.
    const auto source = openDatParts(files, &error);
    if (!source) return fail(err, error, kExitUsage);
    // Raw-scaled values, as a loaded file is drawn: the file holds no gain.
    if (!saveCsv(csv, *source, &error)) return fail(err, error, kExitSave);
    out << "exported " << source->samples() << " samples at " << source->interval << " ms to " << csv << "\n";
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
    // Read a part at a time, however long the recording.
    const auto source = ScopeRecorder::recoverSource(dir, &error, &recorded);
    if (!source) return fail(err, error, kExitUsage);
    QList<NamedFile> outputs =
        named(QStringLiteral("the output"), datPartNames(w.plain[0], datPartCount(source->samples())));
    if (!csv.isEmpty()) outputs.append({QStringLiteral("--csv"), csv});
    if (sharedFileRefused(err, named(QStringLiteral("the recording file"), ScopeRecorder::folderFiles(dir)),
                          outputs))
        return kExitUsage;
    QStringList written;
    if (!saveDatParts(w.plain[0], *source, &error, &written)) return fail(err, error, kExitSave);
    if (recorded > ScopeRecorder::kRecoverMaxSamples)
        err << "velmora-cli: " << ScopeRecorder::olderSamplesLeftOutMessage(recorded) << "\n";
    reportParts(err, source->samples(), written);
    if (!csv.isEmpty() && !saveCsv(csv, *source, &error)) return fail(err, error, kExitSave);
    ScopeRecorder::markRecovered(dir, nullptr);
    out << "recovered " << source->samples() << " samples at " << source->interval << " ms to "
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

struct RecordOptions {
    TStSwPr port;
    TChSet cs;
    UWORD interval = 100;
    double seconds = 0;
    QString out, csv, dir = ScopeRecorder::defaultDir();
};

// Why the serial line of `port` cannot carry `intervalMs` whatever the drive, before anything is
// opened; the drive's answer time and the adapter count once Connect has measured them
// (ScopeAcquisition::btnRunClick). A network link's serial settings do not apply: its round trips
// decide, measured at Connect.
QString lineRefusal(UWORD intervalMs, const TStSwPr &port) {
    if (!transportOf(port).lineSilences) return {};
    LinkPace pace;
    pace.line = lineFrameOf(port);
    return intervalRefusal(intervalMs, pace);
}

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
    else if (const QString why = lineRefusal(o.interval, o.port); !why.isEmpty())
        *error = why;
    else
        return o;
    return std::nullopt;
}

// Runs `loop` until one of the connected signals quits it, `limit` passes or Ctrl-C.
void waitFor(QEventLoop &loop, InterruptWatch &sigint, std::chrono::milliseconds limit) {
    sigint.watch(loop);
    QTimer::singleShot(limit, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Connect and initialise have no limit of their own in the window; the command line gives up after
// the connect limit, for each.
int runRecord(const Words &w, const TStSwPr &defaults, QTextStream &out, QTextStream &err,
              const ScopeTiming &timing) {
    QString error;
    const auto o = parseRecord(w, defaults, &error);
    if (!o) return usageError(err, error);
    // The recording files are outputs of the run too.
    QList<NamedFile> outputs{{QStringLiteral("--out"), o->out}};
    if (!o->csv.isEmpty()) outputs.append({QStringLiteral("--csv"), o->csv});
    outputs += named(QStringLiteral("the recording file"), ScopeRecorder::folderFiles(o->dir));
    if (sharedFileRefused(err, {}, outputs)) return kExitUsage;
    if (outputRefused(err, o->out) || (!o->csv.isEmpty() && outputRefused(err, o->csv))) return kExitUsage;
    // A run cut short (a crash) whose samples were never saved is not recorded over.
    if (const qint64 held = ScopeRecorder::unsavedSamples(o->dir); held > 0)
        return fail(err,
                    ScopeRecorder::unsavedRunMessage(o->dir, held) + QLatin1Char(' ') + recoverHint(o->dir),
                    kExitUsage);

    InterruptWatch sigint;
    Globals g;
    g.StSwPr = o->port;
    TfmPublic pub(g);
    // Connected before the acquisition's own handler, so that the loss is known when a wait ends on it.
    bool portLost = false;
    QObject::connect(&pub.link(), &LinkChannel::portLost, &pub, [&portLost] { portLost = true; });
    ScopeAcquisition acq(g, pub, o->dir, timing);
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
        waitFor(loop, sigint, timing.connectLimit);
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
    // The recording folder cannot take the run: an output folder that cannot take its files.
    if (run.result == ScopeAcquisition::RunStart::UnsavedRun)
        return fail(err, run.message + QLatin1Char(' ') + recoverHint(o->dir), kExitUsage);
    if (run.result == ScopeAcquisition::RunStart::FilesFailed) return fail(err, run.message, kExitUsage);
    // Too fast for the drive's measured answer time or the link's round trips: refused as an interval
    // too fast for the line is, before Connect.
    if (run.result == ScopeAcquisition::RunStart::IntervalTooFast) return fail(err, run.message, kExitUsage);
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
        waitFor(loop, sigint, timing.connectLimit);
    }
    if (runPhase && failure.isEmpty() && !sigint.interrupted()) {
        QEventLoop loop;
        QObject::connect(&acq, &ScopeAcquisition::runFailed, &loop, [&](const QString &why) {
            failure = why;
            loop.quit();
        });
        const double ms = std::min(o->seconds * 1000.0, double(std::numeric_limits<int>::max()));
        waitFor(loop, sigint, std::chrono::milliseconds(qint64(ms)));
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
    // Where the samples are when they cannot be saved where asked: the recording folder holds them
    // until the next run, if its files took them all.
    const QString keptIn =
        recording
            ? QStringLiteral("The %1 samples are kept in %2 until the next run: %3 saves them.")
                  .arg(rec.status.size())
                  .arg(o->dir, recoverCommand(o->dir))
            : QStringLiteral("The recording files in %1 hold only part of the run: %2 saves what they hold.")
                  .arg(o->dir, recoverCommand(o->dir));
    QList<NamedFile> saved =
        named(QStringLiteral("--out"), datPartNames(o->out, datPartCount(datSampleCount(rec))));
    if (!o->csv.isEmpty()) saved.append({QStringLiteral("--csv"), o->csv});
    if (const FileResult apart = checkDistinctFiles({}, saved); !apart)
        return fail(err, apart.message + QLatin1Char(' ') + keptIn, kExitUsage);
    QStringList written;
    if (!saveDatParts(o->out, rec, &error, &written))
        return fail(err, error + QLatin1Char(' ') + keptIn, kExitSave);
    reportParts(err, datSampleCount(rec), written);
    if (!o->csv.isEmpty() && !saveCsv(o->csv, rec, &error, acq.store().csvGains()))
        return fail(
            err,
            error + QStringLiteral(" The samples were saved to %1.").arg(written.join(QStringLiteral(", "))),
            kExitSave);
    err.flush();
    out << "samples=" << rec.status.size() << " failed=" << acq.failedSamples()
        << " skipped=" << acq.skippedSamples() << " interval_ms=" << o->interval
        << " file=" << written.join(QLatin1Char(',')) << "\n";
    if (w.stats) out << lineStatsLine(pub.link().lineStats()) << "\n";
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

int runScopeCli(const QStringList &args, const TStSwPr &defaults, QTextStream &out, QTextStream &err,
                const ScopeTiming &timing) {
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
    if (args[0] == QLatin1String("record")) return runRecord(*w, defaults, out, err, timing);
    return usageError(err, QStringLiteral("unknown scope command '%1'").arg(args[0]));
}
