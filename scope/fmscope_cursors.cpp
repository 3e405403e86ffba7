// Scope window: status lamps, the three measuring cursors, the cursor channel, and the chart's pan and
// zoom tools (only while no run is active).
#include <QChart>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolButton>

#include "scope/acquisition.h"
#include "scope/cursors.h"
#include "scope/fmscope.h"
#include "scope/scopechart.h"

namespace {
constexpr int kPrdOffset = 100;  // px either side of the middle where a pair of cursor lines appears
constexpr int kMinZoomPx = 4;    // a smaller rectangle is a click, not a zoom
}  // namespace

// ---- lamps ----

void TfmScope::StaLampUpd() {
    if (const auto colors = lamps_.update()) paintLamps(*colors);
}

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
    for (QToolButton *b : {btnVerLine, btnPeriod, btnPP})
        if (b != btn && b->isChecked()) b->setChecked(false);
}

void TfmScope::CurChk(int IDX) {
    for (int i = 0; i < CurList.size(); ++i) CurList.at(i)->setVisible(LN_TP[size_t(i)] == IDX);
}

void TfmScope::cursorButtonClicked(QToolButton *btn, bool down) {
    ToolbarChk(btn);
    if (btn == btnVerLine) lamps_.StaLampOld = 0xFFFF;
    const QRect plot = Chart1->plotRect().toRect();
    const int cx = plot.left() + plot.width() / 2;
    const int cy = plot.top() + plot.height() / 2;
    if (!down) {
        for (int i = 0; i < CurList.size(); ++i)
            if (LN_TP[size_t(i)] == (btn == btnVerLine ? 0 : btn == btnPeriod ? 1 : 2)) CurList.at(i)->hide();
        lblCurFunc->setText(QStringLiteral("None"));
        if (btn == btnVerLine) lblCurVal->clear();
        return;
    }
    if (btn == btnVerLine) {
        CurList.at(0)->setGeometry(cx, plot.top() + 1, 2, plot.height() - 2);
        lblCurFunc->setText(QStringLiteral("Channel Value"));
        CurChk(0);
        CurVerValUpd();
    } else if (btn == btnPeriod) {
        CurList.at(1)->setGeometry(cx - kPrdOffset, plot.top() + 1, 2, plot.height() - 2);
        CurList.at(2)->setGeometry(cx + kPrdOffset, plot.top() + 1, 2, plot.height() - 2);
        lblCurFunc->setText(QStringLiteral("Interval"));
        CurChk(1);
        CurPrdValUpd();
    } else {
        CurList.at(3)->setGeometry(plot.left() + 1, cy - kPrdOffset, plot.width(), 2);
        CurList.at(4)->setGeometry(plot.left() + 1, cy + kPrdOffset, plot.width(), 2);
        lblCurFunc->setText(QStringLiteral("Peak-Peak"));
        CurChk(2);
        CurPPValUpd();
    }
    for (QFrame *line : CurList) line->raise();
}

QPointF TfmScope::lineGraphPos(const QFrame *line) const {
    return Chart1->toGraph(QPointF(line->pos()));
}

void TfmScope::CurVerValUpd() {
    const VerReadout r = ::CurVerValUpd(shownStore(), CurChnIdx_, lineGraphPos(CurList.at(0)).x());
    if (const auto colors = r.applyTo(lamps_)) paintLamps(*colors);
    lblCurVal->setText(r.text);
}

void TfmScope::CurPrdValUpd() {
    lblCurVal->setText(::CurPrdValUpd(lineGraphPos(CurList.at(1)).x(), lineGraphPos(CurList.at(2)).x()));
}

void TfmScope::CurPPValUpd() {
    lblCurVal->setText(::CurPPValUpd(shownStore(), CurChnIdx_, lineGraphPos(CurList.at(3)).y(),
                                     lineGraphPos(CurList.at(4)).y()));
}

void TfmScope::updateActiveReadout() {
    if (btnVerLine->isChecked())
        CurVerValUpd();
    else if (btnPeriod->isChecked())
        CurPrdValUpd();
    else if (btnPP->isChecked())
        CurPPValUpd();
}

void TfmScope::moveLine(QFrame *line, const QPointF &viewPos) {
    const QRectF plot = Chart1->plotRect();
    const int i = int(CurList.indexOf(line));
    if (i < 0) return;
    if (LN_TP[size_t(i)] == 2) {
        line->move(line->x(), int(std::clamp(viewPos.y(), plot.top(), plot.bottom())));
        CurPPValUpd();
    } else {
        line->move(int(std::clamp(viewPos.x(), plot.left(), plot.right())), line->y());
        if (LN_TP[size_t(i)] == 0)
            CurVerValUpd();
        else
            CurPrdValUpd();
    }
}

void TfmScope::mnCurChClick(int m) {
    if (m < 0 || m >= kScopeChannels) return;
    const QString caption = QStringLiteral("Channel %1").arg(m + 1);
    btnCurChSel->setText(caption);
    lblCurCh->setText(caption);
    lblCurCh->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 2px 6px;")
                                .arg(QColor::fromRgb(CH_COLORS[size_t(m)]).name()));
    CurChnIdx_ = m;
    if (btnVerLine->isChecked())
        CurVerValUpd();
    else if (btnPP->isChecked())
        CurPPValUpd();
}

// ---- chart tools ----

bool TfmScope::eventFilter(QObject *watched, QEvent *event) {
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
        const bool xBand = pos.y() > plot.bottom() && pos.x() > plot.left();
        const bool yBand = pos.y() < plot.bottom() && pos.x() < plot.left();
        Chart1->viewport()->setCursor(xBand || yBand ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        if (!idle || me->button() != Qt::LeftButton) return false;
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
            Chart1->chart1()->scroll(-d.x(), 0);  // readouts follow through xRangeChanged
            toolStart_ = pos;
        } else if (tool_ == Tool::PanVer && d.y() != 0) {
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
        const QRect r = QRect(toolStart_, pos).normalized().intersected(plot.toRect());
        if (r.width() >= kMinZoomPx && r.height() >= kMinZoomPx) {
            QChart *chart = Chart1->chart1();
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

void TfmScope::tmTest2Timer() {
    updateActiveReadout();
}

void TfmScope::btnZoomAllClick() {
    const std::optional<XExtent> e = shownStore().zoomAllExtent();
    if (!e) return;
    Chart1->setYAuto(true);
    Chart1->setXExtent(*e);
    updateActiveReadout();
}
