// Parameters Manage window: building the layout, wiring its controls to the areas' handlers, and
// showing the rules' state in the widgets (sync). The areas live in fmparamag_files.cpp,
// fmparamag_grids.cpp, fmparamag_compare.cpp and fmparamag_drive.cpp.
#include "params/fmparamag.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "params/drivesession.h"
#include "params/gridmodel.h"
#include "params/paragridview.h"
#include "params/paramstexts.h"
#include "widgets/dialogparts.h"
#include "widgets/widgetnames.h"

namespace {

// Fixed captions of the identification panels, left column (B rows) then right column (D rows).
const QStringList kPanelCaptionsB = {QStringLiteral("Model No.:"),     QStringLiteral("Version:"),
                                     QStringLiteral("Rated Current:"), QStringLiteral("Rated Voltage"),
                                     QStringLiteral("kW(HP):"),        QStringLiteral("File Path:")};
// Each table page shows this whole column, as buildTablePage takes its row count from the list's
// size.
const QStringList kPanelCaptionsD = {QStringLiteral("Type:"), QStringLiteral("Serial:"),
                                     QStringLiteral("Model:")};

// Texts shown when the language file lacks the message (Msg[i]).
const QStringList kMsgFallback = {QStringLiteral("The com port cannot be opened."),
                                  QStringLiteral("No answer from the drive."),
                                  QStringLiteral("Communication error."),
                                  QStringLiteral("The file cannot be read."),
                                  QStringLiteral("File saved."),
                                  QStringLiteral("Both file slots are in use."),
                                  QStringLiteral("This file is already loaded.")};

// Tooltips of the button column, by button: what the button does, in the words of its caption.
const std::array<std::pair<const char *, ParamsTx>, 8> kButtonTips = {{
    {"btnOpenFile", ParamsTx::TipOpenFile},
    {"btnCloseFile", ParamsTx::TipCloseFile},
    {"btnSaveFile", ParamsTx::TipSaveFile},
    {"btnConnDrv", ParamsTx::TipConnDrv},
    {"btnCloseCom", ParamsTx::TipCloseCom},
    {"btnRdDr", ParamsTx::TipRdDr},
    {"btnCompare", ParamsTx::TipCompare},
    {"btnWrDr", ParamsTx::TipWrDr},
}};

}  // namespace

// The order matters: menu, buttons and pages create the widgets, then the drive and the controls
// are wired, and applyTexts comes last because it looks up buttons by name, reads the keys stored
// by wireKeys and ends in a full sync.
TfmParaMag::TfmParaMag(Globals &g, TfmPublic &pub, const LangTables &tables, QWidget *parent,
                       DriveLinkTiming timing)
    : QDialog(parent), g_(g), pub_(pub), tables_(tables) {
    setObjectName(QStringLiteral("fmParaMag"));
    setWindowTitle(QStringLiteral("Velmora - Parameters Manage"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The window opens maximized; this is the size it takes when the user restores it.
    resize(1024, 700);
    setWindowState(Qt::WindowMaximized);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // A QDialog has no menu bar of its own, so the layout holds it above the other contents.
    root->setMenuBar(buildMenu());

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 4);
    // The button column with the group tree beside the pages; the user can give the tree more room.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splParaMag"));
    // Neither side can be dragged down to nothing, so the buttons and the pages stay reachable.
    split->setChildrenCollapsible(false);
    split->addWidget(buildButtonColumn());

    // The order of the addTab calls is fixed: the widget(0) to widget(3) lookups below rely on it,
    // and sync uses the logic's page number directly as the tab index.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(buildTablePage(QStringLiteral("TabSheetF1"), QStringLiteral("F1"), &pnlFile1,
                                       &ckbSelAllF1, &StrGridF1, 10, 6, TABLE_F1),
                        QStringLiteral("File1"));
    PageControl->addTab(buildTablePage(QStringLiteral("TabSheetF2"), QStringLiteral("F2"), &pnlFile2,
                                       &ckbSelAllF2, &StrGridF2, 10, 6, TABLE_F2),
                        QStringLiteral("File2"));
    PageControl->addTab(buildTablePage(QStringLiteral("TabSheetDr"), QStringLiteral("Dr"), &pnlDrive,
                                       &ckbSelAllDr, &StrGridDr, 13, 5, TABLE_DR),
                        QStringLiteral("Drive"));
    PageControl->addTab(buildComparePage(), QStringLiteral("Compare"));
    TabSheetF1 = PageControl->widget(0);
    TabSheetF2 = PageControl->widget(1);
    TabSheetDr = PageControl->widget(2);
    TabSheetComp = PageControl->widget(3);
    // buildTablePage creates these frames without a name, so they get theirs here.
    pnlFile1->setObjectName(QStringLiteral("pnlFile1"));
    pnlFile2->setObjectName(QStringLiteral("pnlFile2"));
    pnlDrive->setObjectName(QStringLiteral("pnlDrive"));
    StrGridDr->setEnabled(false);
    split->addWidget(PageControl);
    // Extra width goes to the pages; the button column grows only when the user drags the
    // splitter.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    body->addWidget(split);
    root->addLayout(body, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(QStringLiteral("Off"), StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    markAsDataText(StatusPanel0);
    StatusPanel0->setMinimumWidth(80);
    StatusBar1->addWidget(StatusPanel0);
    root->addWidget(StatusBar1);

    // Hidden until PrdTmrTimer shows the ones that the logic's button states ask for.
    for (QCheckBox *c : {ckbSelAllF1, ckbSelAllF2, ckbSelAllDr}) c->hide();
    openFileDesignText_ = btnOpenFile->text();

    askFile = [this](bool save, const QString &suggestedName) {
        // Saving appends ".xml" before the dialog asks whether to replace, so the question is
        // about the file that will really be written.
        return askFileName(this, save, QStringLiteral("xml files(*.xml)"), QStringLiteral("xml"), true,
                           suggestedName);
    };
    showMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    // Escape counts as the Cancel button in this message box, and whatever is neither Save nor
    // Discard is mapped to Cancel, so dismissing the question never discards changes.
    askSaveChanges = [this](const QString &text) {
        const auto b = QMessageBox::question(this, windowTitle(), text,
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                             QMessageBox::Save);
        return b == QMessageBox::Save      ? ChangesAnswer::Save
               : b == QMessageBox::Discard ? ChangesAnswer::Discard
                                           : ChangesAnswer::Cancel;
    };
    execDialog = [](QDialog *dialog) { return dialog->exec(); };
    // The last search text is offered again. getText returns an empty string when the user
    // cancels, and as its ok flag is not asked for, cancelling and entering nothing give the same
    // result.
    askFind = [this] {
        return QInputDialog::getText(this, windowTitle(), text(ParamsTx::FindPrompt), QLineEdit::Normal,
                                     lastFind_);
    };
    openDocument = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    wireDrive(timing);

    PrdTmr = new QTimer(this);
    PrdTmr->setObjectName(QStringLiteral("PrdTmr"));
    PrdTmr->setInterval(timing.buttonRefresh);
    connect(PrdTmr, &QTimer::timeout, this, &TfmParaMag::PrdTmrTimer);
    // The ticks come from the event loop, so the rest of the constructor runs before the first
    // one. Starting the timer here does not call PrdTmrTimer with controls still unwired.
    PrdTmr->start();
    connectControls();
    applyTexts();
}

TfmParaMag::~TfmParaMag() = default;

// Stores the pointers as they are. The About dialog is not among them, which is why its menu
// handler tests FmAbout_ before use.
void TfmParaMag::setDialogs(TFmInput *input, TFmClsFl *closeFile, TFmCpMd *compareMode, TFmSave *save) {
    FmInput_ = input;
    FmClsFl_ = closeFile;
    FmCpMd_ = compareMode;
    FmSave_ = save;
}

// Runs before buildButtonColumn in the constructor, so the button members are not yet usable while
// the menus are built.
QMenuBar *TfmParaMag::buildMenu() {
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    buildFileMenu(bar);
    QMenu *option = bar->addMenu(QStringLiteral("&Option"));
    option->setObjectName(QStringLiteral("mnLv1Option"));
    // The menu and the action that stands for it in the bar are two objects; both carry the name,
    // so a lookup by either type finds it.
    option->menuAction()->setObjectName(QStringLiteral("mnLv1Option"));
    QMenu *lang = option->addMenu(QStringLiteral("&Language"));
    lang->setObjectName(QStringLiteral("mnLv2Language"));
    lang->menuAction()->setObjectName(QStringLiteral("mnLv2Language"));
    mnLv3SpCn = namedAction(QStringLiteral("mnLv3SpCn"), QStringLiteral("Simple &Chinese"), lang);
    mnLv3Eng = namedAction(QStringLiteral("mnLv3Eng"), QStringLiteral("&English"), lang);
    // The language items select the program's language as the main window's do (selectLanguage);
    // their check mark follows the language applied (applyTexts).
    auto *group = new QActionGroup(this);
    // An action group is exclusive by default, so checking one language unchecks the other.
    for (QAction *a : {mnLv3SpCn, mnLv3Eng}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Only a starting state: applyTexts checks the item that belongs to g_.UbLangId before the
    // constructor ends.
    mnLv3SpCn->setChecked(true);
    mnLv2Setting = namedAction(QStringLiteral("mnLv2Setting"), QStringLiteral("&Setting"), option);
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnLv1Help"));
    help->menuAction()->setObjectName(QStringLiteral("mnLv1Help"));
    mnLv2About = namedAction(QStringLiteral("mnLv2About"), QStringLiteral("&About"), help);
    mnLv2Help = namedAction(QStringLiteral("mnLv2Help"), QStringLiteral("&Help"), help);
    return bar;
}

QWidget *TfmParaMag::buildButtonColumn() {
    auto *col = new QWidget(this);
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    btnOpenFile = namedButton(QStringLiteral("btnOpenFile"), QStringLiteral("Open File"), col);
    btnCloseFile = namedButton(QStringLiteral("btnCloseFile"), QStringLiteral("&Close File"), col);
    btnSaveFile = namedButton(QStringLiteral("btnSaveFile"), QStringLiteral("&Save To File"), col);
    btnConnDrv = namedButton(QStringLiteral("btnConnDrv"), QStringLiteral("Co&nnect Drive"), col);
    btnCloseCom = namedButton(QStringLiteral("btnCloseCom"), QStringLiteral("&Disconnect Drive"), col);
    btnRdDr = namedButton(QStringLiteral("btnRdDr"), QStringLiteral("&Read Drive"), col);
    ckbFastRead = new QCheckBox(QStringLiteral("Fast re&ad"), col);
    ckbFastRead->setObjectName(QStringLiteral("ckbFastRead"));
    btnCompare = namedButton(QStringLiteral("btnCompare"), QStringLiteral("Co&mpare"), col);
    btnWrDr = namedButton(QStringLiteral("btnWrDr"), QStringLiteral("&Write Drive"), col);
    // The order of this list is the order on the screen. The fast-read box is put in right after
    // the Read Drive button it belongs to.
    for (QPushButton *b :
         {btnOpenFile, btnCloseFile, btnSaveFile, btnConnDrv, btnCloseCom, btnRdDr, btnCompare, btnWrDr}) {
        b->setMinimumHeight(30);
        lay->addWidget(b);
        if (b == btnRdDr) lay->addWidget(ckbFastRead);
    }
    // Only Open File and Connect Drive start enabled; from the first sync on, PrdTmrTimer sets the
    // states from the logic.
    for (QPushButton *b : {btnCloseFile, btnSaveFile, btnCloseCom, btnRdDr, btnCompare, btnWrDr})
        b->setEnabled(false);
    // Enter edits in a grid; no button of the window is pressed by it.
    for (QPushButton *b :
         {btnOpenFile, btnCloseFile, btnSaveFile, btnConnDrv, btnCloseCom, btnRdDr, btnCompare, btnWrDr}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press
        // one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    lay->addSpacing(8);
    tvGpDesp = new QTreeWidget(col);
    tvGpDesp->setObjectName(QStringLiteral("tvGpDesp"));
    tvGpDesp->setHeaderHidden(true);
    tvGpDesp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvGpDesp->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The order of the nodes is a rule: sync takes the selected node's top value as an index into
    // them, so 0 is File1, 1 is File2 and 2 is Drive.
    for (const char *node : {"File1", "File2", "Drive"})
        tvGpDesp->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(node)}));
    lay->addWidget(tvGpDesp, 1);
    col->setMinimumWidth(200);
    return col;
}

// Builds one of the three table pages and hands the panel, check box and grid back through the
// pointer arguments, which the constructor points at its members. valueRows may be at most 6, the
// number of left captions, and t is both the logic's table number and the index of the page's
// model.
QWidget *TfmParaMag::buildTablePage(const QString &pageName, const QString &prefix, QFrame **panel,
                                    QCheckBox **selAll, QTableView **grid, int columns, int valueRows,
                                    UBYTE t) {
    // Created without a parent; the tab widget takes ownership when addTab receives the page.
    auto *page = new QWidget;
    page->setObjectName(pageName);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(8, 8, 8, 8);

    *panel = new QFrame(page);
    (*panel)->setFrameShape(QFrame::StyledPanel);
    auto *info = new QGridLayout(*panel);
    info->setContentsMargins(10, 8, 10, 8);
    info->setHorizontalSpacing(10);
    info->setColumnStretch(1, 1);
    info->setColumnStretch(3, 1);
    const QString base = QStringLiteral("lbl") + prefix;
    // Names are built from the prefix and a number from 1: with "F1" the first row gets lblF1A1
    // for the caption and lblF1B1 for the value. The Drive page passes 5 and so leaves out the
    // last caption, "File Path:".
    for (int i = 0; i < valueRows; ++i) {
        info->addWidget(namedLabel(base + QStringLiteral("A%1").arg(i + 1), kPanelCaptionsB.at(i), *panel), i,
                        0);
        QLabel *value = namedLabel(base + QStringLiteral("B%1").arg(i + 1), QStringLiteral("..."), *panel);
        markAsDataText(value);
        info->addWidget(value, i, 1);
    }
    // The right column shares the grid rows of the left one: captions go to column 2 and values to
    // column 3, named with C and D.
    for (int i = 0; i < kPanelCaptionsD.size(); ++i) {
        info->addWidget(namedLabel(base + QStringLiteral("C%1").arg(i + 1), kPanelCaptionsD.at(i), *panel), i,
                        2);
        QLabel *value = namedLabel(base + QStringLiteral("D%1").arg(i + 1), QStringLiteral("..."), *panel);
        markAsDataText(value);
        info->addWidget(value, i, 3);
    }
    lay->addWidget(*panel);

    *selAll = new QCheckBox(QStringLiteral("Se&lect All"), page);
    (*selAll)->setObjectName(QStringLiteral("ckbSelAll") + prefix);
    lay->addWidget(*selAll);

    // The model asks the logic for its row count, texts and styles through these functions, so
    // sync has to call refresh after a change. Its rows count from 0 and the logic's cells are
    // asked for with one more: model row 0 is logic row 1. t is captured by value because the
    // functions outlive this call.
    gridModels_[t] =
        new GridModel(kGridTitles.mid(0, columns),
                      {[this, t] { return int(logic_.grid(t).lines.size()); },
                       [this, t](int r, int c) { return shownCell(c, logic_.cellText(t, r + 1, c)); },
                       [this, t](int r, int c, int role) { return cellStyle(t, r + 1, c, role); }});
    *grid = makeGridView(QStringLiteral("StrGrid") + prefix, gridModels_[t], page);
    (*grid)->setColumnWidth(0, 32);
    (*grid)->setColumnWidth(COL_DESP, 128);
    fitColumnsToTexts(*grid, {COL_DESP, COL_MAX});
    // Only the Drive page, with 13 columns, has a column 11; the file pages end at column 9.
    if (columns > 11) (*grid)->setColumnWidth(11, 24);
    (*grid)->hide();
    lay->addWidget(*grid, 1);
    // While the grid is hidden this stretch takes the free height and keeps the panel at the top.
    // Once the grid shows, its factor of 1 gives it the space.
    lay->addStretch(0);
    return page;
}

// Any value other than the two file tables yields the Drive grid.
QTableView *TfmParaMag::grid(UBYTE t) const {
    return t == TABLE_F1 ? StrGridF1 : t == TABLE_F2 ? StrGridF2 : StrGridDr;
}

void TfmParaMag::connectControls() {
    connect(btnOpenFile, &QPushButton::clicked, this, &TfmParaMag::btnOpenFileClick);
    connect(btnCloseFile, &QPushButton::clicked, this, &TfmParaMag::btnCloseFileClick);
    connect(btnSaveFile, &QPushButton::clicked, this, &TfmParaMag::btnSaveFileClick);
    connect(btnCompare, &QPushButton::clicked, this, &TfmParaMag::btnCompareClick);
    connect(btnConnDrv, &QPushButton::clicked, this, &TfmParaMag::btnConnDrvClick);
    connect(btnCloseCom, &QPushButton::clicked, this, &TfmParaMag::btnCloseComClick);
    connect(btnRdDr, &QPushButton::clicked, this, &TfmParaMag::btnSendClick);
    connect(btnWrDr, &QPushButton::clicked, this, &TfmParaMag::btnWrDrClick);
    connect(ckbFastRead, &QCheckBox::clicked, this, &TfmParaMag::ckbFastReadClick);
    connect(mnLv2Help, &QAction::triggered, this, &TfmParaMag::mnLv2HelpClick);
    // The dialog pointer is tested at the click and not when connecting, so it may be set after
    // the constructor has run.
    connect(mnLv2About, &QAction::triggered, this, [this] {
        if (FmAbout_) execDialog(FmAbout_);
    });
    connect(mnLv2Setting, &QAction::triggered, this, [this] {
        if (openSettings) openSettings();
    });
    for (QAction *a : {mnLv3SpCn, mnLv3Eng})
        connect(a, &QAction::triggered, this, [this, a] {
            // Passes 0 for Chinese and 1 for English, the numbering of g_.UbLangId. The triggered
            // signal comes from the user's choice and not from setChecked, so the check mark set
            // in applyTexts does not select a language again.
            if (selectLanguage) selectLanguage(a == mnLv3SpCn ? 0 : 1);
        });
    wireKeys();
    wireGrids();
    wireCompare();
}

// Each key clicks its button instead of calling the handler, and the pair is stored so that
// applyTexts can name the key in the tooltip. F3 has no button, so it is connected directly and
// not stored.
void TfmParaMag::wireKeys() {
    const std::array<std::pair<QKeySequence, QPushButton *>, 3> keys = {{
        {QKeySequence(Qt::CTRL | Qt::Key_O), btnOpenFile},
        {QKeySequence(Qt::CTRL | Qt::Key_S), btnSaveFile},
        {QKeySequence(Qt::Key_F5), btnRdDr},
    }};
    // A disabled button ignores the click, so the keys follow the button-state rule.
    for (const auto &[sequence, button] : keys) {
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        buttonKeys_.push_back({button, sequence});
    }
    auto *findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(findNext, &QShortcut::activated, this, &TfmParaMag::findNextClick);
}

// Returns an empty sequence for a button without a key, such as Compare; applyTexts then leaves
// the tooltip as it is.
QKeySequence TfmParaMag::buttonKeys(const QPushButton *button) const {
    for (const auto &[b, sequence] : buttonKeys_)
        if (b == button) return sequence;
    return {};
}

void TfmParaMag::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Without the application's actions the items would do nothing: they are shown disabled.
    mnLv2Setting->setEnabled(bool(openSettings));
    for (QAction *a : {mnLv3SpCn, mnLv3Eng}) a->setEnabled(bool(selectLanguage));
    // Keeps the box from signalling a change while the stored setting is copied into it. The block
    // lasts until the end of the function, so code that needs the box's signals must not be added
    // below it.
    const QSignalBlocker block(ckbFastRead);
    ckbFastRead->setChecked(g_.StSwPr.BLFASTREAD);
}

// Brings the widgets in line with the logic: tree, selection, page, grids, compare page and
// buttons. syncing_ is true for the whole run, marking signals sent meanwhile as caused by the
// program and not by the user. An early return would leave it set.
void TfmParaMag::sync() {
    syncing_ = true;
    // Comes first because the selected node is then looked up among the items of the tree.
    syncTree();
    const TreeNode sel = logic_.selected();
    QTreeWidgetItem *item = nullptr;
    // A child of -1 means the top node itself. An index past the end gives no item: with two
    // children, child 2 leads to nullptr and the selection is cleared.
    if (sel.top >= 0 && sel.top < tvGpDesp->topLevelItemCount()) {
        item = tvGpDesp->topLevelItem(sel.top);
        if (sel.child >= 0) item = sel.child < item->childCount() ? item->child(sel.child) : nullptr;
    }
    if (item) {
        // The item is set only if it is not already both current and selected. Testing the current
        // item alone would miss one whose selection was cleared earlier.
        if (tvGpDesp->currentItem() != item || !item->isSelected()) tvGpDesp->setCurrentItem(item);
    } else {
        tvGpDesp->clearSelection();
    }
    PageControl->setCurrentIndex(logic_.page());
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t) {
        // The logic's version number goes along with each refresh, one number for each table.
        gridModels_[t]->refresh(logic_.gridVersion(t));
        grid(t)->setVisible(logic_.grid(t).visible);
    }
    syncCompare();
    // Called directly so that buttons and status follow at once instead of at the next timer tick.
    PrdTmrTimer();
    syncing_ = false;
}

// Runs on each timer tick and at the end of sync. The logic's states are applied first; then Read
// Drive and Disconnect are set again with what only the session knows. session_ is tested at each
// use because this may run without one.
void TfmParaMag::PrdTmrTimer() {
    const ButtonStates b = logic_.buttonStates();
    btnOpenFile->setEnabled(b.openFile);
    btnCloseFile->setEnabled(b.closeFile);
    btnSaveFile->setEnabled(b.saveFile);
    btnCompare->setEnabled(b.compare);
    btnConnDrv->setEnabled(b.connDrv);
    btnCloseCom->setEnabled(b.closeCom);
    btnRdDr->setEnabled(b.rdDr);
    btnWrDr->setEnabled(b.wrDr);
    ckbSelAllF1->setVisible(b.selAll[TABLE_F1]);
    ckbSelAllF2->setVisible(b.selAll[TABLE_F2]);
    ckbSelAllDr->setVisible(b.selAll[TABLE_DR]);
    // A read or write in progress holds the link; its modal window covers the rest.
    const bool busy = session_ && (session_->reading() || session_->writing());
    btnRdDr->setEnabled(b.rdDr && !busy);
    // An open port is enough to allow disconnecting, so the user can also end an attempt in which
    // no drive has been identified yet.
    btnCloseCom->setEnabled(b.closeCom || (session_ && session_->link().isOpen()));
    StatusPanel0->setText(session_ ? session_->statusText() : QString());
    syncPageTitles();
}

// QDialog sends both Escape and the closing of a visible window through reject, so this one test
// covers both. If mayClose returns false the window stays open.
void TfmParaMag::reject() {
    if (mayClose()) QDialog::reject();
}

// The built-in text is used only when the language's message is empty and the index lies in the
// fallback list: an empty message 4 gives "File saved.", while an empty message 7 stays empty.
QString TfmParaMag::msgText(int i) const {
    const QString text = tables_.msg(i);
    return text.isEmpty() && i >= 0 && i < kMsgFallback.size() ? kMsgFallback.at(i) : text;
}

// Puts the current language into the window and ends in sync, so it can be called again after a
// language change. Buttons are found by object name, and a name that finds none is skipped.
void TfmParaMag::applyTexts() {
    for (const auto &[name, tip] : kButtonTips) {
        auto *b = findChild<QPushButton *>(QLatin1String(name));
        if (!b) continue;
        QString shown = text(tip);
        // Appends the key in the platform's own notation, for example " (Ctrl+S)" for Save To File
        // on Windows.
        if (const QKeySequence keys = buttonKeys(b); !keys.isEmpty())
            shown += QStringLiteral(" (%1)").arg(keys.toString(QKeySequence::NativeText));
        b->setToolTip(shown);
    }
    (g_.UbLangId == 0 ? mnLv3SpCn : mnLv3Eng)->setChecked(true);
    ckbFastRead->setToolTip(text(ParamsTx::TipFastRead));
    syncRecentMenu();
    treeSeen_ = ~quint64(0);  // the "All Parameters" nodes take the language's words
    sync();
}

// Returns a copy in which the messages past the end of the language's list come from the fallback:
// with five entries loaded, numbers 5 and 6 are appended. DriveSession::setTexts keeps only a
// pointer, so a result meant for it has to be stored for as long as the session uses it.
LangTables TfmParaMag::textsWithFallback() const {
    LangTables texts = tables_;
    for (int i = int(texts.Msg.size()); i < kMsgFallback.size(); ++i) texts.Msg << kMsgFallback.at(i);
    return texts;
}
