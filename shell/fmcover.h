#pragma once
// Splash window: shown alone at start-up, then opens the main window once its delay has passed.
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;
class SvgPicture;

class TfmCover : public QWidget {
    Q_OBJECT
  public:
    explicit TfmCover(int delayMs = 5000, QWidget *parent = nullptr);

    QFrame *pnlCover;
    SvgPicture *imgCover;
    QLabel *lblProduct;
    QLabel *lblNotice;
    QTimer tmDelay;  // enabled at creation, fires once

  signals:
    // The delay has passed: the main window is to be shown (maximised).
    void mainWindowRequested();

  private:
    void tmDelayTimer();
};
