// Chart cost of the Scope for 1-minute and 1-hour runs of 8 channels at one sampling interval
// (--interval, default 100 ms; 10 ms is 100 samples a second): the live chart's update per sample
// (append, X window) and its repaint (visible points of the 10 s window, series replace, paint), which
// the window does once a screen frame (16 ms) for all the samples of that frame, so that a sample's
// share is the update plus the paint divided by the samples per frame; and a full-zoom redraw
// (decimated points of the whole run, replace, repaint), each with the chart fed from the sample
// store's decimated view, through the Scope window's chart (ScopeChart); for reference, the full-zoom
// redraw of a plain series holding every point. Also the memory the store holds per hour of
// recording. Goals: per-sample 1 h / 1 min ratio ≤ 1.5 and ≤ 5 ms (a frame's work stays far below
// the 50 ms within which the UI thread must handle input); the full-zoom redraw of the long run within
// a frame (its share from the store is printed apart: the rest is painting, which grows with how much
// each pixel column's envelope spans, a matter of the signal, not of the run's length); memory
// ≤ 10 MB per hour at 100 ms and ≤ 20 MB at 10 ms.
//
// Each figure is given as wall time and as the UI thread's own CPU time: on a machine loaded by other
// work the wall time includes waiting for a core, the CPU time is what the chart itself costs.
//
// Input during a run: a producer thread appends a sample every interval to a store that already holds
// the long run and tells the UI thread, which redraws once a frame as the window does (live X window,
// paint), while another thread posts an input event every 37 ms; the delay from posting to handling
// on the UI thread is the input latency (goal ≤ 50 ms).
//
// usage: bench_scope_chart [--interval MS] [--minutes N] [--samples N] [--input-seconds N]
//        (runs offscreen; defaults 100, 60, 100 and 20)
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineSeries>
#include <QPixmap>
#include <QTextStream>
#include <QValueAxis>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "scope/samplestore.h"
#include "scope/scopechart.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 500;
UWORD kItv = 100;  // --interval
constexpr int kFrameMs = 16;
// Samples the window draws with one repaint (1.6 at 10 ms), at least one.
double samplesPerFrame() {
    return std::max(1.0, double(kFrameMs) / kItv);
}
// Whether the window repaints after live sample i: once a frame, or after every sample when the
// interval is longer than a frame.
bool frameEndsAt(int i) {
    return qint64(i + 1) * kItv / std::max(int(kItv), kFrameMs) >
           qint64(i) * kItv / std::max(int(kItv), kFrameMs);
}

// One sample of a plausible drive: slow waves with noise on every channel.
std::array<UWORD, kScopeChannels + 1> sampleAt(qint64 n) {
    std::array<UWORD, kScopeChannels + 1> w{};
    for (int k = 0; k < kScopeChannels; ++k)
        w[size_t(k)] =
            UWORD(20000 + 15000 * std::sin(double(n) / (50.0 + 13 * k)) + (n * 7919 + k * 31) % 300);
    w[kStatusSeries] = n % 100 < 50 ? 0x0001 : 0x0000;
    return w;
}

// The Scope window's own chart: the same series, axes and feeding from the store as on screen.
struct Chart {
    ScopeChart view;
    const QList<QLineSeries *> &series = view.series();
    QValueAxis *x = view.axisX();

    Chart() {
        view.resize(kWidth, kHeight);
        view.show();
    }
    void show(const SampleStore &store, double x0, double x1) {
        view.setStore(&store);
        view.setXExtent({x0, x1});
        paint();
    }
    void paint() {
        const QPixmap pm = view.grab();
        Q_UNUSED(pm);
    }
};

void fill(SampleStore &store, qint64 samples) {
    store.reset(SampleStore::Mode::Live, TChSet::defaults(), kItv);
    std::array<UBYTE, kScopeChannels> gains{};
    gains.fill(1);
    for (qint64 n = 0; n < samples; ++n) store.append(sampleAt(n), gains);
}

// Wall and thread-CPU time of a stretch of work, in ms.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = 0;
    static double cpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    void start() {
        wall.start();
        cpu0 = cpuMs();
    }
    double wallMs() const { return double(wall.nsecsElapsed()) / 1e6; }
    double cpuElapsedMs() const { return cpuMs() - cpu0; }
};

struct Cost {
    double wall = 0;
    double cpu = 0;
    Cost &operator+=(const Stopwatch &w) {
        wall += w.wallMs();
        cpu += w.cpuElapsedMs();
        return *this;
    }
    Cost per(int n) const { return {wall / n, cpu / n}; }
};

struct Figures {
    Cost update;  // per sample
    Cost paint;   // per sample
    Cost perSample() const { return {update.wall + paint.wall, update.cpu + paint.cpu}; }
    Cost fullZoom;
    Cost decimate;  // the store's share of a full-zoom redraw: the points of 8 channels
};

Figures measure(qint64 samples, int liveSamples) {
    SampleStore store;
    fill(store, samples);
    Chart c;
    std::array<UBYTE, kScopeChannels> gains{};
    gains.fill(1);
    c.show(store, 0, 1);  // lay out once
    c.view.setStore(&store);
    Figures f;
    Stopwatch w;
    for (int i = 0; i < liveSamples; ++i) {
        // Every sample goes to the store; the X window (visible points, series replace) and the
        // paint follow once a frame, as in the window.
        w.start();
        store.append(sampleAt(samples + i), gains);
        if (frameEndsAt(i)) c.view.setXExtent(liveExtent(store.statusCount(), kItv));
        f.update += w;
        if (!frameEndsAt(i)) continue;
        w.start();
        c.paint();
        f.paint += w;
    }
    f.update = f.update.per(liveSamples);
    f.paint = f.paint.per(liveSamples);
    constexpr int kRedraws = 30;
    for (int i = 0; i < kRedraws; ++i) {
        w.start();
        const XExtent e = *store.zoomAllExtent();
        c.show(store, e.left, e.right);
        f.fullZoom += w;
    }
    f.fullZoom = f.fullZoom.per(kRedraws);
    const int columns = int(c.view.chart1()->plotArea().width());
    for (int i = 0; i < kRedraws; ++i) {
        w.start();
        const XExtent e = *store.zoomAllExtent();
        for (int k = 0; k < kScopeChannels; ++k) Q_UNUSED(store.visiblePoints(k, e.left, e.right, columns));
        f.decimate += w;
    }
    f.decimate = f.decimate.per(kRedraws);
    return f;
}

QString line(const char *what, const Figures &f) {
    const Cost s = f.perSample();
    return QString::asprintf(
        "%s: per-sample %.3f ms wall / %.3f ms cpu (update %.3f / %.3f, paint %.3f / %.3f), "
        "full-zoom redraw %.3f ms wall / %.3f ms cpu (of it the store's points %.3f / %.3f)\n",
        what, s.wall, s.cpu, f.update.wall, f.update.cpu, f.paint.wall, f.paint.cpu, f.fullZoom.wall,
        f.fullZoom.cpu, f.decimate.wall, f.decimate.cpu);
}

double plainSeriesRedrawMs(qint64 samples) {
    Chart c;
    for (int k = 0; k < kScopeChannels; ++k) {
        QList<QPointF> pts;
        pts.reserve(samples);
        for (qint64 n = 0; n < samples; ++n)
            pts.append(QPointF(double(n * kItv), sampleAt(n)[size_t(k)] / 100.0));
        c.series[k]->replace(pts);
    }
    c.x->setRange(0, double(samples * kItv));
    c.paint();
    QElapsedTimer t;
    t.start();
    constexpr int kRedraws = 3;
    for (int i = 0; i < kRedraws; ++i) {
        c.x->setRange(0, double(samples * kItv) + i);
        c.paint();
    }
    return double(t.nsecsElapsed()) / 1e6 / kRedraws;
}

// An input event stamped when it was posted.
struct ProbeEvent : QEvent {
    static QEvent::Type kind() {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    explicit ProbeEvent(std::chrono::steady_clock::time_point at) : QEvent(kind()), postedAt(at) {}
    std::chrono::steady_clock::time_point postedAt;
};

struct ProbeSink : QObject {
    std::vector<double> latencyMs;
    bool event(QEvent *e) override {
        if (e->type() != ProbeEvent::kind()) return QObject::event(e);
        const auto d = std::chrono::steady_clock::now() - static_cast<ProbeEvent *>(e)->postedAt;
        latencyMs.push_back(std::chrono::duration<double, std::milli>(d).count());
        return true;
    }
};

double percentileOf(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Input latency while samples arrive every interval on top of `samples` recorded ones.
QString inputDuringRun(qint64 samples, int seconds) {
    using Clock = std::chrono::steady_clock;
    SampleStore store;
    fill(store, samples);
    Chart c;
    c.show(store, 0, 1);
    QTimer frame;  // the window's frame timer: one redraw for the samples of a frame
    frame.setSingleShot(true);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        c.view.setXExtent(liveExtent(store.statusCount(), kItv));
        c.paint();
    });
    QObject receiver;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::array<UBYTE, kScopeChannels> gains{};
        gains.fill(1);
        auto due = Clock::now();
        for (qint64 n = samples; !stop.load(); ++n) {
            due += std::chrono::milliseconds(kItv);
            std::this_thread::sleep_until(due);
            store.append(sampleAt(n), gains);
            QMetaObject::invokeMethod(&receiver, [&frame] {
                if (!frame.isActive()) frame.start(kFrameMs);
            }, Qt::QueuedConnection);
        }
    });
    ProbeSink sink;
    std::thread input([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(37));
            QCoreApplication::postEvent(&sink, new ProbeEvent(Clock::now()));
        }
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    producer.join();
    input.join();
    QCoreApplication::processEvents();
    const std::vector<double> &l = sink.latencyMs;
    return QString::asprintf("input during a run on %lld recorded samples, %d s: %zu events, latency "
                             "p50 %.2f / p99 %.2f / max %.2f ms (goal <= 50)\n",
                             samples, seconds, l.size(), percentileOf(l, 0.5), percentileOf(l, 0.99),
                             l.empty() ? 0.0 : *std::max_element(l.begin(), l.end()));
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Scope chart cost: per-sample update, full-zoom redraw, memory."));
    parser.addHelpOption();
    const QCommandLineOption minutesOpt(QStringLiteral("minutes"), QStringLiteral("Length of the long run."),
                                        QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption samplesOpt(QStringLiteral("samples"),
                                        QStringLiteral("Live samples timed per run (per-sample figure)."),
                                        QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption intervalOpt(QStringLiteral("interval"),
                                         QStringLiteral("Sampling interval in ms."), QStringLiteral("MS"),
                                         QStringLiteral("100"));
    const QCommandLineOption inputOpt(QStringLiteral("input-seconds"),
                                      QStringLiteral("Length of the input-latency run (0: none)."),
                                      QStringLiteral("N"), QStringLiteral("20"));
    parser.addOptions({minutesOpt, samplesOpt, intervalOpt, inputOpt});
    parser.process(app);
    kItv = UWORD(std::clamp(parser.value(intervalOpt).toInt(), 10, 10000));
    const int minutes = std::max(2, parser.value(minutesOpt).toInt());
    const int liveSamples = std::max(1, parser.value(samplesOpt).toInt());
    QTextStream out(stdout);
    out << "interval " << kItv << " ms, " << QString::number(samplesPerFrame(), 'f', 1)
        << " sample(s) per repaint; goals: per-sample <= 5 ms and long/short <= 1.5, full-zoom redraw of "
           "the long run within a frame (16 ms), memory <= "
        << (kItv < 100 ? 20 : 10) << " MB per hour\n";
    const qint64 perMinute = 60000 / kItv;
    const Figures shortRun = measure(perMinute, liveSamples);
    const Figures longRun = measure(perMinute * minutes, liveSamples);
    out << line("1 min", shortRun);
    out << line(QString::asprintf("%d min", minutes).toLatin1().constData(), longRun);
    out << QString::asprintf(
        "ratio long/short: per-sample %.2f wall / %.2f cpu, full-zoom %.2f wall / %.2f cpu\n",
        longRun.perSample().wall / shortRun.perSample().wall,
        longRun.perSample().cpu / shortRun.perSample().cpu, longRun.fullZoom.wall / shortRun.fullZoom.wall,
        longRun.fullZoom.cpu / shortRun.fullZoom.cpu);
    out << QString::asprintf("reference, plain series with every point, %d min: redraw %.1f ms\n", minutes,
                             plainSeriesRedrawMs(perMinute * minutes));
    SampleStore hour;
    fill(hour, perMinute * 60);
    out << QString::asprintf("memory of 1 h (8 channels + status): %.2f MB\n",
                             double(hour.memoryBytes()) / 1e6);
    if (const int seconds = parser.value(inputOpt).toInt(); seconds > 0) {
        out.flush();
        out << inputDuringRun(perMinute * minutes, seconds);
    }
    return 0;
}
