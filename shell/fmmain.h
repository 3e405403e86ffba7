#pragma once
// Main window: menus and toolbar that open the tool windows and dialogs; it restores the stored
// language when shown and stores it when closed, which ends the program.
//
// A tool window is modal over the main window by the main window's own rule, not the toolkit's:
// while one is open the menus and buttons that open windows or change the language are disabled, so
// at most one tool window is open and the main window waits for it. The toolkit's modality would drop
// the window manager's close request of a blocked main window (its close box would be dead); this
// way closing the main window asks the open tool window to close first, and ends the program only
// when it did. Every tool window and dialog has the main window as its transient parent: the window
// manager keeps it above the main window and minimises it with it.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QToolButton>
#include <QUrl>

#include <functional>

#include "core/globals.h"

struct LangTables;
class LanguageService;
class MainStatus;
class QAction;
class QLabel;
class QDialog;
class QFrame;
class QMenu;
class QToolBar;

// A toolbar button showing only its picture; its caption is the tooltip, so it follows the language.
class PictureToolButton : public QToolButton {
    Q_OBJECT
  public:
    using QToolButton::QToolButton;

  protected:
    bool event(QEvent *e) override;
};

class TfmMain : public QMainWindow {
    Q_OBJECT
  public:
    TfmMain(Globals &g, LanguageService &language, QWidget *parent = nullptr);
    // Gives the windows set with setWindows back to no parent: their owner deletes them.
    ~TfmMain() override;

    // The windows the menus and toolbar open; set once all windows exist. Each becomes a child window
    // of the main window (its transient parent); the caller keeps owning them.
    struct Windows {
        QDialog *cmdSequence = nullptr;
        QDialog *cmdSingle = nullptr;
        QDialog *scope = nullptr;
        QDialog *paraMag = nullptr;
        QDialog *option = nullptr;
        QDialog *about = nullptr;
    };
    void setWindows(const Windows &w);
    // The tool window open now (Command Sequence, Command Single, Scope, Parameters Manage), or null.
    QDialog *openToolWindow() const { return openTool_; }
    // Shows `status` in the status bar from now on; it outlives this window.
    void setStatus(const MainStatus &status);

    // prcMnSetLangClick with the item of `LANG_ID`: selects and applies that language.
    void prcMnSetLang(UBYTE LANG_ID);

    // Asked before the program ends; false keeps the main window open (a window with unsaved
    // changes whose user chose Cancel). Unset: closing always goes on.
    std::function<bool()> mayClose;

    // Help: opens the user manual (also F1).
    void mnLv2HelpClick();
    // Shows the Option dialog modally: the Setting item, also for a tool window's own Setting item while
    // the main window holds its openers.
    void mnLv2SettingClick();
    // How a message is shown (a manual that cannot be opened); a message box unless replaced.
    std::function<void(const QString &text)> showMessage;
    // Opens a document with the desktop's associated program; false when none could be started.
    std::function<bool(const QUrl &url)> openDocument;

    QAction *mnLv2Open, *mnLv2Save, *mnLv2Divider1, *mnLv2Exit;
    QAction *mnLv2CmdSeq, *mnLv2CmdSgl, *mnLv2Scope, *mnLv2ParaMan;
    QAction *mnLv3SpCn, *mnLv3Eng, *mnLv2Setting, *mnLv2Help, *mnLv2About;
    QToolBar *ToolBar1;
    PictureToolButton *ToolButton1, *ToolButton3, *ToolButton5, *ToolButton7;
    QFrame *ToolButton2, *ToolButton4, *ToolButton6;
    // Status bar panels: port and line settings, "simulated drive", link state.
    // staParaLink: Parameters Manage's own drive link while it is connected.
    QLabel *staPort, *staDrive, *staLink, *staParaLink;

    // The language a failed store of the language file is told in (English when null).
    void setLanguage(const LangTables *texts) { uiTexts_ = texts; }

  signals:
    // The main window was closed and the language stored: the program ends.
    void programEnd();
    // Storing the language on close failed (the old config2.ini is unchanged), or succeeded with a
    // note to show (an unreadable old file kept aside). Emitted before programEnd.
    void fileMessage(const QString &message);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void showStatus(const MainStatus &status);
    const MainStatus *status_ = nullptr;  // from setStatus(); its port tip is asked for on hover
    void FormShow();
    void prcMnSetLangClick(QAction *item);
    static void showModal(QDialog *w);
    // Shows tool window `w` and holds the main window's openers until it is hidden again.
    void showTool(QDialog *w);
    void toolHidden();
    // The actions that open a window or change the language: disabled while a tool window is open.
    QList<QAction *> openers() const;

    Globals &g_;
    LanguageService &language_;
    Windows windows_;
    QList<QPointer<QWidget>> children_;  // the windows given this window as parent
    QPointer<QDialog> openTool_;
    const LangTables *uiTexts_ = nullptr;
};
