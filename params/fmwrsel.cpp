/*
 * Builds the dialog that lists parameters before they are written and shows which of them cannot
 * be. The dialog neither fills its grid nor writes: its owner adds the lines, passes the problems
 * found to markProblems() and reacts to the buttons. fitColumns() measures the cell texts, so it
 * is of use only once the lines are in.
 */
#include "params/fmwrsel.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/dialogparts.h"
#include "widgets/fixedcolours.h"

namespace {

const QColor kRefusedRow(255, 205, 205);
// Place of Description in the titles given to makeStringGrid(), counted from 0; it has to follow
// when columns are moved.
constexpr int kDescColumn = 3;
// Room the Description column keeps however small the screen is.
constexpr int kDescMinimum = 80;

}  // namespace

TFmWrSel::TFmWrSel(QWidget *parent)
    : QDialog(parent),
      lblConst1(new QLabel(QStringLiteral("Check Parameter(s) to Write"), this)),
      StrGdWrChk(makeStringGrid(QStringLiteral("StrGdWrChk"),
                                {QStringLiteral("Chk"), QStringLiteral("Pr.No"), QStringLiteral("Modbus"),
                                 QStringLiteral("Description"), QStringLiteral("Unit"),
                                 QStringLiteral("Data"), QStringLiteral("Default"), QStringLiteral("Min"),
                                 QStringLiteral("Max"), QStringLiteral("Attribute")},
                                0, this)),
      pgb1(new QProgressBar(this)),
      lblRefused(new QLabel(this)) {
    setObjectName(QStringLiteral("FmWrSel"));
    setWindowTitle(QStringLiteral("Write Parameters"));
    lblConst1->setObjectName(QStringLiteral("lblConst1"));
    StrGdWrChk->setAlternatingRowColors(true);
    StrGdWrChk->setTabKeyNavigation(false);  // Tab goes on to Ok; the arrows move within the grid
    // The stretched section takes the width the other columns leave, which is what fitColumns()
    // builds on.
    StrGdWrChk->horizontalHeader()->setSectionResizeMode(kDescColumn, QHeaderView::Stretch);
    pgb1->setObjectName(QStringLiteral("pgb1"));
    pgb1->hide();
    lblRefused->setObjectName(QStringLiteral("lblRefused"));
    markAsDataText(lblRefused);  // says which rows fail: no caption of the language file
    lblRefused->setWordWrap(true);
    lblRefused->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblRefused->hide();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->addWidget(lblConst1);
    lay->addWidget(StrGdWrChk, 1);
    lay->addWidget(lblRefused);
    lay->addWidget(pgb1);
    // Creates both buttons and sets btnOk and btnCancel, which are null until here.
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel, false));
    resize(860, 520);
}

void TFmWrSel::markProblems(const std::vector<int> &rows, const std::vector<WriteProblem> &problems,
                            bool writing, const LangTables *texts) {
    for (int line = 0; line < StrGdWrChk->rowCount() && line < int(rows.size()); ++line) {
        // Takes the first problem of a row; further ones for the same row do not show in its
        // tooltip.
        const auto p = std::find_if(problems.begin(), problems.end(),
                                    [&](const WriteProblem &w) { return w.row == rows[size_t(line)]; });
        const bool bad = p != problems.end();
        for (int c = 0; c < StrGdWrChk->columnCount(); ++c) {
            QTableWidgetItem *item = StrGdWrChk->item(line, c);
            if (!item) continue;
            // An empty brush removes a colour set by an earlier call, so the alternating row
            // colours show again.
            item->setBackground(bad ? QBrush(kRefusedRow) : QBrush());
            item->setForeground(bad ? QBrush(readableTextOn(kRefusedRow)) : QBrush());
            item->setToolTip(bad ? (p->why.isEmpty() ? p->reason : p->why.worded(texts)) : QString());
        }
    }
    lblRefused->setText(problems.empty() ? QString() : writeRefusal(problems).worded(texts));
    lblRefused->setVisible(!problems.empty());
    btnOk->setEnabled(problems.empty() && !writing);
}

// Adds up the columns, the space around them and the window frame, then caps the width. With
// others = 500, desc = 200, around = 40, a frame of 16 and 700 available, the wanted 740 becomes
// 684, and Description is left with 144.
void TFmWrSel::fitColumns(const QRect &available) {
    int others = 0;
    for (int c = 0; c < StrGdWrChk->columnCount(); ++c) {
        // Description is stretched, so its present width follows the dialog and says nothing about
        // its text; it is measured separately below.
        if (c == kDescColumn) continue;
        StrGdWrChk->resizeColumnToContents(c);
        others += StrGdWrChk->columnWidth(c);
    }
    const QAbstractItemView *view = StrGdWrChk;  // the table hides the view's public size hint
    const int desc = std::max({kDescMinimum, view->sizeHintForColumn(kDescColumn),
                               StrGdWrChk->horizontalHeader()->sectionSizeHint(kDescColumn)});
    // What lies around the columns: the grid's frame and scroll bar, the dialog's margins, and the
    // window frame the desktop adds (known once the dialog was shown).
    const QMargins m = layout()->contentsMargins();
    const int around = 2 * StrGdWrChk->frameWidth() + StrGdWrChk->verticalScrollBar()->sizeHint().width() +
                       m.left() + m.right();
    const int frame = isVisible() ? frameGeometry().width() - width() : 0;
    const int w = std::min(others + desc + around, available.width() - frame);
    // The layout's minimum width wins over the screen's limit. The height is only ever reduced
    // here, never raised.
    resize(std::max(w, minimumSizeHint().width()), std::min(height(), available.height()));
}
