#include "scope/fmscope.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include "scope/scopeconst.h"
#include "widgets/widgetnames.h"

namespace {

QToolButton *toolButton(QToolBar *bar, const QString &name, const QString &text, bool checkable = false) {
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

}  // namespace

TfmScope::TfmScope(Globals &g, TfmPublic &pub, QWidget *parent) : QDialog(parent), g_(g), pub_(pub) {
    setObjectName(QStringLiteral("fmScope"));
    setWindowTitle(QStringLiteral("Velmora - Scope"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1100, 760);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildToolBar());

    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 6);
    body->setSpacing(8);
    body->addWidget(buildChart(), 3);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(buildChannelGrid(), 1);
    bottom->addWidget(buildSidePanel());
    body->addLayout(bottom, 2);
    root->addLayout(body, 1);

    staBar = new QStatusBar(this);
    staBar->setObjectName(QStringLiteral("staBar"));
    staBar->setSizeGripEnabled(false);
    staPanel0 = namedLabel(QStringLiteral("staPanel0"), QString(), staBar);
    staPanel1 = namedLabel(QStringLiteral("staPanel1"), QString(), staBar);
    staPanel0->setMinimumWidth(200);
    staBar->addWidget(staPanel0);
    staBar->addWidget(staPanel1, 1);
    root->addWidget(staBar);

    tmTest2.setObjectName(QStringLiteral("tmTest2"));
    tmTest2.setSingleShot(true);
    tmTest2.setInterval(50);
}

QToolBar *TfmScope::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    btnRun = toolButton(ToolBar1, QStringLiteral("btnRun"), QStringLiteral("Run"));
    btnStop = toolButton(ToolBar1, QStringLiteral("btnStop"), QStringLiteral("Stop"));
    btnRun->setEnabled(false);
    btnStop->setEnabled(false);
    ToolBar1->addSeparator();
    btnSettable = toolButton(ToolBar1, QStringLiteral("btnSettable"), QStringLiteral("Set Table"), true);
    btnSettable->setChecked(true);
    ToolBar1->addSeparator();
    btnSave = toolButton(ToolBar1, QStringLiteral("btnSave"), QStringLiteral("Save"));
    btnLoad = toolButton(ToolBar1, QStringLiteral("btnLoad"), QStringLiteral("Load"));
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("btnDivider2"));
    btnVerLine = toolButton(ToolBar1, QStringLiteral("btnVerLine"), QStringLiteral("Value"), true);
    btnPeriod = toolButton(ToolBar1, QStringLiteral("btnPeriod"), QStringLiteral("Period"), true);
    btnPP = toolButton(ToolBar1, QStringLiteral("btnPP"), QStringLiteral("Peak-Peak"), true);
    btnCurChSel = toolButton(ToolBar1, QStringLiteral("btnCurChSel"), QStringLiteral("Channel 1"));
    mnCurChSel = new QMenu(btnCurChSel);
    mnCurChSel->setObjectName(QStringLiteral("mnCurChSel"));
    for (int k = 1; k <= kScopeChannels; ++k) mnCurChSel->addAction(QStringLiteral("Channel %1").arg(k));
    btnCurChSel->setMenu(mnCurChSel);
    btnCurChSel->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addSeparator();
    btnAxesPan = toolButton(ToolBar1, QStringLiteral("btnAxesPan"), QStringLiteral("Pan"), true);
    btnAxesPan->setChecked(true);
    btnAxesZoom = toolButton(ToolBar1, QStringLiteral("btnAxesZoom"), QStringLiteral("Zoom"), true);
    btnAxesZoom->setEnabled(false);
    ToolBar1->addSeparator();
    btnZoomBox = toolButton(ToolBar1, QStringLiteral("btnZoomBox"), QStringLiteral("Zoom Box"), true);
    btnZoomBox->setChecked(true);
    btnZoomAll = toolButton(ToolBar1, QStringLiteral("btnZoomAll"), QStringLiteral("Zoom All"));
    btnConn = toolButton(ToolBar1, QStringLiteral("btnConn"), QStringLiteral("Connect"));
    return ToolBar1;
}

QWidget *TfmScope::buildChart() {
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundBrush(palette().color(QPalette::ToolTipBase));
    auto *axisX = new QValueAxis(chart);
    axisX->setTitleText(QStringLiteral("ms"));
    axisX->setRange(-10000, 0);
    auto *axisY = new QValueAxis(chart);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    for (int k = 0; k <= kScopeChannels; ++k) {
        auto *s = new QLineSeries(chart);
        s->setObjectName(k < kScopeChannels ? QStringLiteral("LineCh%1").arg(k + 1)
                                            : QStringLiteral("LineSta"));
        if (k < kScopeChannels) s->setColor(QColor::fromRgb(CH_COLORS[size_t(k)]));
        chart->addSeries(s);
        s->attachAxis(axisX);
        s->attachAxis(axisY);
        s->setVisible(k < kScopeChannels);
        lineSeries << s;
    }
    Chart1 = new QChartView(chart, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setMinimumHeight(260);
    const QStringList cursorNames = {QStringLiteral("pnVerLine"), QStringLiteral("pnPrdLine1"),
                                     QStringLiteral("pnPrdLine2"), QStringLiteral("pnPPLine1"),
                                     QStringLiteral("pnPPLine2")};
    for (const QString &name : cursorNames) {
        auto *line = new QFrame(Chart1);
        line->setObjectName(name);
        line->setStyleSheet(QStringLiteral("background: red;"));
        line->setFixedSize(name.startsWith(QStringLiteral("pnPP")) ? QSize(200, 2) : QSize(2, 200));
        line->hide();
        CurList << line;
    }
    return Chart1;
}

QWidget *TfmScope::buildChannelGrid() {
    StringGrid1 = new QTableWidget(kScopeChannels, 8, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    const QStringList titles = {QString(),
                                QStringLiteral(" "),
                                QStringLiteral("Color"),
                                QStringLiteral("Latest Value"),
                                QStringLiteral("Status"),
                                QStringLiteral("Gain"),
                                QStringLiteral("Sign"),
                                QStringLiteral("StautsIdx")};
    StringGrid1->setHorizontalHeaderLabels(titles);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setAlternatingRowColors(true);  // every second row in the tooltip colour
    QPalette gridPalette = StringGrid1->palette();
    gridPalette.setColor(QPalette::AlternateBase, gridPalette.color(QPalette::ToolTipBase));
    StringGrid1->setPalette(gridPalette);
    StringGrid1->setColumnHidden(GRID_COL7_STATUS_IDX, true);
    StringGrid1->setColumnWidth(GRID_COL0_CHANNEL, 28);
    StringGrid1->setColumnWidth(GRID_COL1_EN, 28);
    StringGrid1->setColumnWidth(GRID_COL2_COLOR, 48);
    StringGrid1->setColumnWidth(GRID_COL3_VALUE, 110);
    StringGrid1->setColumnWidth(GRID_COL4_STATUS, 190);
    StringGrid1->setColumnWidth(GRID_COL5_GAIN, 48);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < kScopeChannels; ++r) {
        auto *ch = new QTableWidgetItem(QString::number(r + 1));
        ch->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(r, GRID_COL0_CHANNEL, ch);
        auto *en = new QTableWidgetItem;
        en->setCheckState(Qt::Unchecked);
        StringGrid1->setItem(r, GRID_COL1_EN, en);
        auto *color = new QTableWidgetItem;
        color->setFlags(Qt::ItemIsEnabled);
        color->setBackground(QColor::fromRgb(CH_COLORS[size_t(r)]));
        StringGrid1->setItem(r, GRID_COL2_COLOR, color);
        StringGrid1->setItem(r, GRID_COL5_GAIN, new QTableWidgetItem(QStringLiteral("1")));
        auto *value = new QLineEdit(StringGrid1->viewport());
        value->setObjectName(QStringLiteral("edValue%1").arg(r + 1));
        value->setReadOnly(true);
        value->setFrame(false);
        EditList << value;
    }
    StringGrid1->setEnabled(false);
    cbbStatus = new QComboBox(StringGrid1->viewport());
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    cbbStatus->hide();
    return StringGrid1;
}

QWidget *TfmScope::buildSidePanel() {
    auto *side = new QWidget(this);
    auto *lay = new QVBoxLayout(side);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(namedLabel(QStringLiteral("lblInterval"), QStringLiteral("Interval"), side));
    cbbInterval = new QComboBox(side);
    cbbInterval->setObjectName(QStringLiteral("cbbInterval"));
    cbbInterval->addItems({QStringLiteral("100ms"), QStringLiteral("1s"), QStringLiteral("10s")});
    intervalRow->addWidget(cbbInterval, 1);
    lay->addLayout(intervalRow);

    grpStatus = new QGroupBox(QStringLiteral("Status"), side);
    grpStatus->setObjectName(QStringLiteral("grpStatus"));
    auto *lamps = new QGridLayout(grpStatus);
    const QStringList lampNames = {QStringLiteral("spRunSta"), QStringLiteral("spStopSta"),
                                   QStringLiteral("spFwdSta"), QStringLiteral("spRevSta"),
                                   QStringLiteral("spErrSta"), QStringLiteral("spWarnSta")};
    const QStringList lampTexts = {QStringLiteral("Run"), QStringLiteral("Stop"),  QStringLiteral("Fwd"),
                                   QStringLiteral("Rev"), QStringLiteral("Error"), QStringLiteral("Warn")};
    for (int i = 0; i < kStatusLamps; ++i) {
        auto *lamp = new QFrame(grpStatus);
        lamp->setObjectName(lampNames.at(i));
        lamp->setFixedSize(18, 12);
        lamp->setFrameShape(QFrame::Box);
        lamp->setAutoFillBackground(true);
        lamps->addWidget(lamp, i / 2, (i % 2) * 2);
        lamps->addWidget(namedLabel(QStringLiteral("lblSta%1").arg(i + 1), lampTexts.at(i), grpStatus), i / 2,
                         (i % 2) * 2 + 1);
        StaLampList << lamp;
    }
    lay->addWidget(grpStatus);

    grpCursor = new QGroupBox(QStringLiteral("Cursor"), side);
    grpCursor->setObjectName(QStringLiteral("grpCursor"));
    auto *cur = new QGridLayout(grpCursor);
    lblCurCh = namedLabel(QStringLiteral("lblCurCh"), QStringLiteral("Channel 1"), grpCursor);
    lblCurCh->setStyleSheet(QStringLiteral("background: red; color: white; padding: 2px 6px;"));
    lblCurFunc = namedLabel(QStringLiteral("lblCurFunc"), QStringLiteral("None"), grpCursor);
    lblCurVal = namedLabel(QStringLiteral("lblCurVal"), QString(), grpCursor);
    cur->addWidget(lblCurCh, 0, 0, 1, 2);
    cur->addWidget(namedLabel(QStringLiteral("lblCurFuncCap"), QStringLiteral("Function:"), grpCursor), 1, 0);
    cur->addWidget(lblCurFunc, 1, 1);
    cur->addWidget(namedLabel(QStringLiteral("lblCurValCap"), QStringLiteral("Value:"), grpCursor), 2, 0);
    cur->addWidget(lblCurVal, 2, 1);
    cur->setColumnStretch(1, 1);
    lay->addWidget(grpCursor);
    lay->addStretch(1);
    side->setFixedWidth(230);
    return side;
}

void TfmScope::placeValueFields() {
    const QColor infoBk = palette().color(QPalette::ToolTipBase);
    for (int r = 0; r < EditList.size(); ++r) {
        const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(r, GRID_COL3_VALUE));
        QLineEdit *e = EditList.at(r);
        e->setGeometry(cell.adjusted(2, 2, -2, -2));
        if (r % 2 == 1) {
            QPalette p = e->palette();
            p.setColor(QPalette::Base, infoBk);
            e->setPalette(p);
        }
    }
}

void TfmScope::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    placeValueFields();
}
