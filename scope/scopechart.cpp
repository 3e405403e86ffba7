#include "scope/scopechart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {
// A tick step of 1, 2 or 5 × 10^n that gives about `ticks` divisions of `span`.
double niceStep(double span, int ticks) {
    if (!(span > 0)) return 1;
    const double raw = span / ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * mag;
}
constexpr int kXTicks = 10;
constexpr int kYTicks = 6;
// Ticks at round values (multiples of the step from 0) rather than at fixed fractions of the range.
void roundTicks(QValueAxis *axis, int ticks) {
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(niceStep(axis->max() - axis->min(), ticks));
}
// The Y axis's labels at the multiples of its step, each computed from its own multiple and shown in
// its shortest form: the axis's own ticks add the step up from the bottom and label zero
// "-5.55112e-17". The labels are categories ending at those values, which also draws the grid lines
// there.
void labelYTicks(QCategoryAxis *axis, int ticks) {
    const double step = niceStep(axis->max() - axis->min(), ticks);
    for (const QString &label : axis->categoriesLabels()) axis->remove(label);
    axis->setStartValue(axis->min());
    const double first = std::ceil(axis->min() / step - 1e-9);
    const double last = std::floor(axis->max() / step + 1e-9);
    for (double n = first; n <= last && n - first <= 4 * ticks; ++n) {
        const double value = n * step;
        axis->append(QString::number(n == 0 ? 0.0 : value, 'g', 12), value);
    }
}
// Sets a range whose tick step is right before the axis lays it out: with the old, finer step a
// wider range would first be drawn with a tick every old step (millions of them).
void setRangeWithTicks(QValueAxis *axis, double lo, double hi, int ticks) {
    axis->setTickInterval(niceStep(hi - lo, ticks));
    axis->setRange(lo, hi);
}
}  // namespace

// The chart is handed to the view's constructor: QChartView(parent) makes a chart of its own, and
// setChart() releases that one without deleting it.
ScopeChart::ScopeChart(QWidget *parent) : QChartView(new QChart, parent), chart_(chart()) {
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 8, 4));
    axisX_ = new QValueAxis(chart_);
    axisX_->setTitleText(QStringLiteral("ms"));
    axisX_->setLabelFormat(QStringLiteral("%.0f"));
    axisX_->setRange(-kLiveSpanMs, 0);
    auto *axisY = new QCategoryAxis(chart_);
    axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY_ = axisY;
    axisY_->setRange(0, 1);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    for (int k = 0; k <= kScopeChannels; ++k) {
        auto *s = new QLineSeries(chart_);
        s->setObjectName(k < kScopeChannels ? QStringLiteral("LineCh%1").arg(k + 1)
                                            : QStringLiteral("LineSta"));
        if (k < kScopeChannels) {
            QPen pen(QColor::fromRgb(CH_COLORS[size_t(k)]));
            pen.setWidthF(1.0);
            pen.setCosmetic(true);
            s->setPen(pen);
        }
        chart_->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
        s->setVisible(k < kScopeChannels);
        series_ << s;
    }
    chart_->setBackgroundRoundness(0);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setPlotAreaBackgroundPen(Qt::NoPen);
    followPalette();
    // A pan or zoom moves the X window: the series must then hold the points of the new window.
    roundTicks(axisX_, kXTicks);
    labelYTicks(axisY, kYTicks);
    connect(axisY_, &QValueAxis::rangeChanged, this, [axisY] { labelYTicks(axisY, kYTicks); });
    connect(axisX_, &QValueAxis::rangeChanged, this, [this] {
        roundTicks(axisX_, kXTicks);
        if (refreshing_) return;
        refresh();
        emit xRangeChanged();
    });
}

void ScopeChart::setPlotBackground(const QColor &c) {
    chart_->setPlotAreaBackgroundBrush(c);
}

void ScopeChart::changeEvent(QEvent *event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) followPalette();
}

void ScopeChart::followPalette() {
    const QPalette p = palette();
    chart_->setBackgroundBrush(p.color(QPalette::Window));
    chart_->setBackgroundPen(Qt::NoPen);
    for (QValueAxis *axis : {axisX_, axisY_}) {
        axis->setLabelsColor(p.color(QPalette::WindowText));
        axis->setTitleBrush(p.color(QPalette::WindowText));
        axis->setLinePenColor(p.color(QPalette::WindowText));
        axis->setGridLineColor(p.color(QPalette::Mid));
        axis->setMinorGridLineColor(p.color(QPalette::Midlight));
    }
}

void ScopeChart::ChartReset(int UWMD) {
    for (QLineSeries *s : series_) s->clear();
    yAuto_ = true;
    setXExtent(UWMD == 0 ? XExtent{-kLiveSpanMs, 0} : fileExtent());
}

void ScopeChart::setXExtent(const XExtent &e) {
    refreshing_ = true;  // one refresh for the new range
    // A range change makes every series recompute its geometry from its points: with the old
    // window's points that work is thrown away at once, so the series are emptied first.
    clearSeries();
    setRangeWithTicks(axisX_, e.left, e.right, kXTicks);
    refreshing_ = false;
    refresh();
    emit xRangeChanged();
}

void ScopeChart::clearSeries() {
    for (QLineSeries *s : std::as_const(series_))
        if (s->count() > 0) s->clear();
}

void ScopeChart::setChannelShown(int k, bool shown) {
    if (k >= 0 && k < kScopeChannels) series_.at(k)->setVisible(shown);
}

void ScopeChart::refresh() {
    if (!store_) return;
    refreshing_ = true;
    const double x0 = axisX_->min();
    const double x1 = axisX_->max();
    const int columns = std::max(2, int(chart_->plotArea().width()));
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    std::array<QList<QPointF>, kScopeChannels> points;
    for (int k = 0; k < kScopeChannels; ++k) {
        if (!series_.at(k)->isVisible()) continue;
        points[size_t(k)] = store_->visiblePoints(k, x0, x1, columns);
        for (const QPointF &p : std::as_const(points[size_t(k)])) {
            if (p.x() < x0 || p.x() > x1) continue;  // the neighbours outside only lead the line in
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    }
    if (yAuto_ && lo <= hi) {
        // The range is widened to whole tick steps, so that it (and the axis with its labels) stays
        // put while the data moves within it instead of being laid out again at every sample.
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
        const double step = niceStep(hi - lo + 2 * margin, kYTicks);
        const double newLo = std::floor((lo - margin) / step) * step;
        const double newHi = std::ceil((hi + margin) / step) * step;
        if (newLo != axisY_->min() || newHi != axisY_->max()) {
            clearSeries();  // as in setXExtent: no geometry from points about to be replaced
            setRangeWithTicks(axisY_, newLo, newHi, kYTicks);
        }
    }
    for (int k = 0; k < kScopeChannels; ++k)
        if (series_.at(k)->isVisible()) series_.at(k)->replace(points[size_t(k)]);
    refreshing_ = false;
}

QRectF ScopeChart::plotRect() const {
    const QRectF area = chart_->plotArea();
    const QPointF tl = mapFromScene(chart_->mapToScene(area.topLeft()));
    const QPointF br = mapFromScene(chart_->mapToScene(area.bottomRight()));
    return QRectF(tl, br);
}

QPointF ScopeChart::toGraph(const QPointF &viewPos) const {
    return chart_->mapToValue(chart_->mapFromScene(mapToScene(viewPos.toPoint())), series_.first());
}

QPointF ScopeChart::toView(const QPointF &graph) const {
    return mapFromScene(chart_->mapToScene(chart_->mapToPosition(graph, series_.first())));
}
