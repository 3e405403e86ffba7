#include "scope/scopechart.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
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
    axisY_ = new QValueAxis(chart_);
    axisY_->setLabelFormat(QStringLiteral("%g"));
    axisY_->setRange(0, 1);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    for (int k = 0; k <= kScopeChannels; ++k) {
        auto *s = new QLineSeries(chart_);
        s->setObjectName(k < kScopeChannels ? QStringLiteral("LineCh%1").arg(k + 1)
                                            : QStringLiteral("LineSta"));
        if (k < kScopeChannels) {
            QPen pen(QColor::fromRgb(CH_COLORS[size_t(k)]));
            pen.setWidthF(1.5);
            s->setPen(pen);
        }
        chart_->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
        s->setVisible(k < kScopeChannels);
        series_ << s;
    }
    // A pan or zoom moves the X window: the series must then hold the points of the new window.
    roundTicks(axisX_, kXTicks);
    roundTicks(axisY_, kYTicks);
    connect(axisY_, &QValueAxis::rangeChanged, this, [this] { roundTicks(axisY_, kYTicks); });
    connect(axisX_, &QValueAxis::rangeChanged, this, [this] {
        roundTicks(axisX_, kXTicks);
        if (refreshing_) return;
        refresh();
        emit xRangeChanged();
    });
}

void ScopeChart::ChartReset(int UWMD) {
    for (QLineSeries *s : series_) s->clear();
    yAuto_ = true;
    setXExtent(UWMD == 0 ? XExtent{-kLiveSpanMs, 0} : fileExtent());
}

void ScopeChart::setXExtent(const XExtent &e) {
    refreshing_ = true;  // one refresh for the new range
    setRangeWithTicks(axisX_, e.left, e.right, kXTicks);
    refreshing_ = false;
    refresh();
    emit xRangeChanged();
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
    for (int k = 0; k < kScopeChannels; ++k) {
        QLineSeries *s = series_.at(k);
        if (!s->isVisible()) continue;
        const QList<QPointF> pts = store_->visiblePoints(k, x0, x1, columns);
        for (const QPointF &p : pts) {
            if (p.x() < x0 || p.x() > x1) continue;  // the neighbours outside only lead the line in
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        s->replace(pts);
    }
    if (yAuto_ && lo <= hi) {
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
        setRangeWithTicks(axisY_, lo - margin, hi + margin, kYTicks);
    }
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
