#pragma once
// A dark desktop palette for the window tests, and the contrast of a text colour on its background
// (the WCAG ratio: 4.5 and more reads as body text).
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace palettes {

inline QPalette dark() {
    QPalette p = QApplication::palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
        p.setColor(g, QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(g, QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
        p.setColor(g, QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    }
    return p;
}

inline double contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Sets `palette` for the application and waits until `window` has it (the change is delivered
// through the event loop, as a desktop's is).
inline bool applyTo(QWidget *window, const QPalette &palette) {
    QApplication::setPalette(palette);
    return QTest::qWaitFor(
        [&] { return window->palette().color(QPalette::Window) == palette.color(QPalette::Window); }, 2000);
}

}  // namespace palettes
