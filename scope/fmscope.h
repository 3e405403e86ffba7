#pragma once
// Scope window: samples up to eight monitor variables of the drive and draws them as a strip chart.
// This skeleton holds the controls; acquisition, recording and measurement build on it.
#include <QDialog>
#include <QList>
#include <QTimer>

#include "core/globals.h"

class QAction;
class QChart;
class QChartView;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QStatusBar;
class QTableWidget;
class QToolBar;
class QToolButton;
class TfmPublic;

class TfmScope : public QDialog {
    Q_OBJECT
  public:
    TfmScope(Globals &g, TfmPublic &pub, QWidget *parent = nullptr);

    QToolBar *ToolBar1;
    QToolButton *btnRun, *btnStop, *btnSettable, *btnSave, *btnLoad, *btnVerLine, *btnPeriod, *btnPP,
        *btnCurChSel, *btnAxesPan, *btnAxesZoom, *btnZoomBox, *btnZoomAll, *btnConn;
    QMenu *mnCurChSel;
    QChartView *Chart1;
    QList<QLineSeries *> lineSeries;  // LineCh1..LineCh8, then LineSta (never drawn)
    QTableWidget *StringGrid1;
    QList<QLineEdit *> EditList;  // latest value of each channel, over the "Latest Value" cells
    QComboBox *cbbStatus;
    QComboBox *cbbInterval;
    QGroupBox *grpStatus, *grpCursor;
    QList<QFrame *> StaLampList;  // spRunSta, spStopSta, spFwdSta, spRevSta, spErrSta, spWarnSta
    QLabel *lblCurCh, *lblCurFunc, *lblCurVal;
    QList<QFrame *> CurList;  // pnVerLine, pnPrdLine1, pnPrdLine2, pnPPLine1, pnPPLine2
    QStatusBar *staBar;
    QLabel *staPanel0, *staPanel1;
    QTimer tmTest2;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    QToolBar *buildToolBar();
    QWidget *buildChart();
    QWidget *buildChannelGrid();
    QWidget *buildSidePanel();
    void placeValueFields();

    Globals &g_;
    TfmPublic &pub_;
};
