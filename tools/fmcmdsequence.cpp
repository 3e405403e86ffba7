/*
 * Builds the window in which a list of commands is edited, run, saved and loaded, and keeps it in
 * step with its CmdSequenceController. The rows, counters, status and history live in the
 * controller: an edited cell goes to it through cellEdited, its signals call the show methods, and
 * these read the values back from it. filling_ parts the two directions, so that filling the table
 * is not taken for typing. Save and Load ask and warn through askFile and showMessage, which can
 * be exchanged. Hiding the window, other than by minimising it, calls the controller's FormClose.
 */
#include "tools/fmcmdsequence.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "texts/langtables.h"
#include "link/linestats.h"
#include "link/tfmpublic.h"
#include "tools/cmdsequence_controller.h"
#include "tools/toolstexts.h"
#include "widgets/dialogparts.h"
#include "widgets/fixedcolours.h"
#include "widgets/panelstatstip.h"
#include "widgets/widgetnames.h"

namespace {
const QString kSeqFilter = QStringLiteral("seq files(*.seq)");
// The status colours of lblSta: "Working..." in lime, the refusals in red.
const QColor kStaLime = QColor(0x00, 0xFF, 0x00);
const QColor kStaRed = QColor(0xFF, 0x00, 0x00);

// A label whose long text wraps within the width its column gives it, never widening the window; its
// minimum width is set for each text (showSta).
void wrapWithinColumn(QLabel *label) {
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // setSizePolicy replaces the whole policy, so the flag that lets a layout ask for the height
    // at a given width has to be set here; without it wrapped lines could be cut off.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}
}  // namespace

// The order matters: all cells exist before itemChanged is connected, so creating them does not
// reach cellEdited, and the first showRows comes last, when the table it fills is complete.
// askFile and showMessage get their modal defaults here and can be replaced once the window is
// built.
TfmCmdSequence::TfmCmdSequence(Globals &g, TfmPublic &pub, QWidget *parent)
    : QDialog(parent), logic_(new CmdSequenceController(g, pub, this)) {
    setObjectName(QStringLiteral("fmCmdSequence"));
    setWindowTitle(QStringLiteral("Velmora - Commmand Sequence"));
    resize(880, 700);

    strgdCmd = named(new QTableWidget(CMD_NUMS, 5), QStringLiteral("strgdCmd"));
    strgdCmd->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("Choose"),
                                         QStringLiteral("Command"), QStringLiteral("CRC"),
                                         QStringLiteral("Delay(ms) before send")});
    strgdCmd->verticalHeader()->hide();
    // Tab leaves the grid for the buttons; the arrow keys move between its cells.
    strgdCmd->setTabKeyNavigation(false);
    strgdCmd->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    strgdCmd->horizontalHeader()->setSectionResizeMode(ColCommand, QHeaderView::Stretch);
    strgdCmd->horizontalHeader()->setSectionResizeMode(ColDelay, QHeaderView::ResizeToContents);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Every cell gets an item, because showRows uses item() without a null check.
    for (int r = 0; r < CMD_NUMS; ++r) {
        auto *index = new QTableWidgetItem(QString::number(r + 1));
        // Setting the flags anew drops the default editable and selectable ones, so the index can
        // be neither typed over nor selected.
        index->setFlags(Qt::ItemIsEnabled);
        strgdCmd->setItem(r, ColIndex, index);
        auto *choose = new QTableWidgetItem;
        choose->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        strgdCmd->setItem(r, ColChoose, choose);
        auto *command = new QTableWidgetItem;
        command->setFont(fixed);
        strgdCmd->setItem(r, ColCommand, command);
        auto *crc = new QTableWidgetItem;
        // The CRC is shown, not entered; the command and delay cells keep the default flags and
        // stay editable.
        crc->setFlags(Qt::ItemIsEnabled);
        crc->setFont(fixed);
        strgdCmd->setItem(r, ColCrc, crc);
        strgdCmd->setItem(r, ColDelay, new QTableWidgetItem);
    }
    lblCmdHint = namedLabel(QStringLiteral("lblCmdHint"), "Divide By Space/Without CRC");
    lblDelayHint = namedLabel(QStringLiteral("lblDelayHint"), "50ms < delay < 12hour");

    btnStart = named(new QPushButton(QStringLiteral("&Start")), QStringLiteral("btnStart"));
    btnStop = named(new QPushButton(QStringLiteral("S&top")), QStringLiteral("btnStop"));
    // Nothing runs yet; from here on showRunning keeps Stop enabled exactly when the other buttons
    // are not.
    btnStop->setEnabled(false);
    btnClrCmd = named(new QPushButton(QStringLiteral("&Clear")), QStringLiteral("btnClrCmd"));
    btnSave = named(new QPushButton(QStringLiteral("Sa&ve")), QStringLiteral("btnSave"));
    btnLoad = named(new QPushButton(QStringLiteral("&Load")), QStringLiteral("btnLoad"));

    lblSta = named(new QLabel, QStringLiteral("lblSta"));
    QFont staFont = lblSta->font();
    staFont.setPointSizeF(staFont.pointSizeF() * 1.6);
    staFont.setUnderline(true);
    staFont.setBold(true);
    lblSta->setFont(staFont);
    lblSta->setContentsMargins(6, 2, 6, 2);
    wrapWithinColumn(lblSta);
    lblSta->setVisible(false);

    gbStatus = named(new QGroupBox(QStringLiteral("Status")), QStringLiteral("gbStatus"));
    lblSendCtCap = namedLabel(QStringLiteral("lblSendCtCap"), "Send:");
    lblModErrCtCap = namedLabel(QStringLiteral("lblModErrCtCap"), "Modbus Err:");
    lblCrcErrCtCap = namedLabel(QStringLiteral("lblCrcErrCtCap"), "CRC Err:");
    lblTmOutCtCap = namedLabel(QStringLiteral("lblTmOutCtCap"), "Time Out:");
    lblOverlapCap = namedLabel(QStringLiteral("lblOverlapCap"), "Overlap");
    lblSendCt = namedLabel(QStringLiteral("lblSendCt"), "0");
    lblModErrCt = namedLabel(QStringLiteral("lblModErrCt"), "0");
    lblCrcErrCt = namedLabel(QStringLiteral("lblCrcErrCt"), "0");
    lblTmOutCt = namedLabel(QStringLiteral("lblTmOutCt"), "0");
    lblOverlap = namedLabel(QStringLiteral("lblOverlap"), "0");
    auto *counters = new QFormLayout(gbStatus);
    counters->addRow(lblSendCtCap, lblSendCt);
    counters->addRow(lblModErrCtCap, lblModErrCt);
    counters->addRow(lblCrcErrCtCap, lblCrcErrCt);
    counters->addRow(lblTmOutCtCap, lblTmOutCt);
    counters->addRow(lblOverlapCap, lblOverlap);

    Memo1 = named(new QPlainTextEdit, QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(fixed);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // the answer at a line's end stays in view
    ckbHistoryEn = named(new QCheckBox(QStringLiteral("&Display Communication History")),
                         QStringLiteral("ckbHistoryEn"));
    staBar = named(new QStatusBar, QStringLiteral("staBar"));
    staBar->setSizeGripEnabled(false);
    staPanel0 = named(new QLabel, QStringLiteral("staPanel0"));
    // A long path is cut at the window's edge (the tooltip holds it whole), never widening the window.
    staPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The lambda holds pub by reference, so pub has to outlive the window. The statistics are read
    // whenever the lambda is called, not here.
    staTip_ = new PanelStatsTip(staPanel0, [&pub](const LangTables *texts) { return lineStatsTip(pub.link().lineStats(), texts); });
    staBar->addWidget(staPanel0, 1);

    auto *hints = new QHBoxLayout;
    hints->addWidget(lblCmdHint);
    hints->addStretch(1);
    hints->addWidget(lblDelayHint);
    auto *left = new QVBoxLayout;
    left->addWidget(strgdCmd, 1);
    left->addLayout(hints);

    auto *right = new QVBoxLayout;
    for (QPushButton *b : {btnStart, btnStop, btnClrCmd, btnSave, btnLoad}) right->addWidget(b);
    right->addWidget(lblSta);
    right->addWidget(gbStatus);
    right->addStretch(1);

    auto *upper = new QHBoxLayout;
    upper->addLayout(left, 1);
    upper->addLayout(right);
    // Given the dialog as parent, this layout becomes the dialog's own, and the widgets in it and
    // in the nested layouts become children of the dialog, which deletes them.
    auto *top = new QVBoxLayout(this);
    top->addLayout(upper, 3);
    top->addWidget(ckbHistoryEn);
    top->addWidget(Memo1, 1);
    top->addWidget(staBar);

    // The suggested name carries the current time to the minute, so two saves within one minute
    // propose the same name.
    askFile = [this](bool save) {
        const QString suggested =
            QStringLiteral("sequence-%1.seq")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
        return askFileName(this, save, kSeqFilter, QStringLiteral("seq"), false, suggested);
    };
    showMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };

    connect(strgdCmd, &QTableWidget::itemChanged, this, &TfmCmdSequence::cellEdited);
    connect(btnStart, &QPushButton::clicked, logic_, &CmdSequenceController::btnStartClick);
    connect(btnStop, &QPushButton::clicked, logic_, &CmdSequenceController::btnStopClick);
    connect(btnClrCmd, &QPushButton::clicked, logic_, &CmdSequenceController::btnClrCmdClick);
    connect(btnSave, &QPushButton::clicked, this, &TfmCmdSequence::btnSaveClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfmCmdSequence::btnLoadClick);
    connect(ckbHistoryEn, &QCheckBox::toggled, logic_, &CmdSequenceController::setHistoryEnabled);
    connect(logic_, &CmdSequenceController::rowsChanged, this, &TfmCmdSequence::showRows);
    connect(logic_, &CmdSequenceController::staChanged, this, &TfmCmdSequence::showSta);
    connect(logic_, &CmdSequenceController::countersChanged, this, &TfmCmdSequence::showCounters);
    connect(logic_, &CmdSequenceController::runningChanged, this, &TfmCmdSequence::showRunning);
    // showMessage is looked up when the signal arrives, not bound here, so a replacement set after
    // construction is used.
    connect(logic_, &CmdSequenceController::portLost, this,
            [this](const QString &text) { showMessage(text); });
    connect(logic_, &CmdSequenceController::memoChanged, this, &TfmCmdSequence::showMemo);
    // The usual keys of a file: Ctrl+S saves the list, Ctrl+O loads one (not while it runs).
    const auto key = [this](QKeySequence::StandardKey k, QPushButton *b) {
        // The shortcut belongs to the dialog and so still fires while its button is disabled,
        // hence the check. Going through click() takes the same path as the mouse.
        connect(new QShortcut(k, this), &QShortcut::activated, b, [b] {
            if (b->isEnabled()) b->click();
        });
    };
    key(QKeySequence::Save, btnSave);
    key(QKeySequence::Open, btnLoad);
    showRows();
}

TfmCmdSequence::~TfmCmdSequence() = default;

// The pointer is kept, not a copy of the tables, so they have to stay alive until another call
// replaces them or the window goes.
void TfmCmdSequence::setLanguage(const LangTables *texts) {
    uiTexts_ = texts;
    logic_->setTexts(texts);
    staTip_->setTexts(texts);
}

// Closing a dialog hides it, so the close button, Esc and hide() all arrive here.
void TfmCmdSequence::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) logic_->FormClose();  // not when merely minimised
}

// setCheckState and setText emit itemChanged at once when they change a cell, so without filling_
// the values written here would come back through cellEdited as a user's edits, while later cells
// still show old values.
void TfmCmdSequence::showRows() {
    filling_ = true;
    const cmdseq::SeqRows &rows = logic_->rows();
    for (int r = 0; r < CMD_NUMS; ++r) {
        const cmdseq::SeqRow &row = rows[size_t(r)];
        strgdCmd->item(r, ColChoose)->setCheckState(row.chosen ? Qt::Checked : Qt::Unchecked);
        strgdCmd->item(r, ColCommand)->setText(row.command);
        strgdCmd->item(r, ColCrc)->setText(row.crc);
        strgdCmd->item(r, ColDelay)->setText(row.delay);
    }
    filling_ = false;
}

// Rows count from 0 here, so the row with index 1 is row 0 of the controller. Index and CRC cells
// carry no input and fall to the default.
void TfmCmdSequence::cellEdited(QTableWidgetItem *item) {
    if (filling_) return;
    const int r = item->row();
    switch (item->column()) {
        case ColChoose:
            logic_->setChosen(r, item->checkState() == Qt::Checked);
            break;
        case ColCommand:
            logic_->setCommand(r, item->text());
            break;
        case ColDelay:
            logic_->setDelay(r, item->text());
            break;
        default:
            break;
    }
}

// The whole history is set anew each time, which puts the view back at the top; the scroll bar is
// therefore moved after the text.
void TfmCmdSequence::showMemo() {
    Memo1->setPlainText(logic_->memo().join(QLatin1Char('\n')));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());  // the newest line
}

void TfmCmdSequence::showSta() {
    lblSta->setVisible(logic_->staVisible());
    // The text comes before the minimum width, since minimumSizeHint measures the text the label
    // holds now.
    lblSta->setText(logic_->staText());
    // As wide as its longest unbreakable piece ("Working..."), the rest wraps.
    lblSta->setMinimumWidth(lblSta->minimumSizeHint().width());
    lblSta->setToolTip(logic_->portError());
    // Red and lime are fixed, so they are the panel's background with a text that reads on it; the
    // window-text state follows the palette.
    switch (logic_->staColor()) {
        case CmdSequenceController::StaColor::WindowText:
            clearFixedBackground(lblSta);
            break;
        case CmdSequenceController::StaColor::Red:
            setFixedBackground(lblSta, kStaRed);
            break;
        case CmdSequenceController::StaColor::Lime:
            setFixedBackground(lblSta, kStaLime);
            break;
    }
}

void TfmCmdSequence::showCounters() {
    lblSendCt->setText(logic_->sendCtText());
    lblModErrCt->setText(logic_->modErrCtText());
    lblCrcErrCt->setText(logic_->crcErrCtText());
    lblTmOutCt->setText(logic_->tmOutCtText());
    lblOverlap->setText(logic_->overlapText());
}

void TfmCmdSequence::showRunning(bool running) {
    // The list type is spelled out because the pointers differ in type. The table is locked with
    // the buttons, so no row can be edited during a run.
    for (QWidget *w : std::initializer_list<QWidget *>{btnStart, btnClrCmd, strgdCmd, btnSave, btnLoad})
        w->setEnabled(!running);
    btnStop->setEnabled(running);
}

// saveError is asked first, so the user is not asked for a file name when the list would be
// refused. An empty path means the dialog was cancelled.
void TfmCmdSequence::btnSaveClick() {
    const QString error = logic_->saveError();
    if (!error.isEmpty()) {
        showMessage(error);
        return;
    }
    const QString path = askFile(true);
    if (path.isEmpty()) return;
    // A failure names the file and why; a success may carry a note (an unreadable old file kept aside).
    const FileResult r = logic_->saveTo(path);
    if (!r.message.isEmpty()) showMessage(r.worded(uiTexts_));
    if (!r) return;
    // The count and the path go into one arg call, which fills both places in a single pass, so a
    // path that holds "%1" is kept as it is.
    const QString saved = uiText(uiTexts_, ToolsTx::SeqSaved)
                              .arg(QString::number(logic_->chosenCount()), QDir::toNativeSeparators(path));
    staPanel0->setText(saved);
    staTip_->setLead(saved);
}

// A cancelled dialog returns before loadFrom, so the rows stay untouched.
void TfmCmdSequence::btnLoadClick() {
    const QString path = askFile(false);
    if (path.isEmpty()) return;
    const FileResult r = logic_->loadFrom(path);
    if (!r) showMessage(r.worded(uiTexts_));
}
