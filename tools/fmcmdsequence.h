#pragma once
// TfmCmdSequence: the Command Sequence window; shows the controller's rows, status, counters and
// history, and forwards the user's edits and clicks.
#include <QDialog>

#include <functional>

#include "core/globals.h"

struct LangTables;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class CmdSequenceController;
class PanelStatsTip;
class TfmPublic;

class TfmCmdSequence : public QDialog {
    Q_OBJECT
  public:
    enum Column { ColIndex = 0, ColChoose = 1, ColCommand = 2, ColCrc = 3, ColDelay = 4 };

    TfmCmdSequence(Globals &g, TfmPublic &pub, QWidget *parent = nullptr);
    ~TfmCmdSequence() override;

    CmdSequenceController &controller() { return *logic_; }

    // The file dialogs and the message box; replaceable so that tests need no modal window.
    // askFile(save) returns the chosen path or an empty string.
    std::function<QString(bool save)> askFile;
    std::function<void(const QString &text)> showMessage;
    // The language of the status texts, the refusals and the file messages (English when null).
    void setLanguage(const LangTables *texts);

    QTableWidget *strgdCmd;
    QLabel *lblCmdHint, *lblDelayHint;
    QPushButton *btnStart, *btnStop, *btnClrCmd, *btnSave, *btnLoad;
    QLabel *lblSta;
    QGroupBox *gbStatus;
    QLabel *lblSendCtCap, *lblModErrCtCap, *lblCrcErrCtCap, *lblTmOutCtCap, *lblOverlapCap;
    QLabel *lblSendCt, *lblModErrCt, *lblCrcErrCt, *lblTmOutCt, *lblOverlap;
    QPlainTextEdit *Memo1;
    QCheckBox *ckbHistoryEn;
    // What Save wrote, and where.
    QStatusBar *staBar;
    QLabel *staPanel0;

  protected:
    void hideEvent(QHideEvent *event) override;

  private:
    void showRows();
    void showMemo();
    void showSta();
    void showCounters();
    void showRunning(bool running);
    void cellEdited(QTableWidgetItem *item);
    void btnSaveClick();
    void btnLoadClick();

    CmdSequenceController *logic_;
    // staPanel0's tip: what Save wrote, then the line statistics.
    PanelStatsTip *staTip_;
    bool filling_ = false;
    const LangTables *uiTexts_ = nullptr;
};
