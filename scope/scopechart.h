#pragma once
// ScopeChart: the Scope's strip chart (Chart1) fed from a SampleStore. The series only ever hold the
// points of the visible X window, decimated by the store to a minimum and maximum per three pixel columns, so
// that a repaint costs the same after a minute as after hours of recording. The Y axis follows the visible
// data until the user pans or zooms it. The plot area has the background the window fixes for it; the
// axes, their labels and the grid lines around and over it follow the widget's palette, also when the
// desktop's palette changes. UI thread only.
#include <QChartView>
#include <QList>
#include <QPointF>

#include "scope/samplestore.h"

class QChart;
class QLineSeries;
class QValueAxis;

class ScopeChart : public QChartView {
    Q_OBJECT
  public:
    explicit ScopeChart(QWidget *parent = nullptr);

    QChart *chart1() const { return chart_; }
    QValueAxis *axisX() const { return axisX_; }
    QValueAxis *axisY() const { return axisY_; }
    // LineCh1..LineCh8, then LineSta (never drawn).
    const QList<QLineSeries *> &series() const { return series_; }

    // The store whose samples are drawn; must outlive the chart.
    void setStore(const SampleStore *store) { store_ = store; }
    // ChartReset: empties every series and sets the X window: 0 live (−10000 … 0), 1 file (0 … 10000).
    void ChartReset(int UWMD);
    // Sets the X window and refreshes the series once.
    void setXExtent(const XExtent &e);
    // The plot area's background (clInfoBk live, another colour in file view).
    void setPlotBackground(const QColor &c);
    // Y axis back to following the data (after Run, ChartReset, Zoom all).
    void setYAuto(bool on) { yAuto_ = on; }
    bool yAuto() const { return yAuto_; }
    void setChannelShown(int k, bool shown);
    // Re-reads the visible points of every shown channel from the store.
    void refresh();

    // Plot rectangle in this view's coordinates.
    QRectF plotRect() const;
    // Graph coordinates (X in ms, Y in plotted units) of a point in this view's coordinates.
    QPointF toGraph(const QPointF &viewPos) const;
    QPointF toView(const QPointF &graph) const;

  signals:
    void xRangeChanged();

  protected:
    void changeEvent(QEvent *event) override;

  private:
    void clearSeries();
    // Chart background, axis labels, titles and lines, grid lines: from palette().
    void followPalette();

    QChart *chart_;
    QValueAxis *axisX_;
    QValueAxis *axisY_;
    QList<QLineSeries *> series_;
    const SampleStore *store_ = nullptr;
    bool yAuto_ = true;
    bool refreshing_ = false;
};
