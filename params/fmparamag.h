#pragma once
// Parameters Manage window: files, drive link, grids and compare of the parameter tables.
// The rules live in ParaMagLogic; this window mirrors its state in the widgets (sync()) and
// forwards the user's actions to it. Dialogs are shown through execDialog and messages through
// showMessage, files are asked for through askFile, so a test can answer them without a modal box.
#include <QDialog>
#include <QKeySequence>
#include <QUrl>

#include <array>
#include <functional>
#include <vector>

#include "core/globals.h"
#include "texts/langtables.h"
#include "files/safefile.h"
#include "params/drivelinktiming.h"
#include "params/parafilenames.h"
#include "params/paramag_logic.h"

class GridModel;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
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
class TFmProgress;
class TFmWrFin;
class TFmWrSel;
class TFmWrSet;
class TfmPublic;
class DriveSession;

class TfmParaMag : public QDialog {
    Q_OBJECT
  public:
    // `timing`: the pacing of the window's drive link and of its button refresh.
    TfmParaMag(Globals &g, TfmPublic &pub, const LangTables &tables, QWidget *parent = nullptr,
               DriveLinkTiming timing = {});
    ~TfmParaMag() override;

    // The dialogs of the window, created by the application in its fixed order.
    void setDialogs(TFmInput *input, TFmClsFl *closeFile, TFmCpMd *compareMode, TFmSave *save);
    // The dialogs of the drive link: write source, write selection, write done, read progress, and
    // the About window of the Help menu.
    void setDriveDialogs(TFmWrSet *writeSet, TFmWrSel *writeSel, TFmWrFin *writeFin, TFmProgress *progress,
                         QDialog *about);

    // Keeps the File menu's recent parameter files in `uiIniPath` (config/ui.ini); until called they
    // are kept for this run only.
    void useRecentFiles(const QString &uiIniPath);
    const RecentFiles &recentFiles() const { return recent_; }
    // Opens a file of the recent list into the free slot; a file that is gone leaves the list with a
    // message.
    void openRecentFile(const QString &path);

    // Refreshes the caption of "Open File" from ConstStr after a load, a close or a language change.
    void SetBtnCap();
    // Sets the texts this window takes from the language's "Texts" section (check boxes, menu,
    // tooltips, status) after a language change.
    void applyTexts();

    ParaMagLogic &logic() { return logic_; }
    DriveSession &session() { return *session_; }
    // Shows the rules' state in the widgets; call after changing logic() directly.
    void sync();

    // Handlers of the buttons and controls, public so that a test can run them as a click would.
    void btnOpenFileClick();
    void btnCloseFileClick();
    void btnSaveFileClick();
    void btnCompareClick();
    void StrGridF1DblClick(UBYTE t);
    // Ctrl+F: asks for a Pr.No or words of a description and selects the next match in the
    // table on screen.
    void findClick();
    // F3: the next match of what was found last, without asking (asks when nothing was found yet).
    void findNextClick();
    // The user clicked the check box of grid row gridRow (title row 0) of grid t; 3 is StrGridComp.
    void checkboxClicked(int t, int gridRow);
    void PrdTmrTimer();
    void btnConnDrvClick();
    void btnCloseComClick();
    // Read Drive.
    void btnSendClick();
    void btnWrDrClick();
    void mnLv2HelpClick();

    // Asks, for each table that is changed since it was loaded, read or saved, whether to save it,
    // discard it or cancel; true when the caller may go on (every changed table was saved or
    // discarded, and the discarded ones are back as they were loaded or read). `which` are table
    // indexes. `question` (%1 the table's name) replaces the language file's question when given.
    bool keepChanges(std::initializer_list<UBYTE> which, const QString &question = QString());
    // Closing the window or the program: keepChanges for every table.
    bool mayClose() { return keepChanges({TABLE_F1, TABLE_F2, TABLE_DR}); }

    // Answers of askSaveChanges.
    enum class ChangesAnswer { Save, Discard, Cancel };

    // Base name of the user manual in the current directory.
    static const QString kManualName;

    // askFile(save, suggestedName) returns the chosen path or an empty string; a save dialog offers
    // suggestedName.
    std::function<QString(bool save, const QString &suggestedName)> askFile;
    std::function<void(const QString &text)> showMessage;
    // Asks what to find (Ctrl+F); empty: nothing.
    std::function<QString()> askFind;
    // Asks whether to save the changes of a table; `text` names it.
    std::function<ChangesAnswer(const QString &text)> askSaveChanges;
    // Shows a dialog modally and returns its result (kMrOk, kMrCancel, 0 for the close box).
    std::function<int(QDialog *dialog)> execDialog;
    // Opens a document with the desktop's associated program; false when none could be started.
    std::function<bool(const QUrl &url)> openDocument;
    // Writes the COM Setup dialog's selections to the Serial section of config/config2.ini; set by
    // the application (the dialog belongs to the shell).
    std::function<FileResult()> storeComSetup;
    // Option -> Setting: shows the Option dialog, as the main window's item does. Set by the
    // application; unset, the item is disabled.
    std::function<void()> openSettings;
    // Option -> Language: selects and applies language `langId` (0 Chinese, 1 English) as the main
    // window's items do; the window's check mark then follows (applyTexts). Unset: disabled.
    std::function<void(UBYTE langId)> selectLanguage;

    QPushButton *btnOpenFile, *btnCloseFile, *btnSaveFile, *btnConnDrv, *btnCloseCom, *btnRdDr, *btnCompare,
        *btnWrDr;
    QTreeWidget *tvGpDesp;
    QTabWidget *PageControl;
    QWidget *TabSheetF1, *TabSheetF2, *TabSheetDr, *TabSheetComp;
    QFrame *pnlFile1, *pnlFile2, *pnlDrive, *pnlCompare;
    QCheckBox *ckbSelAllF1, *ckbSelAllF2, *ckbSelAllDr;
    QCheckBox *ckbFastRead;
    QTableView *StrGridF1, *StrGridF2, *StrGridDr, *StrGridComp;
    QLabel *lblCompA1, *lblCompB1;
    QLabel *lblCompCount;          // the number of differences, and of those hidden
    QCheckBox *ckbHideReadOnly;    // hides read-only rows of the compare grid
    QStatusBar *StatusBar1;
    QLabel *StatusPanel0;
    QAction *mnLv3SpCn, *mnLv3Eng, *mnLv2Setting, *mnLv2About, *mnLv2Help;
    QTimer *PrdTmr;

  public slots:
    // Escape and the close box (which rejects) ask about unsaved changes first.
    void reject() override;

  protected:
    // The grids' keys: Enter and F2 edit the current row, Space switches its box.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    // Layout and wiring (fmparamag.cpp).
    QMenuBar *buildMenu();
    QWidget *buildButtonColumn();
    QWidget *buildTablePage(const QString &pageName, const QString &prefix, QFrame **panel,
                            QCheckBox **selAll, QTableView **grid, int columns, int valueRows, UBYTE t);
    void connectControls();
    // Ctrl+O, Ctrl+S and F5 click their buttons; F3 finds the next match.
    void wireKeys();
    // The key sequence that clicks `button`, empty when none does (its tooltip names it).
    QKeySequence buttonKeys(const QPushButton *button) const;
    QString msgText(int i) const;
    template <TextId E>
    QString text(E id) const {
        return tables_.text(id);
    }
    QString lastFind_;
    // Find the next row matching `query` after the current one (from the top for a new query).
    void findFrom(const QString &query);
    std::vector<std::pair<const QPushButton *, QKeySequence>> buttonKeys_;
    // The language's texts with the built-in ones for messages the language file lacks.
    LangTables textsWithFallback() const;
    QTableView *grid(UBYTE t) const;

    // Files (fmparamag_files.cpp).
    void buildFileMenu(QMenuBar *bar);
    void syncRecentMenu();
    // Loads `path` into the free slot (after "Open File" or a recent file was chosen).
    void openFileIntoFreeSlot(const QString &path);
    void addRecent(const QString &path);
    QLabel *fileLabel(UBYTE slot, int i) const;
    void fillFileLabels(UBYTE slot);
    void clearFileLabels(UBYTE slot);
    void resetSelectAll(UBYTE t);
    // Saves table src to a file the user chooses; true when it was written.
    bool SaveFile(int src);
    // "File1", "File1 *": the page tab of table t with its changed mark.
    void syncPageTitles();

    // Tree, pages and parameter grids (fmparamag_grids.cpp).
    void wireGrids();
    QVariant cellStyle(UBYTE t, int row, int col, int role) const;
    // A cell as the grids show it: the stored attribute words ("Read-Only", "Writable") in the
    // language's words; every other cell as stored.
    QString shownCell(int col, const QString &stored) const;
    void syncTree();

    // Compare page (fmparamag_compare.cpp).
    QWidget *buildComparePage();
    void wireCompare();
    void compareCheckboxClicked(int gridRow);
    QVariant compareCellStyle(int line, int col, int role) const;
    // A table's name as the compare page shows it ("File1"): its page's caption in the language.
    QString shownTableName(const QString &name) const;
    void syncCompare();

    // Drive (fmparamag_drive.cpp).
    void wireDrive(const DriveLinkTiming &timing);
    void fillDriveLabels();
    void readEnded(bool ok);
    void writeEnded(bool ok);
    bool GridShow(UBYTE src);
    void writeSelOk();
    void ckbFastReadClick(bool on);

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
    TFmWrSet *FmWrSet_ = nullptr;
    TFmWrSel *FmWrSel_ = nullptr;
    TFmWrFin *FmWrFin_ = nullptr;
    TFmProgress *FmProgress_ = nullptr;
    QDialog *FmAbout_ = nullptr;
    DriveSession *session_ = nullptr;
    RecentFiles recent_;
    QMenu *mnLv1File_ = nullptr;
    QList<QAction *> recentActions_;
    int rereadRow_ = -1;  // Drive grid row (below the title) current when a read-all started; -1 none
    int rereadScroll_ = 0;
    std::vector<int> writeRows_;  // table row of each line of the write-selection grid
};
