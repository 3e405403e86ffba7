#pragma once
// Main window: menus and toolbar that open the tool windows and dialogs modally; it restores the
// stored language when shown and stores it when closed, which ends the program.
#include <QMainWindow>
#include <QToolButton>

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

    // The windows the menus and toolbar open; set once all windows exist.
    struct Windows {
        QDialog *cmdSequence = nullptr;
        QDialog *cmdSingle = nullptr;
        QDialog *scope = nullptr;
        QDialog *paraMag = nullptr;
        QDialog *option = nullptr;
        QDialog *about = nullptr;
    };
    void setWindows(const Windows &w) { windows_ = w; }
    // Shows `status` in the status bar from now on; it outlives this window.
    void setStatus(const MainStatus &status);

    // prcMnSetLangClick with the item of `LANG_ID`: selects and applies that language.
    void prcMnSetLang(UBYTE LANG_ID);

    // Asked before the program ends; false keeps the main window open (a window with unsaved
    // changes whose user chose Cancel). Unset: closing always goes on.
    std::function<bool()> mayClose;

    QAction *mnLv2Open, *mnLv2Save, *mnLv2Divider1, *mnLv2Exit;
    QAction *mnLv2CmdSeq, *mnLv2CmdSgl, *mnLv2Scope, *mnLv2ParaMan;
    QAction *mnLv3SpCn, *mnLv3Eng, *mnLv2Setting, *mnLv2About;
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

  private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void showStatus(const MainStatus &status);
    void FormShow();
    void prcMnSetLangClick(QAction *item);
    static void showModal(QDialog *w);

    Globals &g_;
    LanguageService &language_;
    Windows windows_;
    const LangTables *uiTexts_ = nullptr;
};
