#pragma once
// The tooltip a widget shows when the mouse rests on it: the tooltip event a hover sends, then the
// text; for tips that are made as they are shown.
#include <QCoreApplication>
#include <QHelpEvent>
#include <QWidget>

namespace hover {

inline QString tipOf(QWidget *w) {
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(w, &event);
    return w->toolTip();
}

}  // namespace hover
