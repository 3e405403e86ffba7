/*
 * Picks black or white text for a given background and writes both colours into a widget's own
 * palette, or resets that palette.
 */
#include "widgets/fixedcolours.h"

#include <QPalette>
#include <QWidget>

#include <cmath>

namespace {

// Undoes the sRGB curve of one channel in 0..1, because luminance is a weighted sum of linear
// light: 0.5 becomes about 0.214.
double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

QColor readableTextOn(const QColor &background) {
    const QColor rgb = background.toRgb();
    // Pure blue gives 0.0722 and so white text; pure red gives 0.2126 and so black.
    const double luminance = 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
                             0.0722 * channel(rgb.blueF());
    // The luminance at which black and white text have the same contrast ratio.
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

void setFixedBackground(QWidget *w, const QColor &background) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, readableTextOn(background));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void clearFixedBackground(QWidget *w) {
    w->setAutoFillBackground(false);
    w->setPalette(QPalette());
}
