#include "params/fmparamag.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/dialogparts.h"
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
                                       &ckbSelAllF1, &StrGridF1, 10, 6),
                        QStringLiteral("File1"));
    PageControl->addTab(buildTablePage(QStringLiteral("TabSheetF2"), QStringLiteral("F2"), &pnlFile2,
                                       &ckbSelAllF2, &StrGridF2, 10, 6),
                        QStringLiteral("File2"));
    PageControl->addTab(buildTablePage(QStringLiteral("TabSheetDr"), QStringLiteral("Dr"), &pnlDrive,
                                       &ckbSelAllDr, &StrGridDr, 13, 5),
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
    btnCompare = namedButton(QStringLiteral("btnCompare"), QStringLiteral("Compare"), col);
    btnWrDr = namedButton(QStringLiteral("btnWrDr"), QStringLiteral("Write Drive"), col);
    for (QPushButton *b :
         {btnOpenFile, btnCloseFile, btnSaveFile, btnConnDrv, btnCloseCom, btnRdDr, btnCompare, btnWrDr}) {
        b->setMinimumHeight(30);
        lay->addWidget(b);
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
                                    QCheckBox **selAll, QTableWidget **grid, int columns, int valueRows) {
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

    *grid = makeStringGrid(QStringLiteral("StrGrid") + prefix, kGridTitles.mid(0, columns), 0, page);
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
    StrGridComp = makeStringGrid(QStringLiteral("StrGridComp"), titles, 0, page);
    StrGridComp->setAlternatingRowColors(true);
    StrGridComp->setColumnWidth(0, 32);
    StrGridComp->setColumnWidth(3, 128);
    StrGridComp->hide();
    lay->addWidget(StrGridComp, 1);
    lay->addStretch(0);
    return page;
}

void TfmParaMag::SetBtnCap() {
    btnOpenFile->setText(logic_.openFileCaption(tables_, openFileDesignText_));
}
