/*
 * Builds the main window and decides which other windows may be opened from it. The menu actions
 * carry the behaviour, while the toolbar buttons trigger them and copy their enabled state. One
 * tool window at a time is held in openTool_: showTool sets it and disables the opening actions,
 * and the event filter sees the tool hide and frees them again. setWindows and setStatus supply
 * the other windows and the status after construction; until then the tool actions do nothing. A
 * language choice, from the menu or read on showing, goes through prcMnSetLang, and closeEvent
 * stores it before announcing the program's end.
 */
#include "shell/fmmain.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QtDebug>

#include "shell/mainstatus.h"
#include "shell/pictures.h"
#include "shell/shellsettings.h"
#include "widgets/fixedcolours.h"
#include "widgets/languageservice.h"
#include "widgets/usermanual.h"
#include "widgets/widgetnames.h"

namespace {

// The empty work area of the main window: a quiet gradient with the program's emblem.
class MainBackdrop : public QWidget {
  public:
    explicit MainBackdrop(QWidget *parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient bg(0, 0, 0, height());
        bg.setColorAt(0, QColor(0xf4, 0xf7, 0xfc));
        bg.setColorAt(1, QColor(0xdc, 0xe5, 0xf3));
        p.fillRect(rect(), bg);
        const QIcon logo = pictures::svgIcon(pictures::kLogo, 160);
        // A 160-pixel square, centred across and set 30 pixels above the middle to leave room for
        // the name. At a height of 700 it covers rows 240 to 399, and the text box starts at 399 +
        // 16 = 415.
        const QRect mark(width() / 2 - 80, height() / 2 - 110, 160, 160);
        p.setOpacity(0.18);
        logo.paint(&p, mark);
        p.setOpacity(0.35);
        QFont f = font();
        f.setPixelSize(36);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x17, 0x40, 0x8f));
        p.drawText(QRect(0, mark.bottom() + 16, width(), 48), Qt::AlignCenter,
                   PRODUCT_NAME + QLatin1Char(' ') + VER_STR1);
    }
};

QFrame *divider(QWidget *parent, const char *name) {
    auto *d = new QFrame(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setFrameShape(QFrame::VLine);
    d->setFrameShadow(QFrame::Sunken);
    // Slightly lower than the 48-pixel icons it stands between.
    d->setFixedSize(12, 44);
    return d;
}

}  // namespace

// Takes the tip from text() at the moment it is shown, so a caption changed later, for instance by
// a language switch, needs no separate tool tip kept in step.
bool PictureToolButton::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
        return true;
    }
    return QToolButton::event(e);
}

// Overwrites g_.CurDir at its end, so paths based on that value should be built after this window
// exists.
TfmMain::TfmMain(Globals &g, LanguageService &language, QWidget *parent)
    : QMainWindow(parent), g_(g), language_(language) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Velmora - Main"));
    setWindowIcon(pictures::svgIcon(pictures::kLogo, 64));
    resize(1024, 768);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The menu comes first because the toolbar buttons are connected to its actions.
    buildMenu();
    buildToolBar();
    buildStatusBar();
    setCentralWidget(new MainBackdrop(this));
    showMessage = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    openDocument = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    // FormCreate: the process's current directory, against which every data file is found. It is
    // kept whole whatever its length: a shortened path would name another directory.
    g_.CurDir = QDir::currentPath();
}

void TfmMain::buildMenu() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = namedMenu(QStringLiteral("mnLv1File"), QStringLiteral("&File"), bar);
    mnLv2Open = namedAction(QStringLiteral("mnLv2Open"), QStringLiteral("&Open"), file);
    mnLv2Save = namedAction(QStringLiteral("mnLv2Save"), QStringLiteral("&Save"), file);
    mnLv2Divider1 = file->addSeparator();
    mnLv2Divider1->setObjectName(QStringLiteral("mnLv2Divider1"));
    mnLv2Exit = namedAction(QStringLiteral("mnLv2Exit"), QStringLiteral("E&xit"), file);
    // Open and Save have no function: shown, but disabled, so a click never seems to be lost.
    mnLv2Open->setEnabled(false);
    mnLv2Save->setEnabled(false);
    // Exit ends the program as the close box does (the language is stored on the way).
    mnLv2Exit->setShortcut(QKeySequence::Quit);
    connect(mnLv2Exit, &QAction::triggered, this, &QWidget::close);

    QMenu *tool = namedMenu(QStringLiteral("mnLv1Tool"), QStringLiteral("&Tool"), bar);
    mnLv2CmdSeq = namedAction(QStringLiteral("mnLv2CmdSeq"), QStringLiteral("Cmd Se&quence"), tool);
    mnLv2CmdSgl = namedAction(QStringLiteral("mnLv2CmdSgl"), QStringLiteral("Cmd S&ingle"), tool);
    mnLv2Scope = namedAction(QStringLiteral("mnLv2Scope"), QStringLiteral("&Scope"), tool);
    mnLv2ParaMan = namedAction(QStringLiteral("mnLv2ParaMan"), QStringLiteral("&Para Manage"), tool);
    // These lambdas read windows_ when the action is triggered, not now, because setWindows fills
    // it in only after construction.
    connect(mnLv2CmdSeq, &QAction::triggered, this, [this] { showTool(windows_.cmdSequence); });
    connect(mnLv2CmdSgl, &QAction::triggered, this, [this] { showTool(windows_.cmdSingle); });
    connect(mnLv2Scope, &QAction::triggered, this, [this] { showTool(windows_.scope); });
    connect(mnLv2ParaMan, &QAction::triggered, this, [this] { showTool(windows_.paraMag); });

    QMenu *option = namedMenu(QStringLiteral("mnLv1Option"), QStringLiteral("&Option"), bar);
    QMenu *language = namedMenu(QStringLiteral("mnLv2Language"), QStringLiteral("&Language"), bar, option);
    mnLv3SpCn = namedAction(QStringLiteral("mnLv3SpCn"), QStringLiteral("Simple &Chinese"), language);
    mnLv3Eng = namedAction(QStringLiteral("mnLv3Eng"), QStringLiteral("&English"), language);
    // A QActionGroup is exclusive by default, so checking one language unchecks the other.
    auto *group = new QActionGroup(this);
    mnLv3SpCn->setData(0);  // tag: the language id
    mnLv3Eng->setData(1);
    for (QAction *a : {mnLv3SpCn, mnLv3Eng}) {
        a->setCheckable(true);
        group->addAction(a);
        // Connected to triggered, which setChecked does not emit, so the check mark set by
        // prcMnSetLang does not lead back here.
        connect(a, &QAction::triggered, this, [this, a] { prcMnSetLangClick(a); });
    }
    mnLv2Setting = namedAction(QStringLiteral("mnLv2Setting"), QStringLiteral("&Setting"), option);
    connect(mnLv2Setting, &QAction::triggered, this, &TfmMain::mnLv2SettingClick);

    QMenu *help = namedMenu(QStringLiteral("mnLv1Help"), QStringLiteral("&Help"), bar);
    mnLv2Help = namedAction(QStringLiteral("mnLv2Help"), QStringLiteral("&Help"), help);
    mnLv2Help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(mnLv2Help, &QAction::triggered, this, &TfmMain::mnLv2HelpClick);
    mnLv2About = namedAction(QStringLiteral("mnLv2About"), QStringLiteral("&About"), help);
    connect(mnLv2About, &QAction::triggered, this, [this] { showModal(windows_.about); });
}

void TfmMain::buildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(48, 48));
    // With this action disabled and the context menu off, the user has no built-in way to hide the
    // toolbar.
    ToolBar1->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    const auto button = [this](const char *name, const QString &picture, const char *caption,
                               QAction *opens) {
        auto *b = new PictureToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(caption));
        b->setIcon(pictures::svgIcon(picture, 48));
        b->setIconSize(QSize(48, 48));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, opens, &QAction::trigger);
        // The action is not made the button's default action, so the button keeps its own caption
        // and picture. Only the enabled state is carried over, which is how the buttons go grey
        // while a tool window is open.
        connect(opens, &QAction::changed, b, [b, opens] { b->setEnabled(opens->isEnabled()); });
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1 = button("ToolButton1", pictures::kCmdSequence, "Cmd Sequence", mnLv2CmdSeq);
    ToolButton2 = divider(ToolBar1, "ToolButton2");
    ToolBar1->addWidget(ToolButton2);
    ToolButton3 = button("ToolButton3", pictures::kCmdSingle, "Cmd Single", mnLv2CmdSgl);
    ToolButton4 = divider(ToolBar1, "ToolButton4");
    ToolBar1->addWidget(ToolButton4);
    ToolButton5 = button("ToolButton5", pictures::kScope, "Scope", mnLv2Scope);
    ToolButton6 = divider(ToolBar1, "ToolButton6");
    ToolBar1->addWidget(ToolButton6);
    ToolButton7 = button("ToolButton7", pictures::kParaMag, "Para Manage", mnLv2ParaMan);
}

void TfmMain::buildStatusBar() {
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    const auto panel = [bar](const char *name, int stretch) {
        auto *l = new QLabel(bar);
        l->setObjectName(QString::fromLatin1(name));
        l->setContentsMargins(6, 0, 6, 0);
        // Permanent widgets are not covered by temporary status messages.
        bar->addPermanentWidget(l, stretch);
        return l;
    };
    staPort = panel("staPort", 0);
    staDrive = panel("staDrive", 0);
    staLink = panel("staLink", 0);
    staParaLink = panel("staParaLink", 1);
}

// Keeps a pointer for the port tip, so the status must outlive this window; App declares it before
// the windows, which ensures that. The first showStatus is needed because the signal tells only of
// later changes.
void TfmMain::setStatus(const MainStatus &status) {
    status_ = &status;
    staPort->installEventFilter(this);
    connect(&status, &MainStatus::changed, this, [this, &status] { showStatus(status); });
    showStatus(status);
}

void TfmMain::showStatus(const MainStatus &status) {
    staPort->setText(status.portText());
    staDrive->setText(status.driveText());
    // A panel with nothing to say is hidden so that it leaves no gap; staPort alone is always
    // shown.
    staDrive->setVisible(!status.driveText().isEmpty());
    staLink->setText(status.linkText());
    staLink->setVisible(!status.linkText().isEmpty());
    staLink->setToolTip(status.lostReason());
    staParaLink->setText(status.driveLinkText());
    staParaLink->setVisible(!status.driveLinkText().isEmpty());
    // A lost port stands out in a fixed red panel whose text reads on it in any palette.
    if (status.link() == MainStatus::Link::Lost)
        setFixedBackground(staLink, QColor(0xB0, 0x00, 0x20));
    else
        clearFixedBackground(staLink);
}

// App holds these dialogs in unique_ptrs, while Qt deletes a widget's children with it. Detaching
// those still alive leaves each with one owner. Entries of dialogs already destroyed are null
// through QPointer and are skipped.
TfmMain::~TfmMain() {
    for (const QPointer<QWidget> &w : children_)
        if (w) w->setParent(nullptr);
}

// Makes the dialogs children of the main window. Those already parented here are skipped, so a
// second call does not list them twice.
void TfmMain::setWindows(const Windows &w) {
    windows_ = w;
    for (QDialog *d : {w.cmdSequence, w.cmdSingle, w.scope, w.paraMag, w.option, w.about}) {
        if (!d || d->parentWidget() == this) continue;
        // The flags are passed along because setParent without them would turn the dialog into a
        // widget embedded in this window.
        d->setParent(this, d->windowFlags());
        children_ << d;
    }
    // Only the tool windows are watched; Option and About run modally through exec() and need no
    // tracking.
    for (QDialog *tool : {w.cmdSequence, w.cmdSingle, w.scope, w.paraMag})
        if (tool) tool->installEventFilter(this);
}

// The actions locked while a tool window is open. Exit and Help are left out so that they stay
// usable, and Open and Save must stay out because toolHidden enables everything listed here.
QList<QAction *> TfmMain::openers() const {
    return {mnLv2CmdSeq, mnLv2CmdSgl, mnLv2Scope,   mnLv2ParaMan,
            mnLv3SpCn,   mnLv3Eng,    mnLv2Setting, mnLv2About};
}

// exec() returns only when the dialog is closed, and its modality blocks the main window
// meanwhile, so no opener has to be disabled.
void TfmMain::showModal(QDialog *w) {
    if (w) w->exec();
}

void TfmMain::showTool(QDialog *w) {
    if (!w) return;
    if (openTool_) {  // a window opened by a shortcut racing the disabled menu
        openTool_->raise();
        openTool_->activateWindow();
        return;
    }
    // Recorded before show(), so that the event filter already recognises the window's first
    // events.
    openTool_ = w;
    for (QAction *a : openers()) a->setEnabled(false);
    w->show();
    w->raise();
    w->activateWindow();
}

// Counterpart of showTool, called from the event filter so that every way of hiding the tool ends
// here. A main window that is itself hidden is not activated.
void TfmMain::toolHidden() {
    openTool_ = nullptr;
    for (QAction *a : openers()) a->setEnabled(true);
    if (isVisible()) activateWindow();
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event) {
    // The line statistics change with every exchange: the tip is made as it is shown.
    if (watched == staPort && event->type() == QEvent::ToolTip && status_)
        staPort->setToolTip(status_->portTip());
    // All tool windows carry this filter, but only the one recorded as open counts. The event is
    // passed on in every case, so the tool handles it as usual.
    if (openTool_ && watched == openTool_) {
        // Closed or hidden by the program, not minimised: the main window is free again.
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // This clears openTool_, so it must not be used again in this call.
            toolHidden();
        } else if (event->type() == QEvent::WindowStateChange && openTool_->isMinimized() != isMinimized()) {
            // Minimised alone, the tool window would leave the main window looking frozen.
            setWindowState(openTool_->isMinimized() ? windowState() | Qt::WindowMinimized
                                                    : windowState() & ~Qt::WindowMinimized);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The opposite direction to the event filter: the tool follows the main window. Both act only when
// the two states differ, which ends the exchange. Minimising the main window minimises the tool,
// whose own change then finds both equal and does nothing.
void TfmMain::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !openTool_ || openTool_->isMinimized() == isMinimized())
        return;
    // Only the minimised bit is changed, so a maximised tool window comes back maximised.
    openTool_->setWindowState(isMinimized() ? openTool_->windowState() | Qt::WindowMinimized
                                            : openTool_->windowState() & ~Qt::WindowMinimized);
    if (!isMinimized()) openTool_->raise();
}

// openUserManual gives back an empty text on success and otherwise the reason, which is shown.
// openDocument is handed in so that the way of opening can be replaced.
void TfmMain::mnLv2HelpClick() {
    if (const QString why = openUserManual(g_.DataDir, uiTexts_, openDocument); !why.isEmpty())
        showMessage(why);
}

void TfmMain::mnLv2SettingClick() {
    showModal(windows_.option);
}

void TfmMain::prcMnSetLangClick(QAction *item) {
    prcMnSetLang(UBYTE(item->data().toInt()));
}

// The single path for setting the language: the global id, the check mark and the windows' texts
// change together. Id 0 checks Chinese, and any other value checks English.
void TfmMain::prcMnSetLang(UBYTE LANG_ID) {
    g_.UbLangId = LANG_ID;
    (LANG_ID == 0 ? mnLv3SpCn : mnLv3Eng)->setChecked(true);
    language_.prcSetLanguage(LANG_ID);
}

void TfmMain::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, as on restoring a minimised window. Reading
    // the file again then would undo a choice made since, because closeEvent is what stores it:
    // start with 0, pick 1, minimise and restore, and 1 must remain.
    if (!event->spontaneous()) FormShow();
}

void TfmMain::FormShow() {
    prcMnSetLang(readLanguageId(config2Path(g_.CurDir)));
}

// Both objections are heard before anything is stored: first the open tool window's, then
// mayClose's. Either one keeps the program running with the settings file untouched.
void TfmMain::closeEvent(QCloseEvent *event) {
    // The open tool window asks its own question (unsaved edits, a run) and may stay open.
    if (openTool_ && openTool_->isVisible() && !openTool_->close()) {
        event->ignore();
        return;
    }
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    const QString path = config2Path(g_.CurDir);
    // A problem with storing the language is reported but does not hold up the closing.
    if (const FileResult stored = writeLanguageId(path, g_.UbLangId); !stored.message.isEmpty())
        emit fileMessage(stored.worded(uiTexts_));
    event->accept();
    // Comes last, when nothing can refuse any more and the language has been dealt with.
    emit programEnd();
}
