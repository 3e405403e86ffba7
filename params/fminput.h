#pragma once
// Input Value: edits one parameter value; Enter in the edit box acts as "Ok".
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFmInput : public QDialog {
    Q_OBJECT
  public:
    explicit TFmInput(QWidget *parent = nullptr);

    QLabel *lblParaInfo;
    QLabel *lblCst1;
    QLineEdit *edValue;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
};
