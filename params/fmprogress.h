#pragma once
// Progress: shown modally while the parameters of the drive are read.
#include <QDialog>

class QLabel;
class QProgressBar;

class TFmProgress : public QDialog {
    Q_OBJECT
  public:
    explicit TFmProgress(QWidget *parent = nullptr);

    QLabel *lblConst1;
    QProgressBar *ProgressBar1;
};
