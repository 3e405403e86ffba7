/*
 * Builds the scope window in code (toolbar, chart with its cursor lines, channel grid, side panel,
 * status bar) and turns what is done in the grid into chart visibility and gains. The toolbar and
 * the chart come before the grid, whose handlers use the channel menu and the chart. The grid is
 * also the store of the channel setup: its hidden index column says which variable a row records,
 * setGridRow writes it and gridChannelSet reads it back. While fillingGrid_ is set,
 * gridItemChanged ignores changes, so code that writes cells must raise it. The work of a run
 * itself lies with the acquisition object the constructor creates.
 */
#include "scope/fmscope.h"

#include <QChart>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include "link/linestats.h"
#include "link/tfmpublic.h"
#include "scope/acquisition.h"
#include "scope/scopechart.h"
#include "scope/scopeconst.h"
#include "widgets/dialogparts.h"
#include "widgets/fixedcolours.h"
#include "widgets/panelstatstip.h"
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

// Editor of the gain cells: whatever is typed or pasted keeps its digits only; the cell gets the
// gain text rule (0..127, empty → "1") when editing ends.
class GainDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("edGain"));
        // textEdited is emitted for input by the user and not for setText, so writing the digits
        // back does not call this handler again.
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            const QString digits = gainDigits(text);
            // Written only when something was removed, because setText moves the text cursor to
            // the end and would disturb typing in the middle of the number.
            if (digits != text) e->setText(digits);
        });
        return e;
    }
    // The cast relies on createEditor handing out a QLineEdit for every cell of this column.
    // Setting the model data raises itemChanged, through which gridItemChanged passes the gain on.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        model->setData(index, gainText(static_cast<QLineEdit *>(editor)->text()));
    }
};

const QString kDatFilter = QStringLiteral("Dat Files(*.dat)");

// The channel rows' fixed backgrounds: white, every second row clInfoBk.
QColor rowBackground(int r) {
    return r % 2 == 1 ? kInfoBackground : QColor(Qt::white);
}

// A fixed background with text that reads on it, greyed (still legible) where the widget is disabled.
void setFixedBackground(QPalette &p, QPalette::ColorRole role, const QColor &background) {
    p.setColor(role, background);
    const QColor text = readableTextOn(background);
    // Without a group this sets the text colour for all of them, the disabled one included, so the
    // greyed colour has to be set after it.
    p.setColor(QPalette::Text, text);
    // 55 % text and 45 % background per colour component: black on white gives (0 * 55 + 255 * 45)
    // / 100 = 114, a medium grey.
    const auto mix = [&](int a, int b) { return (a * 55 + b * 45) / 100; };
    p.setColor(QPalette::Disabled, QPalette::Text,
               QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                      mix(text.blue(), background.blue())));
}

}  // namespace

// `m` counts from 0, and the ampersand makes "h" the shortcut key: 0 gives "C&hannel 1". The
// entries of the channel menu and the cursor label use the plain text instead.
QString TfmScope::channelCaption(int m) {
    return QStringLiteral("C&hannel %1").arg(m + 1);
}

// The background is the channel's curve colour from CH_COLORS, and the text colour is picked for
// contrast with it. `m` must be a valid channel number from 0 on, as the array is indexed
// unchecked.
QString TfmScope::channelLabelStyle(int m) {
    const QColor background = QColor::fromRgb(CH_COLORS[size_t(m)]);
    return QStringLiteral("background: %1; color: %2; padding: 2px 6px;")
        .arg(background.name(), readableTextOn(background).name());
}

TfmScope::TfmScope(Globals &g, TfmPublic &pub, QWidget *parent, const QString &recordDir, ScopeTiming timing)
    : QDialog(parent),
      g_(g),
      pub_(pub),
      recordDir_(recordDir.isEmpty() ? ScopeRecorder::defaultDir() : recordDir) {
    setObjectName(QStringLiteral("fmScope"));
    setWindowTitle(QStringLiteral("Velmora - Scope"));
    baseTitle_ = windowTitle();
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1100, 760);
    // Created before the widgets, whose handlers and tips go through it, but wired to the window
    // only further down, when all the widgets exist.
    acq_ = std::make_unique<ScopeAcquisition>(g_, pub_, recordDir_, timing);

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
    // The statistics are fetched when the tip asks for them, so the text shows the state of that
    // moment and not that of construction.
    portTip_ = new PanelStatsTip(staPanel0, [this](const LangTables *texts) { return lineStatsTip(pub_.link().lineStats(), texts); });
    staBar->addWidget(staPanel0);
    staBar->addWidget(staPanel1, 1);
    root->addWidget(staBar);

    tmTest2.setObjectName(QStringLiteral("tmTest2"));
    tmTest2.setSingleShot(true);
    tmTest2.setInterval(50);
    connect(&tmTest2, &QTimer::timeout, this, &TfmScope::tmTest2Timer);
    // Single shot: each start brings one call of onSamples. No interval is set here, so whoever
    // starts the timer gives it.
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &TfmScope::onSamples);

    // Dialogs are reached through function members, so that they can be replaced without touching
    // the code that asks. Any `kind` other than "dat" and "csv" is treated as PNG.
    askFile = [this](bool save, const QString &kind) {
        const QString filter = kind == QLatin1String("dat")   ? kDatFilter
                               : kind == QLatin1String("csv") ? QStringLiteral("CSV Files(*.csv)")
                                                              : QStringLiteral("PNG Images(*.png)");
        // While a run is being saved, the name of the loaded file is left out of the suggestion,
        // so that the run is not offered the name of a file it has nothing to do with.
        return askFileName(
            this, save, filter, kind, true,
            suggestedScopeFileName(kind, savingRun_ ? QString() : loadedFile_, QDateTime::currentDateTime()));
    };
    showMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    askYesNo = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    askSaveRun = [this](const QString &question) {
        const auto b = QMessageBox::question(this, windowTitle(), question,
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                             QMessageBox::Save);
        // Whatever is neither Save nor Discard counts as Cancel, so closing the box with Escape
        // discards nothing.
        return b == QMessageBox::Save      ? RunAnswer::Save
               : b == QMessageBox::Discard ? RunAnswer::Discard
                                           : RunAnswer::Cancel;
    };

    wireAcquisition();
    // FormCreate: no channel enabled until a connect loads the default set; chart in live mode.
    acq_->dropRun();
    // The chart gets the address of the acquisition's own store, not a copy of its samples.
    Chart1->setStore(&acq_->store());
    setChartBackground(kInfoBackground);
    Chart1->ChartReset(0);
    StaLampUpd();
}

// The address is kept, so the tables must live as long as the window uses them. The acquisition
// and the port tip get the same address, so that their texts come in the same language as the
// window's.
void TfmScope::setTexts(const LangTables &texts) {
    texts_ = &texts;
    acq_->setTexts(&texts);
    portTip_->setTexts(&texts);
}

// The body runs before any member is destroyed, so the stop still finds the acquisition, its store
// and the widgets complete.
TfmScope::~TfmScope() {
    acq_->btnStopClick();
}

QToolBar *TfmScope::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    btnRun = toolButton(ToolBar1, QStringLiteral("btnRun"), QStringLiteral("&Run"));
    btnStop = toolButton(ToolBar1, QStringLiteral("btnStop"), QStringLiteral("&Stop"));
    // Both start disabled: a window just built has nothing to run and nothing to stop.
    btnRun->setEnabled(false);
    btnStop->setEnabled(false);
    ToolBar1->addSeparator();
    btnSettable = toolButton(ToolBar1, QStringLiteral("btnSettable"), QStringLiteral("Set &Table"), true);
    // Has no click handler here; gridCellSelected reads the button's state when a cell is chosen.
    // Pressed from the start, so variables can be picked at once.
    btnSettable->setChecked(true);
    ToolBar1->addSeparator();
    btnSave = toolButton(ToolBar1, QStringLiteral("btnSave"), QStringLiteral("Sa&ve"));
    btnLoad = toolButton(ToolBar1, QStringLiteral("btnLoad"), QStringLiteral("&Load"));
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("btnDivider2"));
    btnVerLine = toolButton(ToolBar1, QStringLiteral("btnVerLine"), QStringLiteral("Val&ue"), true);
    btnPeriod = toolButton(ToolBar1, QStringLiteral("btnPeriod"), QStringLiteral("&Period"), true);
    btnPP = toolButton(ToolBar1, QStringLiteral("btnPP"), QStringLiteral("Pea&k-Peak"), true);
    btnCurChSel = toolButton(ToolBar1, QStringLiteral("btnCurChSel"), channelCaption(0));
    mnCurChSel = new QMenu(btnCurChSel);
    mnCurChSel->setObjectName(QStringLiteral("mnCurChSel"));
    for (int k = 0; k < kScopeChannels; ++k) {
        QAction *a = mnCurChSel->addAction(QStringLiteral("Channel %1").arg(k + 1));
        a->setObjectName(QStringLiteral("mnCurCh%1").arg(k + 1));
        // `k` is captured by value, so that each entry keeps its own channel; a reference would be
        // to a loop variable that is gone when the menu is used.
        connect(a, &QAction::triggered, this, [this, k] { mnCurChClick(k); });
    }
    btnCurChSel->setMenu(mnCurChSel);
    // A plain click opens the menu, so the button needs no click handler of its own.
    btnCurChSel->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addSeparator();
    btnAxesPan = toolButton(ToolBar1, QStringLiteral("btnAxesPan"), QStringLiteral("Pa&n"), true);
    btnAxesPan->setChecked(true);
    btnAxesZoom = toolButton(ToolBar1, QStringLiteral("btnAxesZoom"), QStringLiteral("&Zoom"), true);
    btnAxesZoom->setEnabled(false);
    ToolBar1->addSeparator();
    btnZoomBox = toolButton(ToolBar1, QStringLiteral("btnZoomBox"), QStringLiteral("Zoom &Box"), true);
    btnZoomBox->setChecked(true);
    btnZoomAll = toolButton(ToolBar1, QStringLiteral("btnZoomAll"), QStringLiteral("Zoom &All"));
    btnConn = toolButton(ToolBar1, QStringLiteral("btnConn"), QStringLiteral("&Connect"));
    ToolBar1->addSeparator();
    btnCsv = toolButton(ToolBar1, QStringLiteral("btnCsv"), QStringLiteral("&Export CSV"));
    btnPng = toolButton(ToolBar1, QStringLiteral("btnPng"), QStringLiteral("Export PN&G"));

    connect(btnConn, &QToolButton::clicked, this, &TfmScope::btnConnClick);
    connect(btnRun, &QToolButton::clicked, this, &TfmScope::btnRunClick);
    connect(btnStop, &QToolButton::clicked, this, &TfmScope::btnStopClick);
    connect(btnSave, &QToolButton::clicked, this, &TfmScope::btnSaveClick);
    connect(btnLoad, &QToolButton::clicked, this, &TfmScope::btnLoadClick);
    connect(btnCsv, &QToolButton::clicked, this, &TfmScope::btnCsvClick);
    connect(btnPng, &QToolButton::clicked, this, &TfmScope::btnPngClick);
    connect(btnZoomAll, &QToolButton::clicked, this, &TfmScope::btnZoomAllClick);
    // One handler serves the three cursor modes. `b` tells it which button was clicked, and `down`
    // is the state the checkable button has after the click.
    for (QToolButton *b : {btnVerLine, btnPeriod, btnPP})
        connect(b, &QToolButton::clicked, this, [this, b](bool down) { cursorButtonClicked(b, down); });
    return ToolBar1;
}

QWidget *TfmScope::buildChart() {
    Chart1 = new ScopeChart(this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setMinimumHeight(260);
    Chart1->setMouseTracking(true);
    // Mouse events of a graphics view arrive at its viewport, so tracking must be on there for
    // moves without a pressed button to be reported. The event filter sits on the viewport for the
    // same reason.
    Chart1->viewport()->setMouseTracking(true);
    Chart1->viewport()->installEventFilter(this);
    lineSeries = Chart1->series();
    // The cursor lines keep their data positions: a zoom, a pan or a new size of the plot moves them on
    // screen and leaves their readouts as they are.
    connect(Chart1, &ScopeChart::xRangeChanged, this, &TfmScope::placeCursorLines);
    connect(Chart1->axisY(), &QValueAxis::rangeChanged, this, &TfmScope::placeCursorLines);
    connect(Chart1->chart1(), &QChart::plotAreaChanged, this, &TfmScope::placeCursorLines);
    Chart1->installEventFilter(this);  // arrow keys move the vertical line
    // The order fixes the indexes in CurList: 0 is the value line, 1 and 2 the period pair, 3 and
    // 4 the peak-to-peak pair. New lines belong at the end.
    const QStringList cursorNames = {QStringLiteral("pnVerLine"), QStringLiteral("pnPrdLine1"),
                                     QStringLiteral("pnPrdLine2"), QStringLiteral("pnPPLine1"),
                                     QStringLiteral("pnPPLine2")};
    for (const QString &name : cursorNames) {
        // Children of the viewport, so their positions are in its coordinates and they lie above
        // the drawn curves.
        auto *line = new QFrame(Chart1->viewport());
        line->setObjectName(name);
        // A plain frame paints no background of its own; filled with the Window colour set below,
        // it becomes a solid red bar.
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, Qt::red);
        line->setPalette(p);
        // The prefix decides the direction: "pnPPLine1" lies flat and is dragged up and down,
        // while "pnPrdLine1" does not match and stands upright. A renamed line may therefore
        // change its shape and mouse cursor.
        const bool horizontal = name.startsWith(QStringLiteral("pnPP"));
        line->resize(horizontal ? QSize(200, 2) : QSize(2, 200));
        line->setCursor(horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        line->installEventFilter(this);
        line->hide();
        CurList << line;
    }
    zoomBand_ = new QRubberBand(QRubberBand::Rectangle, Chart1->viewport());
    return Chart1;
}

QWidget *TfmScope::buildChannelGrid() {
    StringGrid1 = new QTableWidget(kScopeChannels, 8, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The titles must stay in the order of the GRID_COL constants, which are used for every access
    // to a cell. The last column is hidden below and holds the variable's index as text.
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
    StringGrid1->setAlternatingRowColors(true);
    // The rows' backgrounds are fixed (white and clInfoBk, both light): their text is chosen for them,
    // not taken from the desktop's palette.
    QPalette gridPalette = StringGrid1->palette();
    // This also sets the text colour, chosen against the first row's background and used by the
    // alternate rows as well.
    setFixedBackground(gridPalette, QPalette::Base, rowBackground(0));
    gridPalette.setColor(QPalette::AlternateBase, rowBackground(1));
    StringGrid1->setPalette(gridPalette);
    // Tab moves on to the next control; the arrow keys move within the grid.
    StringGrid1->setTabKeyNavigation(false);
    StringGrid1->setColumnHidden(GRID_COL7_STATUS_IDX, true);
    StringGrid1->setColumnWidth(GRID_COL0_CHANNEL, 28);
    StringGrid1->setColumnWidth(GRID_COL1_EN, 28);
    StringGrid1->setColumnWidth(GRID_COL2_COLOR, 48);
    StringGrid1->setColumnWidth(GRID_COL3_VALUE, 110);
    StringGrid1->setColumnWidth(GRID_COL4_STATUS, 220);
    StringGrid1->setColumnWidth(GRID_COL5_GAIN, 48);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    // The view does not take ownership of a delegate; the grid as its parent deletes it.
    StringGrid1->setItemDelegateForColumn(GRID_COL5_GAIN, new GainDelegate(StringGrid1));
    const Qt::ItemFlags readOnly = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int r = 0; r < kScopeChannels; ++r) {
        auto *ch = new QTableWidgetItem(QString::number(r + 1));
        ch->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(r, GRID_COL0_CHANNEL, ch);
        auto *en = new QTableWidgetItem;
        // Without the editable flag a click can only tick or untick the box and never opens a text
        // editor.
        en->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        en->setCheckState(Qt::Unchecked);
        StringGrid1->setItem(r, GRID_COL1_EN, en);
        auto *color = new QTableWidgetItem;
        color->setFlags(Qt::ItemIsEnabled);
        color->setBackground(QColor::fromRgb(CH_COLORS[size_t(r)]));
        StringGrid1->setItem(r, GRID_COL2_COLOR, color);
        for (int c : {GRID_COL3_VALUE, GRID_COL4_STATUS, GRID_COL6_SIGN, GRID_COL7_STATUS_IDX}) {
            auto *item = new QTableWidgetItem;
            item->setFlags(readOnly);
            StringGrid1->setItem(r, c, item);
        }
        // Keeps the default flags, which include editing, and so is the only column where the user
        // can type. The text matches a gain of 1.
        StringGrid1->setItem(r, GRID_COL5_GAIN, new QTableWidgetItem(QStringLiteral("1")));
        // Not a cell widget but a field laid over the cell, so it does not follow the grid's
        // geometry by itself: placeValueFields has to place it. Its position in EditList is its
        // row.
        auto *value = new QLineEdit(StringGrid1->viewport());
        value->setObjectName(QStringLiteral("edValue%1").arg(r + 1));
        value->setReadOnly(true);
        value->setFrame(false);
        value->setFocusPolicy(Qt::ClickFocus);  // selectable for a copy, no stop for Tab
        QPalette valuePalette = value->palette();
        setFixedBackground(valuePalette, QPalette::Base, rowBackground(r));
        value->setPalette(valuePalette);
        EditList << value;
    }
    StringGrid1->setEnabled(false);
    // One list serves all rows: gridCellSelected moves it over the chosen cell and selects that
    // row's variable.
    cbbStatus = new QComboBox(StringGrid1->viewport());
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    // Unused variables are hidden rows of the list: scrolling by item would count them and leave the
    // last items short of the bottom edge.
    cbbStatus->view()->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cbbStatus->hide();
    // Connected after the rows are filled, so the handlers see complete rows and only later
    // changes.
    connect(StringGrid1, &QTableWidget::itemChanged, this, &TfmScope::gridItemChanged);
    // The cursor-channel menu names each channel's variable: "Channel 3: <variable>".
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Does not look at fillingGrid_, unlike gridItemChanged: variable names change through
        // setGridRow, which works under that flag, and the menu has to follow them.
        if (item->column() != GRID_COL4_STATUS || item->row() >= kScopeChannels) return;
        const QString channel = QStringLiteral("Channel %1").arg(item->row() + 1);
        mnCurChSel->actions()
            .at(item->row())
            ->setText(item->text().isEmpty() ? channel : QStringLiteral("%1: %2").arg(channel, item->text()));
    });
    // Both signals are needed. A click on the cell that is already current changes no current cell
    // and arrives only as cellClicked; moves with the arrow keys arrive only as
    // currentCellChanged.
    connect(StringGrid1, &QTableWidget::cellClicked, this, &TfmScope::gridCellSelected);
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { gridCellSelected(row, column); });
    // `activated` reports choices by the user alone. The setCurrentIndex calls of gridCellSelected
    // do not raise it and so cannot rewrite a row.
    connect(cbbStatus, &QComboBox::activated, this, &TfmScope::cbbStatusChange);
    return StringGrid1;
}

QWidget *TfmScope::buildSidePanel() {
    auto *side = new QWidget(this);
    auto *lay = new QVBoxLayout(side);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *intervalRow = new QHBoxLayout;
    QLabel *intervalLabel = namedLabel(QStringLiteral("lblInterval"), QStringLiteral("&Interval"), side);
    intervalRow->addWidget(intervalLabel);
    cbbInterval = new QComboBox(side);
    cbbInterval->setObjectName(QStringLiteral("cbbInterval"));
    // With the list as buddy, the shortcut of "&Interval" moves the focus to it.
    intervalLabel->setBuddy(cbbInterval);
    for (const QString &item : kIntervalItems) cbbInterval->addItem(item);
    cbbInterval->setCurrentIndex(itemOfInterval(kDefaultIntervalMs));
    intervalRow->addWidget(cbbInterval, 1);
    lay->addLayout(intervalRow);
    lblFastest = namedLabel(QStringLiteral("lblFastest"), QString(), side);
    lblFastest->setWordWrap(true);
    lay->addWidget(lblFastest);
    // The advice and its udev rule are too long for the side panel: a link shows them in a message.
    lblAdapterLatency = namedLabel(QStringLiteral("lblAdapterLatency"), QString(), side);
    lblAdapterLatency->setWordWrap(true);
    // Rich text, because offerIntervals fills the label with a link. The click handler reads
    // texts_ when it runs, so the advice comes in the language set by then.
    lblAdapterLatency->setTextFormat(Qt::RichText);
    lblAdapterLatency->hide();
    connect(lblAdapterLatency, &QLabel::linkActivated, this,
            [this] { showMessage(acq_->adapterLatencyAdvice(texts_)); });
    lay->addWidget(lblAdapterLatency);

    grpStatus = new QGroupBox(QStringLiteral("Status"), side);
    grpStatus->setObjectName(QStringLiteral("grpStatus"));
    auto *lamps = new QGridLayout(grpStatus);
    const QStringList lampNames = {QStringLiteral("spRunSta"), QStringLiteral("spStopSta"),
                                   QStringLiteral("spFwdSta"), QStringLiteral("spRevSta"),
                                   QStringLiteral("spErrSta"), QStringLiteral("spWarnSta")};
    const QStringList lampTexts = {QStringLiteral("Run"), QStringLiteral("Stop"),  QStringLiteral("Fwd"),
                                   QStringLiteral("Rev"), QStringLiteral("Error"), QStringLiteral("Warn")};
    // Two lamps per row, each followed by its caption: lamp 3 (Rev) goes to row 3 / 2 = 1, column
    // (3 % 2) * 2 = 2, its caption to column 3. Both text lists must hold at least kStatusLamps
    // entries, and the position in StaLampList follows their order.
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
    lblSampleFaults = namedLabel(QStringLiteral("lblSampleFaults"), QString(), grpStatus);
    // The row below the three rows of lamps, across all four columns.
    lamps->addWidget(lblSampleFaults, 3, 0, 1, 4);
    lay->addWidget(grpStatus);

    grpCursor = new QGroupBox(QStringLiteral("Cursor"), side);
    grpCursor->setObjectName(QStringLiteral("grpCursor"));
    auto *cur = new QGridLayout(grpCursor);
    lblCurCh = namedLabel(QStringLiteral("lblCurCh"), QStringLiteral("Channel 1"), grpCursor);
    lblCurCh->setAutoFillBackground(true);
    lblCurCh->setStyleSheet(channelLabelStyle(0));
    lblCurFunc = namedLabel(QStringLiteral("lblCurFunc"), QStringLiteral("None"), grpCursor);
    lblCurVal = namedLabel(QStringLiteral("lblCurVal"), QString(), grpCursor);
    cur->addWidget(lblCurCh, 0, 0, 1, 2);
    cur->addWidget(namedLabel(QStringLiteral("lblCurFuncCap"), QStringLiteral("Function:"), grpCursor), 1, 0);
    cur->addWidget(lblCurFunc, 1, 1);
    cur->addWidget(namedLabel(QStringLiteral("lblCurValCap"), QStringLiteral("Value:"), grpCursor), 2, 0);
    cur->addWidget(lblCurVal, 2, 1);
    // The time of the sample the vertical line reads.
    lblCurTime = namedLabel(QStringLiteral("lblCurTime"), QString(), grpCursor);
    cur->addWidget(namedLabel(QStringLiteral("lblCurTimeCap"), QStringLiteral("Time:"), grpCursor), 3, 0);
    cur->addWidget(lblCurTime, 3, 1);
    // Spare width goes to the readouts, so the captions keep their size when a value grows longer.
    cur->setColumnStretch(1, 1);
    lay->addWidget(grpCursor);
    lay->addStretch(1);
    side->setFixedWidth(230);
    return side;
}

// visualRect gives viewport coordinates, which fit because the fields are children of that
// viewport. The inset of 2 pixels per side leaves the cell's border visible: a column of 110 gives
// a field of 106.
void TfmScope::placeValueFields() {
    for (int r = 0; r < EditList.size(); ++r) {
        const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(r, GRID_COL3_VALUE));
        EditList.at(r)->setGeometry(cell.adjusted(2, 2, -2, -2));
    }
}

void TfmScope::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    // No layout manages the value fields, so they are placed again after each change of the
    // window's size.
    placeValueFields();
}

// ---- channel grid ----

TChSet TfmScope::gridChannelSet() const {
    // Unticked rows deliver their variable index too, so the set keeps the choice of a channel
    // that is switched off.
    TChSet cs;
    for (int k = 0; k < kScopeChannels; ++k) {
        cs.BLCHENARY[size_t(k)] = StringGrid1->item(k, GRID_COL1_EN)->checkState() == Qt::Checked;
        bool ok = false;
        const int idx = StringGrid1->item(k, GRID_COL7_STATUS_IDX)->text().toInt(&ok);
        // Text that is no number counts as index 0. Clamping comes before the narrowing, which
        // would otherwise turn 256 into 0.
        cs.setIndex(k, UBYTE(ok ? std::clamp(idx, 0, 255) : 0));
    }
    return cs;
}

// Writes all cells that depend on the variable together, so that name, sign and index cannot
// disagree. The flag ends up false whatever it was before, so a caller filling cells under the
// same flag must raise it again afterwards.
void TfmScope::setGridRow(int k, bool enabled, UBYTE idx) {
    fillingGrid_ = true;
    StringGrid1->item(k, GRID_COL1_EN)->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    StringGrid1->item(k, GRID_COL4_STATUS)->setText(variableName(idx));
    // The remainder keeps the lookup inside STR_SIGN for any sign index.
    StringGrid1->item(k, GRID_COL6_SIGN)->setText(STR_SIGN[GetSignIdx(idx) % STR_SIGN.size()]);
    StringGrid1->item(k, GRID_COL7_STATUS_IDX)->setText(QString::number(idx));
    // gridItemChanged is silenced here, so the chart has to be told directly. No refresh is made;
    // that is left to the caller.
    Chart1->setChannelShown(k, enabled);
    fillingGrid_ = false;
}

void TfmScope::gridItemChanged(QTableWidgetItem *item) {
    // Without this, cells written by code would be handled like input by the user.
    if (fillingGrid_) return;
    const int k = item->row();
    if (item->column() == GRID_COL1_EN) {
        const bool on = item->checkState() == Qt::Checked;
        // The check applies only while a loaded file is shown; otherwise every channel may be
        // switched.
        if (LoadDatFlag_ && !fileStore_.channelSet().BLCHENARY[size_t(k)]) {
            // A channel the file has no data for cannot be switched: undo the toggle.
            fillingGrid_ = true;
            // setCheckState raises itemChanged at once. Without the flag this handler would run
            // again, find the channel still missing from the file, and flip the box back without
            // end.
            item->setCheckState(on ? Qt::Unchecked : Qt::Checked);
            fillingGrid_ = false;
            return;
        }
        Chart1->setChannelShown(k, on);
        Chart1->refresh();
    } else if (item->column() == GRID_COL5_GAIN) {
        // Also text set without the editor (paste, programs): the same rule as typing.
        const QString text = gainText(item->text());
        if (text != item->text()) {
            fillingGrid_ = true;
            item->setText(text);
            fillingGrid_ = false;
        }
        // Passed on even when the text was already in order, and taken from the corrected text, so
        // the cell and the acquisition hold the same gain: an emptied cell shows "1" and sets 1.
        acq_->setGain(k, gainValue(text));
    }
}

void TfmScope::gridCellSelected(int row, int column) {
    // A variable can be changed only with the table button pressed and no run under way. The row
    // is below 0 when the grid reports that no cell is current any more.
    if (!btnSettable->isChecked() || column != GRID_COL4_STATUS || row < 0 || acq_->running()) return;
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, column));
    cbbStatus->setGeometry(cell.left(), cell.top(), cell.width(), cbbStatus->sizeHint().height());
    // Cleared first, so that a row whose index is not in the list shows an empty box and not the
    // variable of the row chosen before.
    cbbStatus->setCurrentIndex(-1);
    bool ok = false;
    const int idx = StringGrid1->item(row, GRID_COL7_STATUS_IDX)->text().toInt(&ok);
    // The position in the list is the variable's index, and cbbStatusChange stores it back as
    // such. Hidden entries must therefore stay in the list, or all later ones would shift.
    if (ok && idx < cbbStatus->count()) cbbStatus->setCurrentIndex(idx);
    cbbStatus->show();
    cbbStatus->raise();
    cbbStatus->setFocus();
    // The popup is a window of its own, so it is opened only when the dialog itself is on screen.
    if (isVisible()) cbbStatus->showPopup();
}

void TfmScope::cbbStatusChange(int i) {
    // The list carries no row of its own: the choice goes to the current row, over which
    // gridCellSelected placed it.
    const int row = StringGrid1->currentRow();
    if (i < 0 || row < 0) return;
    // setGridRow writes the tick as well, so the present state is read first and handed back
    // unchanged.
    const bool enabled = StringGrid1->item(row, GRID_COL1_EN)->checkState() == Qt::Checked;
    setGridRow(row, enabled, UBYTE(i));
    showLatestValues();  // the row's reading was measured for the variable it had
}

int TfmScope::frameIntervalMs() const {
    const QScreen *sc = screen();
    // A missing screen or a reported rate of 1 Hz or less is replaced by 60 Hz, which also rules
    // out a division by zero.
    const double hz = sc && sc->refreshRate() > 1 ? sc->refreshRate() : 60.0;
    // Rounded down: 60 Hz gives 16 ms, 144 Hz gives 6 ms. The lower bound of 1 keeps rates above
    // 1000 Hz from giving 0.
    return std::max(1, int(1000.0 / hz));
}

UWORD TfmScope::intervalOfList() const {
    return intervalOfItem(cbbInterval->currentIndex());
}

void TfmScope::offerIntervals() {
    // Intervals the line cannot carry stay in the list, disabled, so that a loaded file's interval
    // can still be shown; a selection that became too fast falls back to the fastest allowed.
    auto *model = qobject_cast<QStandardItemModel *>(cbbInterval->model());
    // The first allowed item is taken as the fastest, which holds only as long as the list runs
    // from the shortest interval to the longest. It stays -1 when none is allowed.
    int fastestAllowed = -1;
    for (int i = 0; i < cbbInterval->count(); ++i) {
        const bool allowed = acq_->intervalAllowed(intervalOfItem(i));
        // The model is null if the list was given another kind of model; the items then stay
        // selectable, and the fallback below still works.
        if (model) model->item(i)->setEnabled(allowed);
        if (allowed && fastestAllowed < 0) fastestAllowed = i;
    }
    // A loaded file keeps its interval on display even if the line could not carry it, and with
    // nothing allowed the selection stays as it is.
    if (!acq_->intervalAllowed(intervalOfList()) && fastestAllowed >= 0 && !LoadDatFlag_)
        cbbInterval->setCurrentIndex(fastestAllowed);
    lblFastest->setText(acq_->fastestIntervalText(texts_));
    const bool adapterHolds = !acq_->adapterLatencyAdvice(texts_).isEmpty();
    // The text is escaped because the label reads it as HTML. The link target serves only to make
    // it clickable; the handler does not look at it.
    lblAdapterLatency->setText(
        QStringLiteral("<a href=\"#advice\">%1</a>").arg(text(ScopeTx::ScopeAdapterLowerIt).toHtmlEscaped()));
    lblAdapterLatency->setVisible(adapterHolds);
}

void TfmScope::commitGridEdit() {
    // Gain is the only column with an editor, so for any other current cell there is nothing to
    // commit.
    if (StringGrid1->currentColumn() != GRID_COL5_GAIN) return;
    // Moving the current cell commits an open editor through the delegate.
    const int row = std::max(0, StringGrid1->currentRow());
    // The editor's text passes through setModelData and gridItemChanged, so the acquisition has
    // the new gain when this returns. The channel column is a harmless target, as choosing a cell
    // there does not open the variable list.
    StringGrid1->setCurrentCell(row, GRID_COL0_CHANNEL);
}
