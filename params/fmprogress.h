#pragma once
// Progress: shown modally while the parameters of the drive are read; Cancel stops the read after
// the exchange in flight.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TFmProgress : public QDialog {
    Q_OBJECT
  public:
    explicit TFmProgress(QWidget *parent = nullptr);

    QLabel *lblConst1;
    QProgressBar *ProgressBar1;
    QPushButton *btnCancel;
};
