/*
 * Builds the window that sends one Modbus read or write at a time and shows its log and value
 * rows. A click gathers the fields through input() into a CmdInput and hands it to the
 * CmdSingleController; the outcome comes back through the controller's signals, not through the
 * return value. The text of an answer is appended to the last log line instead of starting its
 * own. Each showing of the window, other than a restore from minimised, activates the controller.
 */
#include "tools/fmcmdsingle.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "texts/langtables.h"
#include "link/linestats.h"
#include "link/tfmpublic.h"
#include "tools/cmdsingle_controller.h"
#include "tools/toolstexts.h"
#include "widgets/panelstatstip.h"
#include "widgets/widgetnames.h"

TfmCmdSingle::TfmCmdSingle(Globals &, TfmPublic &pub, QWidget *parent)
    : QDialog(parent), logic_(new CmdSingleController(pub, this)) {
    setObjectName(QStringLiteral("fmCmdSingle"));
    setWindowTitle(QStringLiteral("Velmora - Command Single"));
    resize(660, 640);

    lblID = namedLabel(QStringLiteral("lblID"), "ID");
    spedID = named(new QSpinBox, QStringLiteral("spedID"));
    // The same bounds as in CmdVrf, so this field cannot produce a refused ID.
    spedID->setRange(1, 255);
    spedID->setValue(1);
    spedID->setToolTip(QStringLiteral("Drive ID"));

    lblAddr = namedLabel(QStringLiteral("lblAddr"), "Address");
    edAddr = named(new QLineEdit(QStringLiteral("2400")), QStringLiteral("edAddr"));
    edAddr->setToolTip(QStringLiteral("Parameters Modbus Address"));
    rdbtnPara = named(new QRadioButton(QStringLiteral("P&ara")), QStringLiteral("rdbtnPara"));
    rdbtnHex = named(new QRadioButton(QStringLiteral("&Comm")), QStringLiteral("rdbtnHex"));
    // The two radio buttons come to share the dialog as parent, which makes them exclude each
    // other; input() therefore reads rdbtnPara alone. Hex as the first choice sends the preset
    // 2400 as the bytes 24 00.
    rdbtnHex->setChecked(true);

    lblWrDatHex = namedLabel(QStringLiteral("lblWrDatHex"), "Hex");
    edWrDatHex = named(new QLineEdit, QStringLiteral("edWrDatHex"));
    edWrDatHex->setToolTip(QStringLiteral("Data To Write In Hex"));
    lblWrDatDec = namedLabel(QStringLiteral("lblWrDatDec"), "Dec");
    edWrDatDec = named(new QLineEdit, QStringLiteral("edWrDatDec"));
    edWrDatDec->setToolTip(QStringLiteral("Data To Write In Decimal"));
    btnWrite = named(new QPushButton(QStringLiteral("&Write")), QStringLiteral("btnWrite"));

    lblRdDatLen = namedLabel(QStringLiteral("lblRdDatLen"), "Length");
    spedRdDatLen = named(new QSpinBox, QStringLiteral("spedRdDatLen"));
    // At most 10 registers, one for each of the kGridRows rows of the table.
    spedRdDatLen->setRange(1, cmdsingle::kMaxReadLength);
    spedRdDatLen->setValue(1);
    lblInWord = namedLabel(QStringLiteral("lblInWord"), "in word");
    btnRead = named(new QPushButton(QStringLiteral("&Read")), QStringLiteral("btnRead"));

    strgdValue = named(new QTableWidget(CmdSingleController::kGridRows, 4), QStringLiteral("strgdValue"));
    strgdValue->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Data(Hex)"),
                                           QStringLiteral("Data(Dec)"), QStringLiteral("Data(Bin)")});
    strgdValue->verticalHeader()->hide();
    strgdValue->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    strgdValue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgdValue->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // showGrid uses item() without a null check, so every cell needs its item from the start.
    for (int r = 0; r < strgdValue->rowCount(); ++r)
        for (int c = 0; c < strgdValue->columnCount(); ++c) strgdValue->setItem(r, c, new QTableWidgetItem);

    Memo1 = named(new QPlainTextEdit, QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // the answer at a line's end stays in view
    Memo1->clear();

    staBar = named(new QStatusBar, QStringLiteral("staBar"));
    staBar->setSizeGripEnabled(false);
    staPanel0 = named(new QLabel, QStringLiteral("staPanel0"));
    staPanel1 = named(new QLabel, QStringLiteral("staPanel1"));
    // pub is held by reference and has to outlive the window; the statistics are read at each call
    // of the lambda.
    portTip_ = new PanelStatsTip(staPanel0, [&pub](const LangTables *texts) { return lineStatsTip(pub.link().lineStats(), texts); });
    staBar->addWidget(staPanel0, 1);
    staBar->addWidget(staPanel1, 1);

    auto *entries = new QGridLayout;
    entries->addWidget(lblID, 0, 0);
    entries->addWidget(spedID, 0, 1);
    entries->addWidget(lblAddr, 0, 2);
    entries->addWidget(edAddr, 0, 3);
    entries->addWidget(rdbtnPara, 0, 4);
    entries->addWidget(rdbtnHex, 0, 5);
    entries->addWidget(lblWrDatHex, 1, 0);
    entries->addWidget(edWrDatHex, 1, 1);
    entries->addWidget(lblWrDatDec, 1, 2);
    entries->addWidget(edWrDatDec, 1, 3);
    entries->addWidget(btnWrite, 1, 5);
    entries->addWidget(lblRdDatLen, 2, 0);
    entries->addWidget(spedRdDatLen, 2, 1);
    entries->addWidget(lblInWord, 2, 2);
    entries->addWidget(btnRead, 2, 5);

    auto *top = new QVBoxLayout(this);
    top->addLayout(entries);
    top->addWidget(strgdValue, 3);
    top->addWidget(Memo1, 2);
    top->addWidget(staBar);

    // F5 reads again, as the usual refresh key.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, btnRead,
            &QPushButton::animateClick);
    edWrDatHex->installEventFilter(this);
    edWrDatDec->installEventFilter(this);
    connect(btnRead, &QPushButton::clicked, this, [this] { logic_->btnReadClick(input()); });
    connect(btnWrite, &QPushButton::clicked, this, [this] { logic_->btnWriteClick(input()); });
    // The port error is fetched from the controller while the signal is handled, so it has to be
    // set there before statusChanged is emitted.
    connect(logic_, &CmdSingleController::statusChanged, this, [this](const QString &status) {
        staPanel0->setText(status);
        portTip_->setLead(logic_->portError());
    });
    connect(logic_, &CmdSingleController::logLineAdded, this, [this](const QString &line) {
        Memo1->appendPlainText(line);
        showNewestLine();
    });
    connect(logic_, &CmdSingleController::logTextAppended, this, &TfmCmdSingle::appendToLastLine);
    connect(logic_, &CmdSingleController::gridChanged, this, &TfmCmdSingle::showGrid);
    // An empty reason comes after a send and so wipes the last refusal.
    connect(logic_, &CmdSingleController::entryRejected, staPanel1, &QLabel::setText);
}

TfmCmdSingle::~TfmCmdSingle() = default;

// The mark of rows that are not current is a translated text, so the grid is drawn again after a
// change of language.
void TfmCmdSingle::setLanguage(const LangTables *texts) {
    uiTexts_ = texts;
    logic_->setTexts(texts);
    portTip_->setTexts(texts);
    showGrid();
}

cmdsingle::CmdInput TfmCmdSingle::input() const {
    cmdsingle::CmdInput in;
    in.id = spedID->value();
    in.addr = edAddr->text();
    in.paraMode = rdbtnPara->isChecked();
    in.wrDatHex = edWrDatHex->text();
    in.wrDatDec = edWrDatDec->text();
    in.rdDatLen = spedRdDatLen->value();
    return in;
}

// A lost port is tried again only by an activation, so closing and reopening the window is what
// brings it back.
void TfmCmdSingle::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) logic_->FormActivate();  // not when merely restored from minimised
}

// CmdVrf prefers the hex field, so a leftover "1234" there would win over a decimal 100 typed
// later; entering one field therefore clears the other. Coming back to the same field keeps its
// own text. The event is passed on, since the field still has to take the focus.
bool TfmCmdSingle::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == edWrDatHex)
            edWrDatDec->clear();  // edWrDatHexEnter
        else if (watched == edWrDatDec)
            edWrDatHex->clear();  // edWrDatDecEnter
    }
    return QDialog::eventFilter(watched, event);
}

// The controller's rows must not outnumber the table's, as item() returns null beyond them. A row
// that is not current keeps its address, while its hex cell holds the notice and its decimal and
// binary cells are emptied.
void TfmCmdSingle::showGrid() {
    const QVector<cmdsingle::GridRow> &rows = logic_->grid();
    const QString notRead = uiText(uiTexts_, ToolsTx::CmdSingleNotRead);
    for (int r = 0; r < rows.size(); ++r) {
        const cmdsingle::GridRow &row = rows[r];
        // A value a later read did not confirm is not shown as if it were the register's now.
        const QString cells[] = {row.address, row.current ? row.hex : notRead,
                                 row.current ? row.dec : QString(), row.current ? row.bin : QString()};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem *item = strgdValue->item(r, c);
            item->setText(cells[c]);
            // An empty QVariant removes the colour a failed read left, returning the cell to the
            // view's own. The address column is never greyed.
            if (row.current)
                item->setData(Qt::ForegroundRole, QVariant());
            else if (c > 0)
                item->setForeground(palette().brush(QPalette::PlaceholderText));
        }
    }
}

// Inserting at the document's end continues the last line, where appendPlainText would start a new
// one; so no other line may be added between a request and its answer.
void TfmCmdSingle::appendToLastLine(const QString &text) {
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    showNewestLine();
}

// Moving the cursor to the end also drops any selection made in the log.
void TfmCmdSingle::showNewestLine() {
    Memo1->moveCursor(QTextCursor::End);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}
