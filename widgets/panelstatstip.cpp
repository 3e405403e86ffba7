/*
 * Rebuilds a panel's tooltip at the moment it is needed: the event filter sees the ToolTip event
 * before the panel does, asks the statistics callback again and sets the text the panel then
 * shows.
 */
#include "widgets/panelstatstip.h"

#include <QEvent>
#include <QWidget>

PanelStatsTip::PanelStatsTip(QWidget *panel, Statistics statistics)
    : QObject(panel), panel_(panel), statistics_(std::move(statistics)) {
    panel_->installEventFilter(this);
    panel_->setToolTip(tip());
}

void PanelStatsTip::setLead(const QString &text) {
    lead_ = text;
    panel_->setToolTip(tip());
}

QString PanelStatsTip::tip() const {
    const QString stats = statistics_(texts_);
    return lead_.isEmpty() ? stats : lead_ + QStringLiteral("\n\n") + stats;
}

bool PanelStatsTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched == panel_ && event->type() == QEvent::ToolTip) panel_->setToolTip(tip());
    return QObject::eventFilter(watched, event);
}
