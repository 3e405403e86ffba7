#pragma once
// TfmCmdSingle: the Command Single window; shows the controller's log, value rows and port state and
// forwards the user's entries.
#include <QDialog>

#include "core/globals.h"

struct LangTables;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class CmdSingleController;
class PanelStatsTip;
class TfmPublic;

namespace cmdsingle {
struct CmdInput;
}

class TfmCmdSingle : public QDialog {
    Q_OBJECT
  public:
    TfmCmdSingle(Globals &g, TfmPublic &pub, QWidget *parent = nullptr);
    ~TfmCmdSingle() override;

    CmdSingleController &controller() { return *logic_; }
    // The language of the status, the refusals and the "not read" mark (English when null).
    void setLanguage(const LangTables *texts);

    QSpinBox *spedID;
    QLineEdit *edAddr;
    QRadioButton *rdbtnPara, *rdbtnHex;
    QLineEdit *edWrDatHex, *edWrDatDec;
    QPushButton *btnWrite;
    QSpinBox *spedRdDatLen;
    QPushButton *btnRead;
    QTableWidget *strgdValue;
    QPlainTextEdit *Memo1;
    QStatusBar *staBar;
    QLabel *staPanel0, *staPanel1;
    QLabel *lblID, *lblAddr, *lblWrDatHex, *lblWrDatDec, *lblRdDatLen, *lblInWord;

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    cmdsingle::CmdInput input() const;
    void showGrid();
    void appendToLastLine(const QString &text);
    // The newest log line in view, whatever the user scrolled to.
    void showNewestLine();

    CmdSingleController *logic_;
    // staPanel0's tip: why the port failed, then the line statistics.
    PanelStatsTip *portTip_;
    const LangTables *uiTexts_ = nullptr;
};
