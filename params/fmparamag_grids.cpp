// Parameters Manage window: the group tree, the pages and the three parameter grids. Selecting
// nodes and pages, the cells' colours, the check boxes, "Select All" and editing a value.
#include <QCheckBox>
#include <QKeyEvent>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include "params/fminput.h"
#include "params/fmparamag.h"
#include "params/paragridview.h"
#include "params/paramstexts.h"
#include "widgets/dialogparts.h"
#include "widgets/fixedcolours.h"

namespace {

// Cell colours of the parameter grids.
const QColor kHeaderRow(0, 128, 128);
const QColor kDiffers(166, 202, 240);

// No value means the cell has no colour of its own: cellStyle() then returns an empty QVariant and
// the view falls back to its normal colours.
std::optional<QColor> cellBackground(CellColour c) {
    switch (c) {
        case CellColour::Header:
            return kHeaderRow;
        case CellColour::OddRow:
            return kInfoBackground;
        case CellColour::White:
            return QColor(Qt::white);
        case CellColour::Differs:
            return kDiffers;
        case CellColour::Title:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Connects the widgets to logic_; a second call would make every handler run twice. Handlers pass
// the user's action to logic_ and then call sync() to show the result. Signals that arrive while
// syncing_ is set are dropped, so an update of the widgets is not taken for user input.
void TfmParaMag::wireGrids() {
    connect(tvGpDesp, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        const QList<QTreeWidgetItem *> items = tvGpDesp->selectedItems();
        TreeNode node;
        if (!items.isEmpty()) {
            QTreeWidgetItem *item = items.first();
            // A node is the index of the top-level item and that of its child, with -1 for the
            // top-level item itself: the third child of the first item is {0, 2}. With nothing
            // selected the node keeps its default value.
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
            // logic_ counts the title row as row 0, while the view's rows start below it, hence
            // the + 1 here and in the other handlers.
            if (index.column() == COL_CHK) checkboxClicked(t, index.row() + 1);
        });
        connect(grid(t), &QTableView::doubleClicked, this, [this, t] { StrGridF1DblClick(t); });
    }
    for (QTableView *view : {StrGridF1, StrGridF2, StrGridDr, StrGridComp}) view->installEventFilter(this);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &TfmParaMag::findClick);
    // Indexed by table number, so the order has to stay File1, File2, Drive.
    const std::array<QCheckBox *, 3> selAll{ckbSelAllF1, ckbSelAllF2, ckbSelAllDr};
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t)
        connect(selAll[t], &QCheckBox::toggled, this, [this, t](bool checked) {
            if (syncing_) return;
            logic_.ckbSelAllChange(t, checked);
            sync();
        });
}

// Only the attribute column is reworded, and only for display; the rules go on comparing the
// stored codes. An attribute that is neither of the two codes is shown as it is.
QString TfmParaMag::shownCell(int col, const QString &stored) const {
    if (col != COL_ATT) return stored;
    if (stored == kReadOnly) return text(ParamsTx::AttrReadOnly);
    if (stored == kWritable) return text(ParamsTx::AttrWritable);
    return stored;
}

// Answers the view's style roles for one cell. row is in the numbering of logic_, where 0 is the
// title row, so the check box roles test for 1 up to the last row before asking about a tick.
QVariant TfmParaMag::cellStyle(UBYTE t, int row, int col, int role) const {
    if (role == Qt::TextAlignmentRole) return col == COL_CHK ? QVariant(Qt::AlignCenter) : QVariant();
    if (col == COL_CHK && role == Qt::CheckStateRole && row >= 1 && row < logic_.grid(t).rowCount())
        return logic_.cellText(t, row, COL_CHK) == kChecked ? Qt::Checked : Qt::Unchecked;
    if (col == COL_CHK && (role == kCheckDisabledRole || role == Qt::ToolTipRole)) {
        // One test serves two roles: it tells that the box is drawn disabled, and it gives the
        // tooltip with the reason. Tickable rows get no tooltip.
        const bool disabled = row >= 1 && row < logic_.grid(t).rowCount() && !logic_.tickable(t, row);
        if (role == kCheckDisabledRole) return disabled;
        return disabled ? QVariant(text(ParamsTx::ReadOnlyBoxTip)) : QVariant();
    }
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole) return {};
    const std::optional<QColor> background = cellBackground(logic_.cellColour(t, row, col));
    if (!background) return {};
    // The background is the program's, not the palette's: so is the text's colour.
    return role == Qt::BackgroundRole ? *background : readableTextOn(*background);
}

// Shared by mouse clicks and the space bar. gridRow counts from 1. The compare page has its own
// handler, because its lines stand for rows of other tables.
void TfmParaMag::checkboxClicked(int t, int gridRow) {
    if (t == PAGE_COMPARE) {
        compareCheckboxClicked(gridRow);
    } else if (t >= TABLE_F1 && t <= TABLE_DR) {
        // The wanted state is the opposite of the stored one, not what the view shows; sync() then
        // displays whatever logic_ made of it.
        const bool checked = logic_.cellText(UBYTE(t), gridRow, COL_CHK) != kChecked;
        logic_.StringGrid1CheckboxToggled(UBYTE(t), gridRow, checked);
    }
    sync();
}

// Edits the value in the current row of any of the three tables. beginEdit() decides whether the
// row can be edited and supplies the texts and the record that applyEdit() later needs.
void TfmParaMag::StrGridF1DblClick(UBYTE t) {
    QTableView *view = grid(t);
    if (!view || !view->currentIndex().isValid() || !FmInput_) return;
    const EditStart start = logic_.beginEdit(t, view->currentIndex().row() + 1, &tables_);
    if (start.status == EditStart::Status::Ignored) return;
    if (start.status == EditStart::Status::NotNumeric) {
        showMessage(start.message);
        return;
    }
    FmInput_->lblParaInfo->setText(start.info);
    FmInput_->edValue->setText(start.value);
    // A refused value shows its message, puts the old text back and opens the dialog again. The
    // loop ends with an accepted value or when the dialog is left without Ok, in which case
    // nothing is applied.
    while (execDialog(FmInput_) == kMrOk) {
        const EditOutcome out = logic_.applyEdit(start.rec, FmInput_->edValue->text(), &tables_);
        if (out.status == EditOutcome::Status::Accepted) break;
        showMessage(out.text);
        FmInput_->edValue->setText(start.rec.OLDSTR);
    }
    sync();
    raise();
    activateWindow();
}

// Gives the grids their keys: Enter, Return and F2 edit the value, and Space toggles the tick of
// the current row, whichever column is current. Other keys and other widgets go on to QDialog.
bool TfmParaMag::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool edit = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2;
    if (!edit && key != Qt::Key_Space) return QDialog::eventFilter(watched, event);
    for (int t = TABLE_F1; t <= PAGE_COMPARE; ++t) {
        QTableView *view = t == PAGE_COMPARE ? StrGridComp : grid(UBYTE(t));
        if (watched != view) continue;
        const QModelIndex current = view->currentIndex();
        // Enter never reaches the window's default button from a grid.
        if (edit && t != PAGE_COMPARE && current.isValid()) StrGridF1DblClick(UBYTE(t));
        if (key == Qt::Key_Space && current.isValid()) checkboxClicked(t, current.row() + 1);
        // The key counts as handled even when no cell is current or when an edit key is pressed on
        // the compare page.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Searching works on the three table pages with a loaded table; the compare page lies beyond
// TABLE_DR and is left out.
void TfmParaMag::findClick() {
    const int t = logic_.page();
    if (t > TABLE_DR || !logic_.readFlag(UBYTE(t)) || !askFind) return;
    findFrom(askFind());
}

void TfmParaMag::findNextClick() {
    if (lastFind_.trimmed().isEmpty())
        findClick();
    else
        findFrom(lastFind_);
}

// Searches the current page and moves to the hit. A repeated query passes on the current line, so
// view row 4 gives from = 5; a new query starts with 0.
void TfmParaMag::findFrom(const QString &query) {
    const int t = logic_.page();
    if (t > TABLE_DR || !logic_.readFlag(UBYTE(t)) || query.trimmed().isEmpty()) return;
    QTableView *view = grid(UBYTE(t));
    const int from = query == lastFind_ && view->currentIndex().isValid() ? view->currentIndex().row() + 1 : 0;
    // Stored only after `from` was worked out, or every query would look like a repeat of the
    // last.
    lastFind_ = query;
    const int found = logic_.findRow(UBYTE(t), query, from);
    // Runs before the index is taken, because a model reset would make that index invalid and drop
    // the current cell.
    sync();
    if (found < 0) {
        showMessage(text(ParamsTx::FindNothing).arg(query));
        return;
    }
    // findRow() counts with the title row, so a hit at 5 is view row 4.
    const QModelIndex index = view->model()->index(found - 1, COL_PRNO);
    view->setCurrentIndex(index);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    view->setFocus();
}

// Does nothing while the tree version is the one last shown.
void TfmParaMag::syncTree() {
    if (treeSeen_ == logic_.treeVersion()) return;
    treeSeen_ = logic_.treeVersion();
    for (int t = 0; t < 3 && t < tvGpDesp->topLevelItemCount(); ++t) {
        QTreeWidgetItem *top = tvGpDesp->topLevelItem(t);
        // The first child is the rules' "All Parameters", shown in the language's words; the
        // others are the groups' titles from the table.
        QStringList children = logic_.treeChildren(UBYTE(t));
        if (!children.isEmpty()) children.first() = text(ParamsTx::AllParameters);
        // A branch whose titles are unchanged is left alone, so its items, and with them their
        // selection, survive.
        bool same = top->childCount() == children.size();
        for (int i = 0; same && i < children.size(); ++i) same = top->child(i)->text(0) == children.at(i);
        if (same) continue;
        // takeChildren() hands over the ownership of the items, so they must be deleted here.
        qDeleteAll(top->takeChildren());
        for (const QString &child : children) top->addChild(new QTreeWidgetItem(QStringList{child}));
        top->setExpanded(!children.isEmpty());
    }
}
