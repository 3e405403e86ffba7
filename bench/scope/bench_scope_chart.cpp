// Chart cost of the Scope for 1-minute and 1-hour runs of 8 channels at 100 ms: the per-sample update
// of the live chart (append, visible points of the 10 s window, series replace, repaint) and a full-zoom
// redraw (decimated points of the whole run, replace, repaint), each with the chart fed from the sample
// store's decimated view, through the Scope window's chart (ScopeChart); for reference, the full-zoom redraw
// of a plain series holding every point. Also the memory the store holds per hour of recording. Goals: 1 h /
// 1 min ratio ≤ 1.5, per-sample ≤ 5 ms, memory ≤ 10 MB per hour.
//
// usage: bench_scope_chart [MINUTES of the long run, default 60]   (runs offscreen)
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPixmap>
#include <QTextStream>
#include <QValueAxis>

#include <cmath>

#include "scope/samplestore.h"
#include "scope/scopechart.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 500;
constexpr UWORD kItv = 100;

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

struct Figures {
    double perSampleMs = 0;
    double fullZoomMs = 0;
};

Figures measure(qint64 samples) {
    SampleStore store;
    fill(store, samples);
    Chart c;
    std::array<UBYTE, kScopeChannels> gains{};
    gains.fill(1);
    c.show(store, 0, 1);  // lay out once
    QElapsedTimer t;
    constexpr int kLiveSamples = 100;
    t.start();
    for (int i = 0; i < kLiveSamples; ++i) {
        store.append(sampleAt(samples + i), gains);
        const XExtent e = liveExtent(store.statusCount(), kItv);
        c.show(store, e.left, e.right);
    }
    Figures f;
    f.perSampleMs = double(t.nsecsElapsed()) / 1e6 / kLiveSamples;
    constexpr int kRedraws = 30;
    t.restart();
    for (int i = 0; i < kRedraws; ++i) {
        const XExtent e = *store.zoomAllExtent();
        c.show(store, e.left, e.right);
    }
    f.fullZoomMs = double(t.nsecsElapsed()) / 1e6 / kRedraws;
    return f;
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

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int minutes = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 60;
    const qint64 perMinute = 60000 / kItv;
    const Figures shortRun = measure(perMinute);
    const Figures longRun = measure(perMinute * minutes);
    out << QString::asprintf("1 min: per-sample %.3f ms, full-zoom redraw %.3f ms\n", shortRun.perSampleMs,
                             shortRun.fullZoomMs);
    out << QString::asprintf("%d min: per-sample %.3f ms, full-zoom redraw %.3f ms\n", minutes,
                             longRun.perSampleMs, longRun.fullZoomMs);
    out << QString::asprintf("ratio long/short: per-sample %.2f, full-zoom %.2f\n",
                             longRun.perSampleMs / shortRun.perSampleMs,
                             longRun.fullZoomMs / shortRun.fullZoomMs);
    out << QString::asprintf("reference, plain series with every point, %d min: redraw %.1f ms\n", minutes,
                             plainSeriesRedrawMs(perMinute * minutes));
    SampleStore hour;
    fill(hour, perMinute * 60);
    out << QString::asprintf("memory of 1 h (8 channels + status): %.2f MB\n",
                             double(hour.memoryBytes()) / 1e6);
    return 0;
}
