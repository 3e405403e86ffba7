/*
 * Lays out a fixed-size splash window by hand and times its own end. The countdown starts in the
 * constructor, not when the window is shown, so time spent between the two counts towards the
 * delay. When it runs out, tmDelayTimer asks for the main window and hides the splash without
 * deleting it.
 */
#include "shell/fmcover.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "core/globals.h"
#include "shell/pictures.h"

namespace {
constexpr int kWidth = 425;
constexpr int kHeight = 281;
constexpr int kPicture = 96;
}  // namespace

TfmCover::TfmCover(int delayMs, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      pnlCover(new QFrame(this)),
      imgCover(new SvgPicture(pictures::kLogo, QSize(kPicture, kPicture), pnlCover)),
      lblProduct(new QLabel(PRODUCT_NAME, pnlCover)),
      lblNotice(new QLabel(pnlCover)) {
    setObjectName(QStringLiteral("fmCover"));
    setWindowTitle(PRODUCT_NAME);
    setFixedSize(kWidth, kHeight);
    pnlCover->setObjectName(QStringLiteral("pnlCover"));
    // Has to follow setFixedSize, since rect() supplies the panel's size.
    pnlCover->setGeometry(rect());
    pnlCover->setStyleSheet(QStringLiteral(
        "#pnlCover { border: 1px solid #7d8fb0;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dfe8f7); }"));
    imgCover->setObjectName(QStringLiteral("imgCover"));
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    lblNotice->setObjectName(QStringLiteral("lblNotice"));

    // FormCreate: product name with its version, the notice, the picture centred horizontally.
    lblProduct->setText(lblProduct->text() + QLatin1Char(' ') + VER_STR1);
    QFont f(QStringLiteral("Arial"));
    // A pixel size keeps the name in proportion to its 70-pixel label whatever the screen's
    // resolution.
    f.setPixelSize(53);
    lblProduct->setFont(f);
    lblProduct->setStyleSheet(QStringLiteral("color: blue;"));
    lblProduct->setAlignment(Qt::AlignCenter);
    lblProduct->setGeometry(0, 124, kWidth, 70);
    lblNotice->setText(NOTICE_STR);
    lblNotice->setAlignment(Qt::AlignCenter);
    lblNotice->setStyleSheet(QStringLiteral("color: #4a5568;"));
    // The top is 281 - 40 = 241, so the label ends 16 pixels above the window's lower edge.
    lblNotice->setGeometry(8, kHeight - 40, kWidth - 16, 24);
    imgCover->move((pnlCover->width() - imgCover->width()) / 2, 22);

    // On an available area of 1920 by 1040 at the origin, (959, 519) minus (212, 140) puts the
    // corner at (747, 379).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    tmDelay.setObjectName(QStringLiteral("tmDelay"));
    tmDelay.setSingleShot(true);
    tmDelay.setInterval(delayMs);
    connect(&tmDelay, &QTimer::timeout, this, &TfmCover::tmDelayTimer);
    tmDelay.start();
}

void TfmCover::tmDelayTimer() {
    tmDelay.stop();
    // Signalled before hiding, so a directly connected receiver can show the main window while the
    // splash still covers the start.
    emit mainWindowRequested();
    hide();
}
