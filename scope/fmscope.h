#pragma once
// Scope window: samples up to eight monitor variables of the drive and draws them as a strip chart,
// with the channel grid, the status lamps and the three measuring cursors. Acquisition, the sample
// store, the readouts and the files are scope_core's (ScopeAcquisition, SampleStore, cursors.h,
// datfile.h); this window shows them and forwards the engineer's actions. UI thread only.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "core/globals.h"
#include "files/safefile.h"
#include "scope/cursors.h"
#include "scope/samplestore.h"
#include "scope/scopeformat.h"
#include "scope/scopetexts.h"
#include "scope/scopetiming.h"
#include "texts/langtables.h"

class QAction;
class QImage;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QRubberBand;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class QToolBar;
class QToolButton;
class ScopeAcquisition;
struct PortError;
class ScopeChart;
class TfmPublic;
class PanelStatsTip;

class TfmScope : public QDialog {
    Q_OBJECT
  public:
    // `recordDir`: folder of the nine recording files (dat/temp relative to the current directory);
    // `timing`: the acquisition's schedule tick and connect limit.
    TfmScope(Globals &g, TfmPublic &pub, QWidget *parent = nullptr, const QString &recordDir = QString(),
             ScopeTiming timing = {});
    ~TfmScope() override;

    // The language's texts of the window's status and messages (English until set); the caller keeps
    // them alive.
    void setTexts(const LangTables &texts);

    QToolBar *ToolBar1;
    QToolButton *btnRun, *btnStop, *btnSettable, *btnSave, *btnLoad, *btnVerLine, *btnPeriod, *btnPP,
        *btnCurChSel, *btnAxesPan, *btnAxesZoom, *btnZoomBox, *btnZoomAll, *btnConn, *btnCsv, *btnPng;
    QMenu *mnCurChSel;
    ScopeChart *Chart1;
    QList<QLineSeries *> lineSeries;  // LineCh1..LineCh8, then LineSta (never drawn)
    QTableWidget *StringGrid1;
    QList<QLineEdit *> EditList;  // latest value of each channel, over the "Latest Value" cells
    QComboBox *cbbStatus;
    QComboBox *cbbInterval;
    QGroupBox *grpStatus, *grpCursor;
    QList<QFrame *> StaLampList;  // spRunSta, spStopSta, spFwdSta, spRevSta, spErrSta, spWarnSta
    QLabel *lblSampleFaults;      // failed and skipped samples of the run
    QLabel *lblFastest;           // the fastest interval the link allows
    QLabel *lblAdapterLatency;  // a link to how a USB adapter's latency timer is lowered; hidden without one
    QLabel *lblCurCh, *lblCurFunc, *lblCurVal, *lblCurTime;
    QList<QFrame *> CurList;  // pnVerLine, pnPrdLine1, pnPrdLine2, pnPPLine1, pnPPLine2
    QStatusBar *staBar;
    QLabel *staPanel0, *staPanel1;
    QTimer tmTest2;
    QTimer frameTimer_;  // one chart redraw per screen frame during a run

    // Answers of askSaveRun.
    enum class RunAnswer { Save, Discard, Cancel };

    // Swappable so that tests meet no modal box. askFile: kind "dat", "csv" or "png"; empty = cancelled.
    std::function<QString(bool save, const QString &kind)> askFile;
    std::function<void(const QString &text)> showMessage;
    std::function<bool(const QString &question)> askYesNo;
    // Asks whether to save the samples of the last run before an action drops them.
    std::function<RunAnswer(const QString &question)> askSaveRun;

    ScopeAcquisition &acquisition() { return *acq_; }
    bool LoadDatFlag() const { return LoadDatFlag_; }
    // What the chart, the cursors, Save and the exports work on: the loaded file while one is viewed,
    // else the last (or current) run.
    const SampleStore &shownStore() const;
    const StaLamps &lamps() const { return lamps_; }
    int CurChnIdx() const { return CurChnIdx_; }

    // Handlers, public so that the shell and tests can drive them like the buttons do.
    void btnConnClick();
    void btnRunClick();
    void btnStopClick();
    void btnSaveClick();
    void btnLoadClick();
    bool loadFile(const QString &path);  // Load with a chosen file; false (and a message) when refused
    void btnCsvClick();
    void btnPngClick();
    // The chart as shown with a legend below it (the file shown, each channel's variable and gain).
    QImage chartPicture() const;
    void btnZoomAllClick();
    void mnCurChClick(int m);
    // Offers to save the run a crash cut short (recording files left open); true when one was saved.
    bool offerRecovery();
    // Closing (the close box, Escape, close()): an unsaved run is asked about first; on Cancel the
    // window stays open (and a close event is ignored).
    void reject() override;

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    template <TextId E>
    QString text(E id) const {
        return uiText(texts_, id);
    }
    QToolBar *buildToolBar();
    QWidget *buildChart();
    QWidget *buildChannelGrid();
    QWidget *buildSidePanel();
    void placeValueFields();
    void wireAcquisition();

    // Acquisition events.
    void onConnected();
    void connectEnded(const QString &status, const QString &message);  // refused, timed out or port gone
    // The port state in the status bar: the fixed text, and the reason when the port did not open.
    void showPortState(const PortError &error);
    void onRunPhaseStarted();
    void onSamples();
    // The screen's frame period in ms (16 at 60 Hz).
    int frameIntervalMs() const;
    void onRunStopped();
    void setRunningUi(bool running);
    void showFaults();
    void showRecordingResult(const FileResult &recording);  // the close result of a run's recording
    QString connectedText() const;                          // the status-bar text while connected
    void onLinkLost(const QString &why);
    // Whether an action that drops the last run may go on: true when nothing unsaved is lost, or the
    // user saved it or let it go; `question` says which action drops it.
    bool mayDropRun(ScopeTx question);
    // Saves `store` as the user names it; the status bar says where. True when every sample was written.
    bool saveStore(const SampleStore &store);
    // "Saved as …" for one file, "… in n parts, the first …" for a recording saved in parts.
    QString savedText(const QStringList &written, ScopeTx oneFile, ScopeTx inParts) const;
    void showLatestValues();
    void showLastRun();  // the chart and latest values of the run in the acquisition's store
    void leaveFileView();

    // Grid.
    TChSet gridChannelSet() const;
    void setGridRow(int k, bool enabled, UBYTE idx);
    void gridItemChanged(QTableWidgetItem *item);
    void gridCellSelected(int row, int column);
    void cbbStatusChange(int i);
    UWORD intervalOfList() const;
    // Enables the intervals the link allows (its line settings and what it measured of the drive)
    // and says which is the fastest and why.
    void offerIntervals();
    void commitGridEdit();  // ends an open gain edit so that its rule applies first

    // Lamps and cursors.
    static QString channelCaption(int m);     // of btnCurChSel, with its mnemonic
    static QString channelLabelStyle(int m);  // lblCurCh in the channel's colour
    void StaLampUpd();
    void paintLamps(const LampColors &colors);
    void ToolbarChk(QToolButton *btn);
    void CurChk(int IDX);
    void cursorButtonClicked(QToolButton *btn, bool down);
    void CurVerValUpd();
    void CurPrdValUpd();
    void CurPPValUpd();
    void updateActiveReadout();
    int activeCursorKind() const;  // LN_TP kind of the pressed cursor button, -1 when none is down
    void placeCursorLines();       // the shown lines where their data positions lie on screen
    void moveLine(QFrame *line, const QPointF &viewPos);
    bool chartKey(QEvent *event);
    void clearReadings();  // cursors released, readouts and lamps blank

    // Chart tools.
    enum class Tool { None, PanHor, PanVer, Zoom };
    bool chartMouse(QEvent *event);
    bool lineMouse(QFrame *line, QEvent *event);
    void tmTest2Timer();
    void setChartBackground(const QColor &c);

    Globals &g_;
    TfmPublic &pub_;
    std::unique_ptr<ScopeAcquisition> acq_;
    QString recordDir_;
    bool LoadDatFlag_ = false;
    QString loadedFile_;  // the file viewed while LoadDatFlag_, named in the title
    QString baseTitle_;
    UWORD UwItvDat = 100;
    SampleStore fileStore_;  // the loaded file; its channel set locks the enable boxes while viewed
    // The user's channel rows and interval while a file is shown, given back when the file view is left.
    struct UserRow {
        Qt::CheckState enabled = Qt::Unchecked;
        QString status, gain, sign, index;
        Qt::ItemFlags gainFlags;
    };
    std::array<UserRow, kScopeChannels> userRows_;
    int userInterval_ = itemOfInterval(kDefaultIntervalMs);
    StaLamps lamps_;
    int CurChnIdx_ = 0;
    bool fillingGrid_ = false;
    bool recoveryOffered_ = false;
    bool savingRun_ = false;  // askFile is asked for the run's file name, also while a file is viewed
    quint64 shownRevision_ = 0;
    Tool tool_ = Tool::None;
    QPoint toolStart_;
    QRubberBand *zoomBand_ = nullptr;
    QFrame *dragLine_ = nullptr;
    CursorLines cursorLines_;
    const LangTables *texts_ = nullptr;
    // staPanel0's tip: why the port failed or was lost, then the line statistics.
    PanelStatsTip *portTip_ = nullptr;
};
