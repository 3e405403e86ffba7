// Scope run at 100 ms against the paced drive simulator, at 9600 8N2 and at 115200 8N1, while the
// main (UI) thread is blocked for 50 ms every 200 ms. Prints per line speed: samples, missed samples
// (failed answers + ticks that found the link busy; goal 0), the lateness of each send against its
// absolute due time and the jitter of the send period (|period − 100 ms|), p50/p99/max (goal p99 ≤ 2 ms).
//
// usage: bench_scope_timing [SECONDS per line speed, default 30]
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/tfmpublic.h"
#include "scope/acquisition.h"
#include "sim/drivesim.h"

namespace {
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct LineCase {
    const char *name;
    int baud;
    TSimpleBaudRate code;
    int stopBits;
};

void runCase(const LineCase &line, int seconds, QTextStream &out) {
    sim::DriveSim drive;
    QString error;
    if (!drive.start(&error)) {
        out << "simulator: " << error << "\n";
        return;
    }
    drive.setPacing(true, sim::LineOptions{line.baud, 'N', 8, line.stopBits}, 500);
    Globals g;
    g.StSwPr.STRCOMPORT = drive.slavePath();
    g.StSwPr.ENBAUDRATE = line.code;
    g.StSwPr.ENSTOPBITS = line.stopBits == 2 ? 1 : 0;
    TfmPublic pub(g);
    QTemporaryDir dir;
    ScopeAcquisition acq(g, pub, dir.path());

    std::mutex mutex;
    std::vector<Clock::time_point> sends;
    std::vector<double> lateness;
    acq.setTimingHook([&](qint64, Clock::time_point due, Clock::time_point at, bool sent) {
        std::lock_guard lock(mutex);
        lateness.push_back(ms(at - due));
        if (sent) sends.push_back(at);
    });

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
    {
        QEventLoop initialising;
        QObject::connect(&acq, &ScopeAcquisition::runPhaseStarted, &initialising, &QEventLoop::quit);
        acq.btnRunClick(TChSet::defaults(), 100);
        initialising.exec();
    }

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

    std::vector<double> periodJitter;
    {
        std::lock_guard lock(mutex);
        for (size_t i = 1; i < sends.size(); ++i)
            periodJitter.push_back(std::abs(ms(sends[i] - sends[i - 1]) - 100.0));
    }
    const quint64 samples = quint64(acq.store().statusCount());
    out << line.name << ": seconds=" << seconds << " ticks=" << lateness.size() << " samples=" << samples
        << " missed=" << acq.failedSamples() + acq.skippedSamples() << " (failed=" << acq.failedSamples()
        << " skipped=" << acq.skippedSamples() << ")"
        << QString::asprintf(" send_late_ms p50=%.3f p99=%.3f max=%.3f", percentile(lateness, 0.5),
                             percentile(lateness, 0.99), percentile(lateness, 1.0))
        << QString::asprintf(" period_jitter_ms p50=%.3f p99=%.3f max=%.3f", percentile(periodJitter, 0.5),
                             percentile(periodJitter, 0.99), percentile(periodJitter, 1.0))
        << "\n";
    out.flush();
    acq.FormHide();
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    const LineCase cases[] = {{"9600 8N2", 9600, BDRT_9600, 2}, {"115200 8N1", 115200, BDRT_115200, 1}};
    for (const LineCase &c : cases) runCase(c, seconds, out);
    return 0;
}
