// Scope run against the paced drive simulator while the main (UI) thread is blocked for 50 ms every
// 200 ms, at one sampling interval (--interval, default 100 ms) on each line speed that allows it
// (9600 8N2 and 115200 8N1). Prints per line speed: ticks and samples, counted apart as missed (a tick
// with no sample recorded; goal 0), skipped (a tick that found the link busy and recorded a repeat)
// and failed (an answer that did not pass); the lateness of each send against its absolute due time
// and the jitter of the send period (|period − interval|), p50/p99/max; and the answer time (send to
// sample processed on the link thread), which shows whether a miss came from the drive's side (an
// answer near the time-out) or from the scope's. Beside the scope, a reference paced worker that does
// nothing but sleep to each due time (no polling stretch before it) prints its own lateness and
// jitter: this machine's wake-up latency, which the scope's worker hides by polling the clock for
// the last stretch before each tick (spinAheadFor). A last line says where the skipped ticks and the
// failed answers came from: a failed answer still open at the tick, or a pause of the machine that the
// reference worker saw as well.
//
// --keep-cores-awake spins a thread of the lowest class on each core of the process for the run. On a
// virtual machine an idle core halts, and the host may take a time slice to run it again when a timer
// or a byte wakes a thread there; the spinning threads, which any other thread displaces at once,
// take that wait away, so the figures show the scope and the line rather than the host's scheduling.
// Every core, not only the timing core: the system hands the bytes of a pseudo-terminal (as of a
// serial port) to their reader from a kernel worker that may run on any core.
//
// --strict: the drive frames requests by the line's silence alone, as a drive on a serial line does,
// and counts the requests that broke it (violations, goal 0). --turnaround-us N: the drive answers N µs
// after each request (default 500). --interval fastest: on each line speed, Connect measures the
// drive's answer time and the run takes the fastest interval the program offers for it, as the Scope
// window does after Connect. --fast-line: 115200 8N1 only.
//
// usage: bench_scope_timing [--interval MS|fastest] [--seconds N | --minutes N] [--keep-cores-awake]
//        [--strict] [--turnaround-us N] [--fast-line]   (per line speed; default 30 s)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/simdrive.h"
#include "link/pacedworker.h"
#include "link/tfmpublic.h"
#include "link/threadpriority.h"
#include "scope/acquisition.h"
#include "scope/scopepace.h"
#include "sim/drivesim.h"

namespace {
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Keeps the process's cores from going idle while it runs: on each, a thread of the lowest class that
// only spins. Any other thread takes the core from it at once; what it removes is the time a virtual
// core, once idle, waits for its host to run it again when a timer or a write wakes a thread there.
class CoreKeeper {
  public:
    explicit CoreKeeper(bool on) {
        if (!on) return;
        for (const int core : processCores()) threads_.emplace_back([this, core] { spin(core); });
    }
    ~CoreKeeper() {
        stop_ = true;
        for (std::thread &t : threads_) t.join();
    }

  private:
    void spin(int core) {
        keepOnCore(core);
#ifdef Q_OS_LINUX
        sched_param sp{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &sp);
#endif
        while (!stop_.load(std::memory_order_relaxed)) {
        }
    }
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct LineCase {
    const char *name;
    int baud;
    TSimpleBaudRate code;
    int stopBits;
};

// What the run is to meet at `interval`; `fastest`: the interval was the fastest one offered.
QString goalsText(UWORD interval, bool fastest, bool strict) {
    return QStringLiteral("goals at %1 ms: missed=0, failed=0, %2%3 (10-minute runs on an idle machine)")
        .arg(interval)
        .arg(fastest || interval <= 10 ? QStringLiteral("skipped <= 0.1 %, period_jitter_ms p99 <= 1")
             : interval < 100          ? QStringLiteral("skipped=0, period_jitter_ms p99 <= 1")
                                       : QStringLiteral("skipped=0, period_jitter_ms p99 <= 2"))
        .arg(strict ? QStringLiteral(", violations=0") : QString());
}

// `chosen`: the interval; nullopt takes the fastest one offered once Connect has measured the drive.
void runCase(const LineCase &line, std::optional<UWORD> chosen, const bench::SimDrive &driveCase, int seconds,
             QTextStream &out) {
    sim::DriveSim drive;
    drive.setRaisedPriority(true);  // stands for a drive, whose answers this machine's load does not delay
    driveCase.applyFraming(drive);
    QString error;
    if (!drive.start(&error)) {
        out << "simulator: " << error << "\n";
        return;
    }
    drive.setPacing(true, sim::LineOptions{line.baud, 'N', 8, line.stopBits}, driveCase.turnaroundUs);
    Globals g;
    g.StSwPr.STRCOMPORT = drive.slavePath();
    g.StSwPr.ENBAUDRATE = line.code;
    g.StSwPr.ENSTOPBITS = line.stopBits == 2 ? 1 : 0;
    TfmPublic pub(g);
    QTemporaryDir dir;
    ScopeAcquisition acq(g, pub, dir.path());

    std::mutex mutex;
    std::vector<Clock::time_point> sends;
    std::vector<Clock::time_point> processed;
    std::vector<char> answerFailed;  // per processed sample: its answer did not pass
    std::vector<char> tickSent;      // per tick: a request left (else skipped)
    quint64 failedSoFar = 0;
    std::vector<double> lateness;
    bool lastTickSent = false;
    acq.setTimingHook([&](qint64, Clock::time_point due, Clock::time_point at, bool sent) {
        std::lock_guard lock(mutex);
        lateness.push_back(ms(at - due));
        if (sent) sends.push_back(at);
        tickSent.push_back(sent ? 1 : 0);
        lastTickSent = sent;
    });
    // Direct: runs on the link thread as each answer (or time-out) has been turned into a sample.
    QObject::connect(
        &acq, &ScopeAcquisition::sampleAdded, &acq,
        [&] {
            std::lock_guard lock(mutex);
            processed.push_back(Clock::now());
            const quint64 failed = acq.failedSamples();
            answerFailed.push_back(failed != failedSoFar ? 1 : 0);
            failedSoFar = failed;
        },
        Qt::DirectConnection);

    {
        QEventLoop connecting;
        QObject::connect(&acq, &ScopeAcquisition::connected, &connecting, &QEventLoop::quit);
        acq.FormActivate();
        acq.btnConnClick();
        QTimer::singleShot(10000, &connecting, &QEventLoop::quit);
        connecting.exec();
    }
    if (!acq.connectedOnce()) {
        out << line.name << ": no connect\n";
        return;
    }
    if (!chosen) {
        // As the window offers it after Connect: from the line and the drive's measured answer time.
        const LinkPace pace = acq.linkPace();
        chosen = fastestIntervalFor(pace);
        out << line.name << ": fastest interval offered " << *chosen << " ms (" << fastestIntervalText(pace)
            << ")\n"
            << line.name << ": " << goalsText(*chosen, true, driveCase.strict) << "\n";
        out.flush();
    }
    const UWORD interval = *chosen;
    {
        QEventLoop initialising;
        QObject::connect(&acq, &ScopeAcquisition::runPhaseStarted, &initialising, &QEventLoop::quit);
        const ScopeAcquisition::RunOutcome run = acq.btnRunClick(TChSet::defaults(), interval);
        if (run.result != ScopeAcquisition::RunStart::Started) {
            out << line.name << ": " << run.message << "\n";
            return;
        }
        initialising.exec();
    }
    const double period = double(interval);

    // The reference: a paced worker of the same priority and core, sleeping to each due time every
    // interval (half an interval after the scope's), doing nothing else.
    std::vector<Clock::time_point> refDue, refAt;
    const size_t ticks = size_t(seconds) * 1000 / interval + 16;
    refDue.reserve(ticks);
    refAt.reserve(ticks);
    PacedWorker reference;
    const Clock::time_point refOrigin = Clock::now() + std::chrono::milliseconds(interval / 2);
    reference.start(refOrigin,
                    [&, n = qint64(0)](Clock::time_point due) mutable -> std::optional<Clock::time_point> {
                        refAt.push_back(Clock::now());
                        refDue.push_back(due);
                        return refOrigin + ++n * std::chrono::milliseconds(interval);
                    });

    // The UI thread stalls 50 ms every 200 ms for the whole run.
    QTimer stall;
    stall.setInterval(200);
    QObject::connect(&stall, &QTimer::timeout, [] { QThread::msleep(50); });
    stall.start();
    QEventLoop running;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &running, &QEventLoop::quit);
    running.exec();
    stall.stop();
    acq.btnStopClick();
    reference.stop();  // joins: refAt/refDue are ours again
    std::vector<double> refLate, refJitter;
    for (size_t i = 0; i < refAt.size(); ++i) {
        refLate.push_back(ms(refAt[i] - refDue[i]));
        if (i > 0) refJitter.push_back(std::abs(ms(refAt[i] - refAt[i - 1]) - period));
    }

    std::vector<double> periodJitter;
    std::vector<double> answerTime;
    {
        std::lock_guard lock(mutex);
        for (size_t i = 1; i < sends.size(); ++i)
            periodJitter.push_back(std::abs(ms(sends[i] - sends[i - 1]) - period));
        // One processed sample per request sent, in order.
        for (size_t i = 0; i < std::min(sends.size(), processed.size()); ++i)
            answerTime.push_back(ms(processed[i] - sends[i]));
    }
    // Where the skipped ticks and failed answers come from. A tick skips when the exchange before
    // it is still open: after a failed answer (its time-out plus the line's silence fill the tick), or
    // after a pause of this machine (the reference worker woke late around it).
    int skipAfterFailed = 0, skipAfterPause = 0, skipOther = 0, failedInPause = 0;
    {
        std::lock_guard lock(mutex);
        auto pauseNear = [&](Clock::time_point t) {
            const auto from =
                std::lower_bound(refDue.begin(), refDue.end(), t - std::chrono::milliseconds(2 * interval));
            for (size_t i = size_t(from - refDue.begin()); i < refAt.size(); ++i) {
                if (refDue[i] > t + std::chrono::milliseconds(interval)) break;
                if (refAt[i] - refDue[i] > std::chrono::milliseconds(2)) return true;
            }
            return false;
        };
        size_t sendIndex = 0;  // sends before the current tick
        for (size_t n = 0; n < tickSent.size(); ++n) {
            if (tickSent[n]) {
                ++sendIndex;
                continue;
            }
            if (sendIndex == 0) continue;
            const size_t k = sendIndex - 1;  // the exchange still open
            if (k < answerFailed.size() && answerFailed[k])
                ++skipAfterFailed;
            else if (pauseNear(sends[k]))
                ++skipAfterPause;
            else
                ++skipOther;
        }
        for (size_t k = 0; k < std::min(answerFailed.size(), sends.size()); ++k)
            if (answerFailed[k] && pauseNear(sends[k])) ++failedInPause;
    }
    // An answer this late came close to its time-out.
    const double lateAnswer = 0.9 * double(answerTimeoutFor(interval).count());
    const auto lateAnswers =
        std::count_if(answerTime.begin(), answerTime.end(), [&](double t) { return t > lateAnswer; });
    const quint64 samples = quint64(acq.store().statusCount());
    // Stop ends the recording: an answer still on its way then is not recorded. That tick is counted
    // apart; a miss is a tick without a sample during the run.
    const qint64 inFlightAtStop = lastTickSent && samples < lateness.size() ? 1 : 0;
    const qint64 missed = qint64(lateness.size()) - qint64(samples) - inFlightAtStop;
    out << line.name << " at " << interval << " ms: seconds=" << seconds << " ticks=" << lateness.size()
        << " samples=" << samples << " missed=" << missed << " in_flight_at_stop=" << inFlightAtStop
        << " skipped=" << acq.skippedSamples()
        << QString::asprintf(
               " (%.3f %%)",
               lateness.empty() ? 0.0 : 100.0 * double(acq.skippedSamples()) / double(lateness.size()))
        << " failed=" << acq.failedSamples()
        << (driveCase.strict ? QStringLiteral(" violations=%1").arg(drive.violations()) : QString())
        << QString::asprintf(" send_late_ms p50=%.3f p99=%.3f max=%.3f", percentile(lateness, 0.5),
                             percentile(lateness, 0.99), percentile(lateness, 1.0))
        << QString::asprintf(" period_jitter_ms p50=%.3f p99=%.3f max=%.3f", percentile(periodJitter, 0.5),
                             percentile(periodJitter, 0.99), percentile(periodJitter, 1.0))
        << QString::asprintf(" answer_ms p50=%.3f p99=%.3f max=%.3f near_timeout=%d",
                             percentile(answerTime, 0.5), percentile(answerTime, 0.99),
                             percentile(answerTime, 1.0), int(lateAnswers))
        << "\n"
        << line.name << ": skipped after a failed answer=" << skipAfterFailed
        << " after a pause of the machine=" << skipAfterPause << " other=" << skipOther
        << "; failed during a pause=" << failedInPause << "\n"
        << line.name
        << QString::asprintf(
               ": reference worker (no work): wake_late_ms p50=%.3f p99=%.3f max=%.3f"
               " period_jitter_ms p50=%.3f p99=%.3f max=%.3f\n",
               percentile(refLate, 0.5), percentile(refLate, 0.99), percentile(refLate, 1.0),
               percentile(refJitter, 0.5), percentile(refJitter, 0.99), percentile(refJitter, 1.0));
    out.flush();
    acq.FormHide();
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scope run timing under a stalled UI thread."));
    parser.addHelpOption();
    const QCommandLineOption intervalOpt(QStringLiteral("interval"),
                                         QStringLiteral("Sampling interval in ms."), QStringLiteral("MS"),
                                         QStringLiteral("100"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"),
                                        QStringLiteral("Run length per line speed."), QStringLiteral("N"),
                                        QStringLiteral("30"));
    const QCommandLineOption minutesOpt(QStringLiteral("minutes"),
                                        QStringLiteral("Run length per line speed (overrides --seconds)."),
                                        QStringLiteral("N"));
    const QCommandLineOption awakeOpt(
        QStringLiteral("keep-cores-awake"),
        QStringLiteral("Spin a lowest-class thread on each core, so that none goes idle."));
    const QCommandLineOption fastLineOpt(QStringLiteral("fast-line"), QStringLiteral("Only 115200 8N1."));
    parser.addOptions({intervalOpt, secondsOpt, minutesOpt, awakeOpt, fastLineOpt});
    const bench::SimDriveOptions driveOpts(parser, 500);
    parser.process(app);
    const int seconds = std::max(1, parser.isSet(minutesOpt) ? 60 * parser.value(minutesOpt).toInt()
                                                             : parser.value(secondsOpt).toInt());
    QTextStream out(stdout);
    const bool fastest = parser.value(intervalOpt) == QLatin1String("fastest");
    const std::optional<UWORD> interval = fastest ? std::nullopt : intervalOfText(parser.value(intervalOpt));
    if (!fastest && !interval) {
        out << "--interval must be fastest or one of 10, 20, 50, 100, 1000, 10000\n";
        return 2;
    }
    QString error;
    const std::optional<bench::SimDrive> driveCase = driveOpts.read(parser, &error);
    if (!driveCase) {
        out << error << "\n";
        return 2;
    }
    out << driveCase->text() << "\n";
    if (interval) out << goalsText(*interval, false, driveCase->strict) << "\n";
    const LineCase cases[] = {{"9600 8N2", 9600, BDRT_9600, 2}, {"115200 8N1", 115200, BDRT_115200, 1}};
    for (const LineCase &c : cases) {
        if (parser.isSet(fastLineOpt) && c.baud != 115200) continue;
        const LineFrame frame{c.baud, 8, 'N', c.stopBits};
        if (interval && !intervalAllowed(*interval, exchangeTimeOf(frame))) {
            out << c.name << ": " << intervalRefusal(*interval, frame, exchangeTimeOf(frame)) << "\n";
            continue;
        }
        const CoreKeeper keeper(parser.isSet(awakeOpt));
        runCase(c, interval, *driveCase, seconds, out);
    }
    return 0;
}
