#pragma once
// Parameters Manage window: files, drive link, grids and compare of the parameter tables.
// The rules live in ParaMagLogic; this window mirrors its state in the widgets (sync()) and
// forwards the user's actions to it. Dialogs are shown through execDialog and messages through
// showMessage, files are asked for through askFile, so a test can answer them without a modal box.
#include <QDialog>

#include <array>
#include <functional>

#include "core/globals.h"
#include "core/langtables.h"
#include "params/paramag_logic.h"

class GridModel;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TFmClsFl;
class TFmCpMd;
class TFmInput;
class TFmSave;
class TfmPublic;

class TfmParaMag : public QDialog {
    Q_OBJECT
  public:
    TfmParaMag(Globals &g, TfmPublic &pub, const LangTables &tables, QWidget *parent = nullptr);
    ~TfmParaMag() override;

    // The dialogs of the window, created by the application in its fixed order.
    void setDialogs(TFmInput *input, TFmClsFl *closeFile, TFmCpMd *compareMode, TFmSave *save);

    // Refreshes the caption of "Open File" from ConstStr after a load, a close or a language change.
    void SetBtnCap();

    ParaMagLogic &logic() { return logic_; }
    // Shows the rules' state in the widgets; call after changing logic() directly.
    void sync();

    // Handlers of the buttons and controls, public so that a test can run them as a click would.
    void btnOpenFileClick();
    void btnCloseFileClick();
    void btnSaveFileClick();
    void btnCompareClick();
    void StrGridF1DblClick(UBYTE t);
    // The user clicked the check box of grid row gridRow (title row 0) of grid t; 3 is StrGridComp.
    void checkboxClicked(int t, int gridRow);
    void PrdTmrTimer();

    // askFile(save) returns the chosen path or an empty string.
    std::function<QString(bool save)> askFile;
    std::function<void(const QString &text)> showMessage;
    // Shows a dialog modally and returns its result (kMrOk, kMrCancel, 0 for the close box).
    std::function<int(QDialog *dialog)> execDialog;

    QPushButton *btnOpenFile, *btnCloseFile, *btnSaveFile, *btnConnDrv, *btnCloseCom, *btnRdDr, *btnCompare,
        *btnWrDr;
    QTreeWidget *tvGpDesp;
    QTabWidget *PageControl;
    QWidget *TabSheetF1, *TabSheetF2, *TabSheetDr, *TabSheetComp;
    QFrame *pnlFile1, *pnlFile2, *pnlDrive, *pnlCompare;
    QCheckBox *ckbSelAllF1, *ckbSelAllF2, *ckbSelAllDr;
    QTableView *StrGridF1, *StrGridF2, *StrGridDr, *StrGridComp;
    QLabel *lblCompA1, *lblCompB1;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel0;
    QAction *mnLv3SpCn, *mnLv3Eng, *mnLv2Setting, *mnLv2About, *mnLv2Help;
    QTimer *PrdTmr;

  private:
    QMenuBar *buildMenu();
    QWidget *buildButtonColumn();
    QWidget *buildTablePage(const QString &pageName, const QString &prefix, QFrame **panel,
                            QCheckBox **selAll, QTableView **grid, int columns, int valueRows, UBYTE t);
    QWidget *buildComparePage();
    QVariant cellStyle(UBYTE t, int row, int col, int role) const;
    void connectControls();
    QLabel *fileLabel(UBYTE slot, int i) const;
    void fillFileLabels(UBYTE slot);
    void clearFileLabels(UBYTE slot);
    void resetSelectAll(UBYTE t);
    void SaveFile(int src);
    QString msgText(int i) const;
    QTableView *grid(UBYTE t) const;
    void syncTree();

    Globals &g_;
    TfmPublic &pub_;
    const LangTables &tables_;
    ParaMagLogic logic_;
    QString openFileDesignText_;
    std::array<GridModel *, 3> gridModels_{};
    GridModel *compareModel_ = nullptr;
    quint64 treeSeen_ = ~quint64(0);
    bool syncing_ = false;
    TFmInput *FmInput_ = nullptr;
    TFmClsFl *FmClsFl_ = nullptr;
    TFmCpMd *FmCpMd_ = nullptr;
    TFmSave *FmSave_ = nullptr;
};
