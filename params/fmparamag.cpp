#include "params/fmparamag.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/tfmpublic.h"
#include "params/choicedialogs.h"
#include "params/drivesession.h"
#include "params/fminput.h"
#include "params/fmprogress.h"
#include "params/fmwrsel.h"
#include "params/gridmodel.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"
#include "widgets/widgetnames.h"

namespace {

const QStringList kGridTitles = {
    QStringLiteral("Chk"),         QStringLiteral("Pr.No"),   QStringLiteral("Modbus"),
    QStringLiteral("Description"), QStringLiteral("Unit"),    QStringLiteral("Data"),
    QStringLiteral("Default"),     QStringLiteral("Min"),     QStringLiteral("Max"),
    QStringLiteral("Attribute"),   QStringLiteral("Address"), QStringLiteral("Dot"),
    QStringLiteral("Attribute")};

// Fixed captions of the identification panels, left column (B rows) then right column (D rows).
const QStringList kPanelCaptionsB = {QStringLiteral("Model No.:"),     QStringLiteral("Version:"),
                                     QStringLiteral("Rated Current:"), QStringLiteral("Rated Voltage"),
                                     QStringLiteral("kW(HP):"),        QStringLiteral("File Path:")};
const QStringList kPanelCaptionsD = {QStringLiteral("Type:"), QStringLiteral("Serial:"),
                                     QStringLiteral("Model:")};

// Cell colours of the parameter grids.
const QColor kHeaderRow(0, 128, 128);
const QColor kDiffers(166, 202, 240);
const QColor kSelected(192, 220, 192);

// Texts shown when the language file lacks the message (Msg[i]).
const QStringList kMsgFallback = {QStringLiteral("The com port cannot be opened."),
                                  QStringLiteral("No answer from the drive."),
                                  QStringLiteral("Communication error."),
                                  QStringLiteral("The file cannot be read."),
                                  QStringLiteral("File saved."),
                                  QStringLiteral("Both file slots are in use."),
                                  QStringLiteral("This file is already loaded.")};

// A grid that reads its cells from a model: title row as header, whole-row selection, no editing,
// the selection pale green whatever the cell's own colour.
QTableView *makeGridView(const QString &objectName, QAbstractItemModel *model, QWidget *parent) {
    auto *view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    model->setParent(view);
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(20);  // the Dot column is 24 wide
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setWordWrap(false);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Highlight, kSelected);
    pal.setColor(QPalette::HighlightedText, Qt::black);
    view->setPalette(pal);
    return view;
}

}  // namespace

TfmParaMag::TfmParaMag(Globals &g, TfmPublic &pub, const LangTables &tables, QWidget *parent)
    : QDialog(parent), g_(g), pub_(pub), tables_(tables) {
    setObjectName(QStringLiteral("fmParaMag"));
    setWindowTitle(QStringLiteral("Velmora - Parameters Manage"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1024, 700);
    setWindowState(Qt::WindowMaximized);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setMenuBar(buildMenu());

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 4);
    body->setSpacing(8);
    body->addWidget(buildButtonColumn());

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
    pnlFile1->setObjectName(QStringLiteral("pnlFile1"));
    pnlFile2->setObjectName(QStringLiteral("pnlFile2"));
    pnlDrive->setObjectName(QStringLiteral("pnlDrive"));
    StrGridDr->setEnabled(false);
    body->addWidget(PageControl, 1);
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

    for (QCheckBox *c : {ckbSelAllF1, ckbSelAllF2, ckbSelAllDr}) c->hide();
    openFileDesignText_ = btnOpenFile->text();

    askFile = [this](bool save) {
        QFileDialog dlg(this, save ? QStringLiteral("Save To File") : QStringLiteral("Open File"), QString(),
                        QStringLiteral("xml files(*.xml)"));
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Saving appends ".xml" before the dialog asks whether to replace, so the question is
        // about the file that will really be written.
        if (save) dlg.setDefaultSuffix(QStringLiteral("xml"));
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    };
    showMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    execDialog = [](QDialog *dialog) { return dialog->exec(); };
    openDocument = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    session_ = new DriveSession(logic_, this);
    session_->link().closeSharedPort = [this] { pub_.CloseComPort(); };
    connect(session_, &DriveSession::changed, this, [this] {
        fillDriveLabels();
        sync();
    });
    connect(session_, &DriveSession::message, this, [this](const QString &text) { showMessage(text); });
    connect(session_, &DriveSession::readEnded, this, &TfmParaMag::readEnded);
    connect(session_, &DriveSession::writeEnded, this, &TfmParaMag::writeEnded);

    PrdTmr = new QTimer(this);
    PrdTmr->setObjectName(QStringLiteral("PrdTmr"));
    PrdTmr->setInterval(100);
    connect(PrdTmr, &QTimer::timeout, this, &TfmParaMag::PrdTmrTimer);
    PrdTmr->start();
    connectControls();
    sync();
}

TfmParaMag::~TfmParaMag() = default;

void TfmParaMag::setDialogs(TFmInput *input, TFmClsFl *closeFile, TFmCpMd *compareMode, TFmSave *save) {
    FmInput_ = input;
    FmClsFl_ = closeFile;
    FmCpMd_ = compareMode;
    FmSave_ = save;
}

QMenuBar *TfmParaMag::buildMenu() {
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *option = bar->addMenu(QStringLiteral("Option"));
    option->setObjectName(QStringLiteral("mnLv1Option"));
    option->menuAction()->setObjectName(QStringLiteral("mnLv1Option"));
    QMenu *lang = option->addMenu(QStringLiteral("Language"));
    lang->setObjectName(QStringLiteral("mnLv2Language"));
    lang->menuAction()->setObjectName(QStringLiteral("mnLv2Language"));
    mnLv3SpCn = namedAction(QStringLiteral("mnLv3SpCn"), QStringLiteral("Simple Chinese"), lang);
    mnLv3Eng = namedAction(QStringLiteral("mnLv3Eng"), QStringLiteral("English"), lang);
    // The two language items only move their check mark here; the main window applies languages.
    auto *group = new QActionGroup(this);
    for (QAction *a : {mnLv3SpCn, mnLv3Eng}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    mnLv3SpCn->setChecked(true);
    mnLv2Setting = namedAction(QStringLiteral("mnLv2Setting"), QStringLiteral("Setting"), option);
    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mnLv1Help"));
    help->menuAction()->setObjectName(QStringLiteral("mnLv1Help"));
    mnLv2About = namedAction(QStringLiteral("mnLv2About"), QStringLiteral("About"), help);
    mnLv2Help = namedAction(QStringLiteral("mnLv2Help"), QStringLiteral("Help"), help);
    return bar;
}

QWidget *TfmParaMag::buildButtonColumn() {
    auto *col = new QWidget(this);
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    btnOpenFile = namedButton(QStringLiteral("btnOpenFile"), QStringLiteral("Open File"), col);
    btnCloseFile = namedButton(QStringLiteral("btnCloseFile"), QStringLiteral("Close File"), col);
    btnSaveFile = namedButton(QStringLiteral("btnSaveFile"), QStringLiteral("Save To File"), col);
    btnConnDrv = namedButton(QStringLiteral("btnConnDrv"), QStringLiteral("Connect Drive"), col);
    btnCloseCom = namedButton(QStringLiteral("btnCloseCom"), QStringLiteral("Disconnect Drive"), col);
    btnRdDr = namedButton(QStringLiteral("btnRdDr"), QStringLiteral("Read Drive"), col);
    ckbFastRead = new QCheckBox(QStringLiteral("Fast read"), col);
    ckbFastRead->setObjectName(QStringLiteral("ckbFastRead"));
    ckbFastRead->setToolTip(
        QStringLiteral("Read at the line's minimum pause instead of 60 ms per parameter"));
    btnCompare = namedButton(QStringLiteral("btnCompare"), QStringLiteral("Compare"), col);
    btnWrDr = namedButton(QStringLiteral("btnWrDr"), QStringLiteral("Write Drive"), col);
    for (QPushButton *b :
         {btnOpenFile, btnCloseFile, btnSaveFile, btnConnDrv, btnCloseCom, btnRdDr, btnCompare, btnWrDr}) {
        b->setMinimumHeight(30);
        lay->addWidget(b);
        if (b == btnRdDr) lay->addWidget(ckbFastRead);
    }
    for (QPushButton *b : {btnCloseFile, btnSaveFile, btnCloseCom, btnRdDr, btnCompare, btnWrDr})
        b->setEnabled(false);
    lay->addSpacing(8);
    tvGpDesp = new QTreeWidget(col);
    tvGpDesp->setObjectName(QStringLiteral("tvGpDesp"));
    tvGpDesp->setHeaderHidden(true);
    tvGpDesp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvGpDesp->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const char *node : {"File1", "File2", "Drive"})
        tvGpDesp->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(node)}));
    lay->addWidget(tvGpDesp, 1);
    col->setFixedWidth(200);
    return col;
}

QWidget *TfmParaMag::buildTablePage(const QString &pageName, const QString &prefix, QFrame **panel,
                                    QCheckBox **selAll, QTableView **grid, int columns, int valueRows,
                                    UBYTE t) {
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
    for (int i = 0; i < valueRows; ++i) {
        info->addWidget(namedLabel(base + QStringLiteral("A%1").arg(i + 1), kPanelCaptionsB.at(i), *panel), i,
                        0);
        QLabel *value = namedLabel(base + QStringLiteral("B%1").arg(i + 1), QStringLiteral("..."), *panel);
        markAsDataText(value);
        info->addWidget(value, i, 1);
    }
    for (int i = 0; i < kPanelCaptionsD.size(); ++i) {
        info->addWidget(namedLabel(base + QStringLiteral("C%1").arg(i + 1), kPanelCaptionsD.at(i), *panel), i,
                        2);
        QLabel *value = namedLabel(base + QStringLiteral("D%1").arg(i + 1), QStringLiteral("..."), *panel);
        markAsDataText(value);
        info->addWidget(value, i, 3);
    }
    lay->addWidget(*panel);

    *selAll = new QCheckBox(QStringLiteral("Select All"), page);
    (*selAll)->setObjectName(QStringLiteral("ckbSelAll") + prefix);
    lay->addWidget(*selAll);

    gridModels_[t] =
        new GridModel(kGridTitles.mid(0, columns),
                      {[this, t] { return int(logic_.grids[t].lines.size()); },
                       [this, t](int r, int c) { return logic_.cellText(t, r + 1, c); },
                       [this, t](int r, int c, int role) { return cellStyle(t, r + 1, c, role); }});
    *grid = makeGridView(QStringLiteral("StrGrid") + prefix, gridModels_[t], page);
    (*grid)->setColumnWidth(0, 32);
    (*grid)->setColumnWidth(3, 128);
    if (columns > 11) (*grid)->setColumnWidth(11, 24);
    (*grid)->hide();
    lay->addWidget(*grid, 1);
    lay->addStretch(0);
    return page;
}

QWidget *TfmParaMag::buildComparePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetComp"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(8, 8, 8, 8);
    pnlCompare = new QFrame(page);
    pnlCompare->setObjectName(QStringLiteral("pnlCompare"));
    pnlCompare->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(pnlCompare);
    lblCompA1 = namedLabel(QStringLiteral("lblCompA1"), QStringLiteral("Compare Mode:"), pnlCompare);
    lblCompB1 = namedLabel(QStringLiteral("lblCompB1"), QString(), pnlCompare);
    markAsDataText(lblCompB1);
    row->addWidget(lblCompA1);
    row->addWidget(lblCompB1, 1);
    pnlCompare->hide();
    lay->addWidget(pnlCompare);
    QStringList titles = kGridTitles.mid(0, 10);
    titles << QStringLiteral("Note");
    compareModel_ = new GridModel(
        titles, {[this] { return logic_.compare ? int(logic_.compare->rows.size()) : 0; },
                 [this](int r, int c) {
                     if (!logic_.compare || r >= int(logic_.compare->rows.size()) || c >= kCompareColumns)
                         return QString();
                     return logic_.compare->rows[size_t(r)].cells[size_t(c)];
                 },
                 [](int, int c, int role) {
                     return role == Qt::TextAlignmentRole && c == COL_CHK ? QVariant(Qt::AlignCenter)
                                                                          : QVariant();
                 }});
    StrGridComp = makeGridView(QStringLiteral("StrGridComp"), compareModel_, page);
    StrGridComp->setAlternatingRowColors(true);
    StrGridComp->setColumnWidth(0, 32);
    StrGridComp->setColumnWidth(3, 128);
    StrGridComp->hide();
    lay->addWidget(StrGridComp, 1);
    lay->addStretch(0);
    return page;
}

QVariant TfmParaMag::cellStyle(UBYTE t, int row, int col, int role) const {
    if (role == Qt::TextAlignmentRole) return col == COL_CHK ? QVariant(Qt::AlignCenter) : QVariant();
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole) return {};
    const CellColour c = logic_.cellColour(t, row, col);
    if (role == Qt::ForegroundRole) return c == CellColour::Header ? QVariant(QColor(Qt::white)) : QVariant();
    switch (c) {
        case CellColour::Header:
            return kHeaderRow;
        case CellColour::OddRow:
            return QApplication::palette().color(QPalette::ToolTipBase);
        case CellColour::White:
            return QColor(Qt::white);
        case CellColour::Differs:
            return kDiffers;
        case CellColour::Title:
            break;
    }
    return {};
}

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
    connect(mnLv2About, &QAction::triggered, this, [this] {
        if (FmAbout_) execDialog(FmAbout_);
    });
    connect(tvGpDesp, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        const QList<QTreeWidgetItem *> items = tvGpDesp->selectedItems();
        TreeNode node;
        if (!items.isEmpty()) {
            QTreeWidgetItem *item = items.first();
            if (QTreeWidgetItem *parent = item->parent())
                node = {tvGpDesp->indexOfTopLevelItem(parent), parent->indexOfChild(item)};
            else
                node = {tvGpDesp->indexOfTopLevelItem(item), -1};
        }
        logic_.selectNode(node);
        sync();
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (syncing_) return;
        logic_.setPage(index);
        sync();
    });
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t) {
        connect(grid(t), &QTableView::clicked, this, [this, t](const QModelIndex &index) {
            if (index.column() == COL_CHK) checkboxClicked(t, index.row() + 1);
        });
        connect(grid(t), &QTableView::doubleClicked, this, [this, t] { StrGridF1DblClick(t); });
    }
    connect(StrGridComp, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == COL_CHK) checkboxClicked(PAGE_COMPARE, index.row() + 1);
    });
    const std::array<QCheckBox *, 3> selAll{ckbSelAllF1, ckbSelAllF2, ckbSelAllDr};
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t)
        connect(selAll[t], &QCheckBox::toggled, this, [this, t](bool checked) {
            if (syncing_) return;
            logic_.ckbSelAllChange(t, checked);
            sync();
        });
}

void TfmParaMag::syncTree() {
    if (treeSeen_ == logic_.treeVersion) return;
    treeSeen_ = logic_.treeVersion;
    for (int t = 0; t < 3 && t < tvGpDesp->topLevelItemCount(); ++t) {
        QTreeWidgetItem *top = tvGpDesp->topLevelItem(t);
        const QStringList &children = logic_.treeChildren[size_t(t)];
        bool same = top->childCount() == children.size();
        for (int i = 0; same && i < children.size(); ++i) same = top->child(i)->text(0) == children.at(i);
        if (same) continue;
        qDeleteAll(top->takeChildren());
        for (const QString &text : children) top->addChild(new QTreeWidgetItem(QStringList{text}));
        top->setExpanded(!children.isEmpty());
    }
}

void TfmParaMag::sync() {
    syncing_ = true;
    syncTree();
    const TreeNode sel = logic_.selected;
    QTreeWidgetItem *item = nullptr;
    if (sel.top >= 0 && sel.top < tvGpDesp->topLevelItemCount()) {
        item = tvGpDesp->topLevelItem(sel.top);
        if (sel.child >= 0) item = sel.child < item->childCount() ? item->child(sel.child) : nullptr;
    }
    if (item) {
        if (tvGpDesp->currentItem() != item || !item->isSelected()) tvGpDesp->setCurrentItem(item);
    } else {
        tvGpDesp->clearSelection();
    }
    PageControl->setCurrentIndex(logic_.page);
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t) {
        gridModels_[t]->refresh(logic_.gridVersion[t]);
        grid(t)->setVisible(logic_.grids[t].visible);
    }
    compareModel_->refresh(logic_.compareVersion);
    pnlCompare->setVisible(logic_.compareShown);
    StrGridComp->setVisible(logic_.compareShown);
    if (logic_.compareShown) {
        const int mode = logic_.compareShownMode;
        lblCompB1->setText(FmCpMd_ && mode < FmCpMd_->group()->count() ? FmCpMd_->group()->itemText(mode)
                                                                       : kCompareModeTexts[size_t(mode)]);
    }
    PrdTmrTimer();
    syncing_ = false;
}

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
    btnCloseCom->setEnabled(b.closeCom || (session_ && session_->link().isOpen()));
    StatusPanel0->setText(logic_.DriveConnectedFlag ? QStringLiteral("On") : QStringLiteral("Off"));
}

QString TfmParaMag::msgText(int i) const {
    const QString text = tables_.msg(i);
    return text.isEmpty() && i >= 0 && i < kMsgFallback.size() ? kMsgFallback.at(i) : text;
}

// --- files ---

void TfmParaMag::btnOpenFileClick() {
    const int slot = freeFileSlot(logic_.tables);
    if (slot < 0) {
        showMessage(msgText(5));
        return;
    }
    // The slot is free, so its node has no children to delete; selecting it runs the tree rule,
    // which does nothing for an empty slot.
    logic_.selectNode({slot, -1});
    sync();
    const QString path = askFile(false);
    if (path.isEmpty()) return;
    LangTables texts = tables_;
    if (texts.Msg.size() < kMsgFallback.size())
        for (int i = int(texts.Msg.size()); i < kMsgFallback.size(); ++i) texts.Msg << kMsgFallback.at(i);
    const SlotLoad load = loadFileIntoSlot(logic_.tables, UBYTE(slot), path, texts);
    if (load.status == SlotLoad::Status::Ignored) return;
    if (load.status != SlotLoad::Status::Loaded) {
        showMessage(load.message);
        return;
    }
    logic_.showLoadedTable(UBYTE(slot));
    resetSelectAll(UBYTE(slot));
    fillFileLabels(UBYTE(slot));
    SetBtnCap();
    sync();
}

QLabel *TfmParaMag::fileLabel(UBYTE slot, int i) const {
    // i 0-5: lblF?B1..B6, 6-8: lblF?D1..D3, in the order of fileInfoLabels().
    const QString name = (slot == TABLE_F1 ? QStringLiteral("lblF1") : QStringLiteral("lblF2")) +
                         (i < 6 ? QStringLiteral("B%1").arg(i + 1) : QStringLiteral("D%1").arg(i - 5));
    return findChild<QLabel *>(name);
}

void TfmParaMag::fillFileLabels(UBYTE slot) {
    const std::array<QString, 9> texts = fileInfoLabels(*logic_.tables.table(slot), g_.UbLangId);
    for (int i = 0; i < 9; ++i)
        if (QLabel *label = fileLabel(slot, i)) label->setText(texts[size_t(i)]);
}

void TfmParaMag::resetSelectAll(UBYTE t) {
    // A table that was closed or replaced starts with its "Select All" box clear, without touching
    // the rows: the box then matches a file whose rows are taken as they were saved.
    QCheckBox *box = t == TABLE_F1 ? ckbSelAllF1 : t == TABLE_F2 ? ckbSelAllF2 : ckbSelAllDr;
    const QSignalBlocker block(box);
    box->setChecked(false);
}

void TfmParaMag::clearFileLabels(UBYTE slot) {
    for (int i = 0; i < 9; ++i)
        if (QLabel *label = fileLabel(slot, i)) label->setText(QStringLiteral("..."));
}

void TfmParaMag::btnCloseFileClick() {
    if (!FmClsFl_ || execDialog(FmClsFl_) != kMrOk) return;
    const bool f1 = logic_.readFlag(TABLE_F1), f2 = logic_.readFlag(TABLE_F2);
    logic_.CloseFile(FmClsFl_->itemIndex());
    for (UBYTE slot : {TABLE_F1, TABLE_F2}) {
        if (!(slot == TABLE_F1 ? f1 : f2) || logic_.readFlag(slot)) continue;
        clearFileLabels(slot);
        resetSelectAll(slot);
    }
    SetBtnCap();
    sync();
}

void TfmParaMag::btnSaveFileClick() {
    if (!logic_.readFlag(TABLE_F1) && !logic_.readFlag(TABLE_F2) && !logic_.readFlag(TABLE_DR)) return;
    if (!FmSave_ || execDialog(FmSave_) != kMrOk) return;
    SaveFile(FmSave_->itemIndex());
}

void TfmParaMag::SaveFile(int src) {
    if (src < 0 || src > TABLE_DR || !logic_.readFlag(UBYTE(src))) return;
    const QString chosen = askFile(true);
    if (chosen.isEmpty()) return;
    const QString templatePath = paraTemplatePath(QDir(g_.DataDir).filePath(kParaTemplatePath));
    if (const std::optional<ParaFileSave> saved = saveTable(logic_.tables, src, chosen, templatePath))
        showMessage(saved->ok ? msgText(4) : saved->error);
}

// --- compare ---

void TfmParaMag::btnCompareClick() {
    if (!logic_.readFlag(TABLE_F1) && !logic_.readFlag(TABLE_F2) && !logic_.readFlag(TABLE_DR)) return;
    if (!FmCpMd_ || execDialog(FmCpMd_) != kMrOk) return;
    const int mode = FmCpMd_->itemIndex();
    if (mode < 0 || mode >= kCompareModes) return;
    logic_.CompareMode = UBYTE(mode);
    logic_.ParaCompare(logic_.CompareMode);
    sync();
}

// --- grids ---

void TfmParaMag::checkboxClicked(int t, int gridRow) {
    if (t == PAGE_COMPARE) {
        if (!logic_.compare || gridRow < 1 || gridRow > int(logic_.compare->rows.size())) return;
        const bool checked = logic_.compare->rows[size_t(gridRow - 1)].cells[COL_CHK] != kChecked;
        logic_.StrGridCompCheckboxToggled(gridRow, checked);
    } else if (t >= TABLE_F1 && t <= TABLE_DR) {
        const bool checked = logic_.cellText(UBYTE(t), gridRow, COL_CHK) != kChecked;
        logic_.StringGrid1CheckboxToggled(UBYTE(t), gridRow, checked);
    }
    sync();
}

void TfmParaMag::StrGridF1DblClick(UBYTE t) {
    QTableView *view = grid(t);
    if (!view || !view->currentIndex().isValid() || !FmInput_) return;
    const EditStart start = logic_.beginEdit(t, view->currentIndex().row() + 1);
    if (start.status == EditStart::Status::Ignored) return;
    if (start.status == EditStart::Status::NotNumeric) {
        showMessage(start.message);
        return;
    }
    FmInput_->lblParaInfo->setText(start.info);
    FmInput_->edValue->setText(start.value);
    while (execDialog(FmInput_) == kMrOk) {
        const EditOutcome out = logic_.applyEdit(start.rec, FmInput_->edValue->text());
        if (out.status == EditOutcome::Status::Accepted) break;
        showMessage(out.text);
        FmInput_->edValue->setText(start.rec.OLDSTR);
    }
    sync();
    raise();
    activateWindow();
}

void TfmParaMag::SetBtnCap() {
    btnOpenFile->setText(logic_.openFileCaption(tables_, openFileDesignText_));
}

// --- drive link ---

const QString TfmParaMag::kManualName = QStringLiteral("Velmora使用说明书.html");

void TfmParaMag::setDriveDialogs(TFmWrSet *writeSet, TFmWrSel *writeSel, TFmWrFin *writeFin,
                                 TFmProgress *progress, QDialog *about) {
    FmWrSet_ = writeSet;
    FmWrSel_ = writeSel;
    FmWrFin_ = writeFin;
    FmProgress_ = progress;
    FmAbout_ = about;
    if (FmProgress_) {
        FmProgress_->setModal(true);
        connect(FmProgress_, &QDialog::rejected, session_, &DriveSession::cancel);
        connect(session_, &DriveSession::progress, FmProgress_,
                [this](int done, int total, const QString &prNo) {
                    if (!session_->reading()) return;
                    FmProgress_->ProgressBar1->setMaximum(total);
                    FmProgress_->ProgressBar1->setValue(done);
                    FmProgress_->lblConst1->setText(DriveSession::progressLabel(prNo, g_.UbLangId));
                });
    }
    if (FmWrSel_) {
        FmWrSel_->setModal(true);
        connect(FmWrSel_->btnOk, &QPushButton::clicked, this, &TfmParaMag::writeSelOk);
        // Cancel (or the close box) stops a write after the exchange in flight.
        connect(FmWrSel_, &QDialog::finished, session_, [this] {
            if (session_->writing()) session_->cancel();
        });
        connect(FmWrSel_->StrGdWrChk, &QTableWidget::cellClicked, this, [this](int row, int col) {
            if (col != COL_CHK || session_->writing() || row < 0 || row >= int(writeRows_.size())) return;
            QTableWidgetItem *item = FmWrSel_->StrGdWrChk->item(row, COL_CHK);
            const bool ticked = item->text() != kChecked;
            item->setText(ticked ? kChecked : kUnchecked);
            session_->setWriteTick(FmWrSel_->SRCNUM, writeRows_[size_t(row)], ticked);
            FmWrSel_->markProblems(writeRows_, session_->writeProblems(FmWrSel_->SRCNUM), false);
        });
        connect(session_, &DriveSession::progress, FmWrSel_, [this](int done, int, const QString &) {
            if (session_->writing()) FmWrSel_->pgb1->setValue(done);
        });
    }
}

void TfmParaMag::btnConnDrvClick() {
    const PortError e = session_->connectDrive(g_.StSwPr);
    if (!e.ok()) showMessage(msgText(0) + u'\n' + e.message());
}

void TfmParaMag::btnCloseComClick() {
    if (FmProgress_) FmProgress_->hide();
    session_->disconnectDrive();
}

void TfmParaMag::btnSendClick() {
    if (!session_->readAll(ckbFastRead->isChecked())) return;
    logic_.setPage(TABLE_DR);
    sync();
    if (!FmProgress_) return;
    FmProgress_->ProgressBar1->setRange(0, std::max(1, session_->link().identity().paraNum()));
    FmProgress_->ProgressBar1->setValue(0);
    FmProgress_->lblConst1->setText(QString());
    FmProgress_->open();
}

void TfmParaMag::readEnded(bool ok) {
    if (FmProgress_) FmProgress_->hide();
    if (!ok) return;
    resetSelectAll(TABLE_DR);
    StrGridDr->setEnabled(true);
    for (int c : {10, 11, 12}) StrGridDr->setColumnHidden(c, true);
    fillDriveLabels();
    sync();
    raise();
    activateWindow();
}

void TfmParaMag::fillDriveLabels() {
    const std::array<QString, 8> texts = session_->driveLabels(g_.UbLangId);
    for (int i = 0; i < 8; ++i) {
        const QString name =
            i < 5 ? QStringLiteral("lblDrB%1").arg(i + 1) : QStringLiteral("lblDrD%1").arg(i - 4);
        if (QLabel *label = findChild<QLabel *>(name)) label->setText(texts[size_t(i)]);
    }
}

void TfmParaMag::btnWrDrClick() {
    if (!FmWrSet_ || !FmWrSel_) return;
    if (execDialog(FmWrSet_) != kMrOk) return;
    const int src = FmWrSet_->itemIndex();
    if (src < TABLE_F1 || src > TABLE_DR || !GridShow(UBYTE(src))) return;
    FmWrSel_->open();
}

// Fills the write-selection grid with the ticked rows of table src; false when none is ticked.
bool TfmParaMag::GridShow(UBYTE src) {
    FmWrSel_->SRCNUM = src;
    writeRows_ = session_->writeRows(src);
    QTableWidget *grid = FmWrSel_->StrGdWrChk;
    grid->setRowCount(0);
    if (writeRows_.empty()) return false;
    const ParaTable &t = *logic_.tables.table(src);
    grid->setRowCount(int(writeRows_.size()));
    for (size_t i = 0; i < writeRows_.size(); ++i) {
        const ParaRecord &p = t.ParaArray[size_t(writeRows_[i])];
        const QStringList cells = {p.PR_CHK,  p.PR_NO,  p.PR_MOD, p.PR_DESP, p.PR_UNIT,
                                   p.PR_DATA, p.PR_DEF, p.PR_MIN, p.PR_MAX,  p.PR_ATT};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == COL_CHK) item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(int(i), c, item);
        }
    }
    FmWrSel_->pgb1->hide();
    FmWrSel_->markProblems(writeRows_, session_->writeProblems(src), false);
    return true;
}

void TfmParaMag::writeSelOk() {
    if (session_->writing()) return;
    const UBYTE src = FmWrSel_->SRCNUM;
    const ParaTable *t = logic_.tables.table(src);
    // Only the rows that are sent count: ticked read-only rows are listed but never written.
    FmWrSel_->pgb1->setRange(0, std::max(1, t ? DriveLink::writeCount(*t) : 0));
    FmWrSel_->pgb1->setValue(0);
    const QString refusal = session_->startWrite(src);
    if (!refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    FmWrSel_->pgb1->show();
    FmWrSel_->btnOk->setEnabled(false);
}

void TfmParaMag::writeEnded(bool ok) {
    if (!FmWrSel_) return;
    FmWrSel_->pgb1->hide();
    FmWrSel_->markProblems(writeRows_, session_->writeProblems(FmWrSel_->SRCNUM), false);
    sync();
    if (!ok) return;
    FmWrSel_->hide();
    // Asked from the event loop, not from inside the link's signal.
    QTimer::singleShot(0, this, [this] {
        if (FmWrFin_ && execDialog(FmWrFin_) == kMrOk) btnSendClick();
    });
}

void TfmParaMag::ckbFastReadClick(bool on) {
    g_.StSwPr.BLFASTREAD = on;
    const FileResult saved =
        saveSettingKey(QDir(g_.CurDir).filePath(cfg::CONFIG_FILE), g_.StSwPr, &TStSwPr::BLFASTREAD);
    if (!saved.ok()) showMessage(saved.message);
}

void TfmParaMag::mnLv2HelpClick() {
    const QString path = QDir(g_.DataDir).filePath(kManualName);
    if (!QFileInfo(path).isFile()) {
        showMessage(QStringLiteral("The user manual %1 is missing.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!openDocument(QUrl::fromLocalFile(path)))
        showMessage(QStringLiteral("No program to open %1 was found.").arg(QDir::toNativeSeparators(path)));
}

void TfmParaMag::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    const QSignalBlocker block(ckbFastRead);
    ckbFastRead->setChecked(g_.StSwPr.BLFASTREAD);
}

void TfmParaMag::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Minimising is a hide from the window system; only closing the window ends the link.
    if (event->spontaneous()) return;
    btnCloseComClick();
    if (storeComSetup) {
        const FileResult stored = storeComSetup();
        if (!stored.ok()) showMessage(stored.message);
    }
}
