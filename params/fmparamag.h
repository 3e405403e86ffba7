#pragma once
// Parameters Manage window: files, drive link, grids and compare of the parameter tables.
// This skeleton holds the controls; the behaviour is added step by step on top of ParaMagLogic.
#include <QDialog>

#include "core/globals.h"
#include "core/langtables.h"
#include "params/paramag_logic.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class TfmPublic;

class TfmParaMag : public QDialog {
    Q_OBJECT
  public:
    TfmParaMag(Globals &g, TfmPublic &pub, const LangTables &tables, QWidget *parent = nullptr);

    // Refreshes the caption of "Open File" from ConstStr after a load, a close or a language change.
    void SetBtnCap();

    ParaMagLogic &logic() { return logic_; }

    QPushButton *btnOpenFile, *btnCloseFile, *btnSaveFile, *btnConnDrv, *btnCloseCom, *btnRdDr, *btnCompare,
        *btnWrDr;
    QTreeWidget *tvGpDesp;
    QTabWidget *PageControl;
    QWidget *TabSheetF1, *TabSheetF2, *TabSheetDr, *TabSheetComp;
    QFrame *pnlFile1, *pnlFile2, *pnlDrive, *pnlCompare;
    QCheckBox *ckbSelAllF1, *ckbSelAllF2, *ckbSelAllDr;
    QTableWidget *StrGridF1, *StrGridF2, *StrGridDr, *StrGridComp;
    QLabel *lblCompA1, *lblCompB1;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel0;
    QAction *mnLv3SpCn, *mnLv3Eng, *mnLv2Setting, *mnLv2About, *mnLv2Help;

  private:
    QMenuBar *buildMenu();
    QWidget *buildButtonColumn();
    QWidget *buildTablePage(const QString &pageName, const QString &prefix, QFrame **panel,
                            QCheckBox **selAll, QTableWidget **grid, int columns, int valueRows);
    QWidget *buildComparePage();

    Globals &g_;
    TfmPublic &pub_;
    const LangTables &tables_;
    ParaMagLogic logic_;
    QString openFileDesignText_;
};
