// Scope window: status lamps, the three measuring cursors, the cursor channel, and the chart's pan and
// zoom tools (only while no run is active).
#include <QChart>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolButton>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "scope/acquisition.h"
#include "scope/cursors.h"
#include "scope/fmscope.h"
#include "scope/scopechart.h"

namespace {
// At the start a pair therefore lies 200 px apart: with the middle of the plot at x = 350, the
// period lines appear at 250 and 450.
constexpr int kPrdOffset = 100;  // px either side of the middle where a pair of cursor lines appears
// Both the width and the height of the rectangle must reach this, measured after it is cut to the
// plot.
constexpr int kMinZoomPx = 4;    // a smaller rectangle is a click, not a zoom
}  // namespace

// ---- lamps ----

void TfmScope::StaLampUpd() {
    // Without colours from update() nothing is painted and the lamps keep what they show.
    if (const auto colors = lamps_.update()) paintLamps(*colors);
}

// Entry i of `colors` belongs to lamp i of StaLampList, so both must keep the same order. A lamp
// that is neither red nor black takes the dialog's own window colour and so blends into the
// background.
void TfmScope::paintLamps(const LampColors &colors) {
    for (int i = 0; i < kStatusLamps; ++i) {
        QFrame *lamp = StaLampList.at(i);
        QPalette p = lamp->palette();
        const LampColor c = colors[size_t(i)];
        p.setColor(QPalette::Window, c == LampColor::Red     ? QColor(Qt::red)
                                     : c == LampColor::Black ? QColor(Qt::black)
                                                             : palette().color(QPalette::Window));
        lamp->setPalette(p);
        lamp->setProperty("lampColor", int(c));  // what the lamp shows, for tests and screenshots
    }
}

// ---- cursors ----

void TfmScope::ToolbarChk(QToolButton *btn) {
    // Keeps at most one cursor active, which activeCursorKind() relies on. The lines of the cursor
    // left are hidden later, by CurChk().
    for (QToolButton *b : {btnVerLine, btnPeriod, btnPP})
        if (b != btn && b->isChecked()) b->setChecked(false);
}

// Shows the lines whose kind in LN_TP is IDX and hides the others: 0 is the vertical line, 1 the
// period pair, 2 the peak-peak pair.
void TfmScope::CurChk(int IDX) {
    for (int i = 0; i < CurList.size(); ++i) CurList.at(i)->setVisible(LN_TP[size_t(i)] == IDX);
}

// Switching on places the lines first, then shows them, then computes the readout. The readout
// comes from the data positions in cursorLines_, so those must be set before it is asked for.
void TfmScope::cursorButtonClicked(QToolButton *btn, bool down) {
    ToolbarChk(btn);
    if (btn == btnVerLine) lamps_.StaLampOld = 0xFFFF;
    const QRect plot = Chart1->plotRect().toRect();
    const int cx = plot.left() + plot.width() / 2;
    const int cy = plot.top() + plot.height() / 2;
    if (!down) {
        // Hides only the lines of the button's own kind, with the same numbers as
        // activeCursorKind().
        for (int i = 0; i < CurList.size(); ++i)
            if (LN_TP[size_t(i)] == (btn == btnVerLine ? 0 : btn == btnPeriod ? 1 : 2)) CurList.at(i)->hide();
        lblCurFunc->setText(QStringLiteral("None"));
        if (btn == btnVerLine) {
            lblCurVal->clear();
            lblCurTime->clear();
        }
        return;
    }
    // A line appears at its place on screen and from then on keeps the data position found there.
    const auto uprightAt = [&](int i, int x) {
        CurList.at(i)->setGeometry(x, plot.top() + 1, 2, plot.height() - 2);
        // Only x of the result is used; the y of the plot's centre just completes the point.
        cursorLines_.at[size_t(i)] = Chart1->toGraph(QPointF(x, plot.center().y())).x();
    };
    const auto levelAt = [&](int i, int y) {
        CurList.at(i)->setGeometry(plot.left() + 1, y, plot.width(), 2);
        cursorLines_.at[size_t(i)] = Chart1->toGraph(QPointF(plot.center().x(), y)).y();
    };
    if (btn == btnVerLine) {
        uprightAt(0, cx);
        lblCurFunc->setText(QStringLiteral("Channel Value"));
        CurChk(0);
        CurVerValUpd();
        Chart1->setFocus();  // for the arrow keys
    } else if (btn == btnPeriod) {
        uprightAt(1, cx - kPrdOffset);
        uprightAt(2, cx + kPrdOffset);
        lblCurFunc->setText(QStringLiteral("Interval"));
        CurChk(1);
        CurPrdValUpd();
    } else {
        levelAt(3, cy - kPrdOffset);
        levelAt(4, cy + kPrdOffset);
        lblCurFunc->setText(QStringLiteral("Peak-Peak"));
        CurChk(2);
        CurPPValUpd();
    }
    // The pairs have no time of their own, and a time left by the vertical line would seem to
    // belong to them.
    if (btn != btnVerLine) lblCurTime->clear();
    for (QFrame *line : CurList) line->raise();
}

// The result is compared with LN_TP to find the lines in use; -1 means no cursor is on.
int TfmScope::activeCursorKind() const {
    return btnVerLine->isChecked() ? 0 : btnPeriod->isChecked() ? 1 : btnPP->isChecked() ? 2 : -1;
}

// The reverse of moveLine(): pixels are worked out from the stored data positions, which stay
// unchanged. A line thus keeps its place in the data when the visible range changes.
void TfmScope::placeCursorLines() {
    const int kind = activeCursorKind();
    if (kind < 0) return;
    const QRectF plot = Chart1->plotRect();
    for (int i = 0; i < CurList.size(); ++i) {
        if (LN_TP[size_t(i)] != kind) continue;
        QFrame *line = CurList.at(i);
        const double at = cursorLines_.at[size_t(i)];
        if (CursorLines::upright(i)) {
            const double x = Chart1->toView(QPointF(at, Chart1->axisY()->min())).x();
            line->setGeometry(int(std::lround(x)), int(plot.top()) + 1, 2, int(plot.height()) - 2);
            // Out of view the line is not drawn over the axis; it keeps its place and its reading.
            line->setVisible(x >= plot.left() && x <= plot.right());
        } else {
            const double y = Chart1->toView(QPointF(Chart1->axisX()->min(), at)).y();
            line->setGeometry(int(plot.left()) + 1, int(std::lround(y)), int(plot.width()), 2);
            line->setVisible(y >= plot.top() && y <= plot.bottom());
        }
    }
    // A live run may have added samples under the vertical line; the other readouts cannot change.
    if (kind == 0) CurVerValUpd();
}

// While the vertical line is on, the lamps follow the readout at the line; onSamples() then leaves
// them alone.
void TfmScope::CurVerValUpd() {
    const VerReadout r = cursorLines_.verReadout(shownStore(), CurChnIdx_);
    if (const auto colors = r.applyTo(lamps_)) paintLamps(*colors);
    lblCurVal->setText(r.text);
    lblCurTime->setText(r.time);
}

// Needs neither samples nor channel, only the positions of the two lines. That is why
// mnCurChClick() does not refresh it.
void TfmScope::CurPrdValUpd() {
    lblCurVal->setText(cursorLines_.periodText());
}

void TfmScope::CurPPValUpd() {
    lblCurVal->setText(cursorLines_.peakPeakText(shownStore(), CurChnIdx_));
}

void TfmScope::updateActiveReadout() {
    if (btnVerLine->isChecked())
        CurVerValUpd();
    else if (btnPeriod->isChecked())
        CurPrdValUpd();
    else if (btnPP->isChecked())
        CurPPValUpd();
}

// `viewPos` must be in the coordinates of the line's parent. It is clamped to the plot, so a line
// cannot be dragged out: with the left edge at 50, a pointer at 30 gives 50.
void TfmScope::moveLine(QFrame *line, const QPointF &viewPos) {
    const QRectF plot = Chart1->plotRect();
    const int i = int(CurList.indexOf(line));
    if (i < 0) return;
    if (!CursorLines::upright(i)) {
        const double y = std::clamp(viewPos.y(), plot.top(), plot.bottom());
        line->move(line->x(), int(y));
        cursorLines_.at[size_t(i)] = Chart1->toGraph(QPointF(plot.center().x(), int(y))).y();
        CurPPValUpd();
    } else {
        const double x = std::clamp(viewPos.x(), plot.left(), plot.right());
        line->move(int(x), line->y());
        // Converts the same whole pixel the line was moved to (120.7 gives 120 for both), so the
        // reading matches the line as drawn.
        cursorLines_.at[size_t(i)] = Chart1->toGraph(QPointF(int(x), plot.center().y())).x();
        if (LN_TP[size_t(i)] == 0)
            CurVerValUpd();
        else
            CurPrdValUpd();
    }
}

bool TfmScope::chartKey(QEvent *event) {
    if (event->type() != QEvent::KeyPress || !btnVerLine->isChecked() || acq_->running()) return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    if (cursorLines_.stepVertical(shownStore(), CurChnIdx_, key == Qt::Key_Left ? -1 : 1)) {
        placeCursorLines();
        CurVerValUpd();
    }
    // Taken even when no step was possible, so that the chart view does not scroll on the arrow
    // key.
    return true;
}

void TfmScope::clearReadings() {
    for (QToolButton *b : {btnVerLine, btnPeriod, btnPP}) b->setChecked(false);
    for (QFrame *line : CurList) line->hide();
    // Ends a drag still in progress; otherwise chartMouse() would go on moving the hidden line.
    dragLine_ = nullptr;
    lblCurFunc->setText(QStringLiteral("None"));
    lblCurVal->clear();
    lblCurTime->clear();
    lamps_.BlStaLmpEnaNew = false;
    StaLampUpd();
    for (QLineEdit *e : EditList) e->clear();
}

// `m` counts from 0, the label from 1: m = 0 shows "Channel 1". Values outside the channels are
// ignored.
void TfmScope::mnCurChClick(int m) {
    if (m < 0 || m >= kScopeChannels) return;
    btnCurChSel->setText(channelCaption(m));
    lblCurCh->setText(QStringLiteral("Channel %1").arg(m + 1));
    lblCurCh->setStyleSheet(channelLabelStyle(m));
    CurChnIdx_ = m;
    if (btnVerLine->isChecked())
        CurVerValUpd();
    else if (btnPP->isChecked())
        CurPPValUpd();
}

// ---- chart tools ----

bool TfmScope::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Chart1) return chartKey(event);
    // A graphics view gets its mouse events through its viewport, but its keys itself, hence the
    // two separate checks.
    if (watched == Chart1->viewport()) return chartMouse(event);
    if (auto *line = qobject_cast<QFrame *>(watched); line && CurList.contains(line))
        return lineMouse(line, event);
    return QDialog::eventFilter(watched, event);
}

bool TfmScope::lineMouse(QFrame *line, QEvent *event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (acq_->running() || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                return false;
            dragLine_ = line;
            return true;
        case QEvent::MouseMove:
            if (dragLine_ != line) return false;
            // The position is relative to the line, which itself moves during the drag, so it is
            // mapped to the parent before use.
            moveLine(line, line->mapToParent(static_cast<QMouseEvent *>(event)->position()));
            return true;
        case QEvent::MouseButtonRelease:
            if (dragLine_ != line) return false;
            dragLine_ = nullptr;
            return true;
        default:
            return false;
    }
}

// The order of the checks matters: a line being dragged comes first, then the pointer shape while
// no tool acts, then the choice of a tool on a press, and last the tool at work.
bool TfmScope::chartMouse(QEvent *event) {
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint pos = me->position().toPoint();
    const QRectF plot = Chart1->plotRect();
    const bool idle = !acq_->running();
    if (dragLine_) {  // a cursor line dragged over the chart
        if (type == QEvent::MouseMove) moveLine(dragLine_, pos);
        if (type == QEvent::MouseButtonRelease) dragLine_ = nullptr;
        return true;
    }
    if (type == QEvent::MouseMove && tool_ == Tool::None) {
        // The corner below and left of the plot belongs to neither band. With left = 50 and bottom
        // = 400, (200, 420) pans x, (20, 200) pans y and (20, 420) does neither.
        const bool xBand = pos.y() > plot.bottom() && pos.x() > plot.left();
        const bool yBand = pos.y() < plot.bottom() && pos.x() < plot.left();
        Chart1->viewport()->setCursor(xBand || yBand ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        if (!idle || me->button() != Qt::LeftButton) return false;
        // For a zoom this stays the fixed corner of the rectangle; a pan moves it on with each
        // step, so that only the new distance is scrolled.
        toolStart_ = pos;
        if (pos.y() > plot.bottom() && pos.x() > plot.left())
            tool_ = Tool::PanHor;
        else if (pos.y() < plot.bottom() && pos.x() < plot.left())
            tool_ = Tool::PanVer;
        else if (btnZoomBox->isChecked())
            tool_ = Tool::Zoom;
        else
            return false;
        if (tool_ == Tool::Zoom) {
            zoomBand_->setGeometry(QRect(pos, QSize()));
            zoomBand_->show();
        }
        return true;
    }
    if (tool_ == Tool::None) return false;
    if (!idle) {  // a run started meanwhile: the tools stop acting
        tool_ = Tool::None;
        zoomBand_->hide();
        return false;
    }
    if (type == QEvent::MouseMove) {
        const QPoint d = pos - toolStart_;
        if (tool_ == Tool::PanHor && d.x() != 0) {
            // The minus makes the curves follow the pointer: 10 px to the right scrolls the view
            // 10 px towards smaller x.
            Chart1->chart1()->scroll(-d.x(), 0);  // readouts follow through xRangeChanged
            toolStart_ = pos;
        } else if (tool_ == Tool::PanVer && d.y() != 0) {
            // Switched off before the scroll, so that automatic scaling does not replace the range
            // chosen by hand. btnZoomAllClick() switches it on again.
            Chart1->setYAuto(false);
            Chart1->chart1()->scroll(0, d.y());
            toolStart_ = pos;
            if (btnPP->isChecked()) CurPPValUpd();  // the peak-peak lines now span other values
        } else if (tool_ == Tool::Zoom) {
            zoomBand_->setGeometry(QRect(toolStart_, pos).normalized());
        }
        return true;
    }
    // Release.
    if (tool_ == Tool::Zoom) {
        zoomBand_->hide();
        // QRect counts both corner pixels: a drag 3 px to the right is 4 wide and is enough, 2 px
        // is 3 wide and is dropped.
        const QRect r = QRect(toolStart_, pos).normalized().intersected(plot.toRect());
        if (r.width() >= kMinZoomPx && r.height() >= kMinZoomPx) {
            QChart *chart = Chart1->chart1();
            // zoomIn() expects chart coordinates, so each corner goes from viewport to scene to
            // chart.
            const QRectF inChart(chart->mapFromScene(Chart1->mapToScene(r.topLeft())),
                                 chart->mapFromScene(Chart1->mapToScene(r.bottomRight())));
            Chart1->setYAuto(false);
            chart->zoomIn(inChart);
            tmTest2.start();
        }
    }
    tool_ = Tool::None;
    return true;
}

// Recomputes only the text of the active cursor; no line is moved here.
void TfmScope::tmTest2Timer() {
    updateActiveReadout();
}

void TfmScope::btnZoomAllClick() {
    const std::optional<XExtent> e = shownStore().zoomAllExtent();
    // With no extent to show, the view and the y scaling stay as they are.
    if (!e) return;
    Chart1->setYAuto(true);
    Chart1->setXExtent(*e);
    updateActiveReadout();
}
