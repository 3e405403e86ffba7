// Parameters Manage window: the Compare page. Its panel and grid, the mode dialog, and what the
// page shows of the rules' compare result.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "params/choicedialogs.h"
#include "params/fmparamag.h"
#include "params/gridmodel.h"
#include "params/paragridview.h"
#include "params/paramstexts.h"
#include "widgets/dialogparts.h"
#include "widgets/fixedcolours.h"
#include "widgets/radiogroup.h"
#include "widgets/widgetnames.h"

namespace {

// Shows the compare result that logic_ holds; the page keeps no copy of it. The user's choices of
// mode, tick and hidden rows go to logic_ first, and sync() and the grid model's callbacks then
// bring the new state back to the widgets. The grid counts listing lines, not result rows, so each
// access goes through compareListing().resultRow() and checks its answer before indexing.
// buildComparePage() has to run before wireCompare() and syncCompare(), which use the widgets it
// creates.
const QColor kCellDiffers(255, 214, 140);

}  // namespace

// Panel and grid start hidden; syncCompare() shows both together. The model's callbacks read
// logic_ at each call, so a new compare needs no new model.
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
    // The number of differences: syncCompare words it in the language's "Texts".
    lblCompCount = namedLabel(QStringLiteral("lblCompCount"), QString(), pnlCompare);
    markAsDataText(lblCompCount);
    ckbHideReadOnly = new QCheckBox(QStringLiteral("H&ide read-only parameters"), pnlCompare);
    ckbHideReadOnly->setObjectName(QStringLiteral("ckbHideReadOnly"));
    row->addWidget(lblCompA1);
    row->addWidget(lblCompB1, 1);
    row->addWidget(lblCompCount);
    row->addSpacing(16);
    row->addWidget(ckbHideReadOnly);
    pnlCompare->hide();
    lay->addWidget(pnlCompare);
    // The first ten columns keep the numbering of the parameter grids, which lets shownCell() take
    // the same column number here.
    QStringList titles = kGridTitles.mid(0, 10);
    titles << QStringLiteral("Note");
    compareModel_ = new GridModel(
        titles, {[this] { return logic_.compareListing().rowCount(); },
                 [this](int line, int c) {
                     const std::optional<CompareResult> &result = logic_.compareResult();
                     const int r = logic_.compareListing().resultRow(line);
                     // With no result, a line without a row, or a column from kCompareColumns on,
                     // the cell is empty; the checks come before rows and cells are indexed.
                     if (!result || r < 0 || r >= int(result->rows.size()) || c >= kCompareColumns)
                         return QString();
                     const QString &cell = result->rows[size_t(r)].cells[size_t(c)];
                     // The Note cell names a table, so it is worded like the page tabs; the other
                     // cells go through shownCell().
                     return c == COL_NOTE ? shownTableName(cell) : shownCell(c, cell);
                 },
                 [this](int line, int c, int role) { return compareCellStyle(line, c, role); }});
    StrGridComp = makeGridView(QStringLiteral("StrGridComp"), compareModel_, page);
    StrGridComp->setAlternatingRowColors(true);
    StrGridComp->setColumnWidth(0, 64);  // the box and the table's name
    StrGridComp->setColumnWidth(3, 128);
    StrGridComp->hide();
    lay->addWidget(StrGridComp, 1);
    lay->addStretch(0);
    return page;
}

// Goes on when at least one of the three read flags is set. Cancelling the mode dialog leaves the
// earlier compare as it was.
void TfmParaMag::btnCompareClick() {
    if (!logic_.readFlag(TABLE_F1) && !logic_.readFlag(TABLE_F2) && !logic_.readFlag(TABLE_DR)) return;
    if (!FmCpMd_ || execDialog(FmCpMd_) != kMrOk) return;
    const int mode = FmCpMd_->itemIndex();
    // The range is checked before the cast: an index of -1 would become 255 as a UBYTE.
    if (mode < 0 || mode >= kCompareModes) return;
    logic_.setCompareMode(UBYTE(mode));
    logic_.ParaCompare(logic_.compareMode());
    sync();
}

QVariant TfmParaMag::compareCellStyle(int line, int col, int role) const {
    const std::optional<CompareResult> &result = logic_.compareResult();
    const CompareListing &listing = logic_.compareListing();
    if (!result) return {};
    const int r = listing.resultRow(line);
    if (r < 0 || r >= int(result->rows.size())) return {};
    const CompareRow &row = result->rows[size_t(r)];
    // Only Data rows can be read-only here; another kind of row may lack kWritable in its
    // attribute cell without counting as such.
    const bool readOnly = row.kind == CompareRow::Kind::Data && row.cells[COL_ATT] != kWritable;
    switch (role) {
        case Qt::BackgroundRole:
            // An empty QVariant leaves the cell to the view's own colours, so the alternating rows
            // stay visible where nothing differs.
            return listing.cellDiffers(*result, line, col) ? QVariant(kCellDiffers) : QVariant();
        case Qt::ForegroundRole:
            // On the palette's rows the palette's text; on the program's colour a text that reads on it.
            return listing.cellDiffers(*result, line, col) ? QVariant(readableTextOn(kCellDiffers))
                                                           : QVariant();
        case Qt::CheckStateRole:
            // Empty is not the same as Unchecked: in Qt's item views an empty check state means
            // that the cell has no box at all.
            if (col != COL_CHK || !listing.tickable(*result, line)) return {};
            return row.cells[COL_CHK] == kChecked ? Qt::Checked : Qt::Unchecked;
        case kCheckLabelRole:
            return col == COL_CHK ? QVariant(shownTableName(listing.label(*result, line))) : QVariant();
        case kCheckDisabledRole:
            return col == COL_CHK && readOnly;
        case Qt::ToolTipRole:
            return col == COL_CHK && readOnly ? QVariant(text(ParamsTx::ReadOnlyBoxTip)) : QVariant();
        default:
            return {};
    }
}

// Table indexes serve as page indexes here. The changed mark is cut off, so a tab reading "File1
// *" gives "File1"; a name that belongs to no table comes back unchanged.
QString TfmParaMag::shownTableName(const QString &name) const {
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t)
        if (name == tableName(t)) return PageControl->tabText(t).remove(QStringLiteral(" *"));
    return name;
}

void TfmParaMag::compareCheckboxClicked(int gridRow) {
    const std::optional<CompareResult> &result = logic_.compareResult();
    const int r = logic_.compareListing().resultRow(gridRow - 1);
    if (!result || r < 0 || r >= int(result->rows.size())) return;
    const bool checked = result->rows[size_t(r)].cells[COL_CHK] != kChecked;
    logic_.StrGridCompCheckboxToggled(gridRow, checked);
}

void TfmParaMag::wireCompare() {
    connect(StrGridComp, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == COL_CHK) checkboxClicked(PAGE_COMPARE, index.row() + 1);
    });
    connect(ckbHideReadOnly, &QCheckBox::toggled, this, [this](bool checked) {
        // setChecked() in syncCompare() raises this signal too; without the test on syncing_ a
        // mere refresh would call sync() again.
        if (syncing_) return;
        logic_.setHideReadOnly(checked);
        sync();
    });
}

void TfmParaMag::syncCompare() {
    // Refreshed before the early return below, so the model follows logic_ even while the page
    // shows no compare.
    compareModel_->refresh(logic_.compareVersion());
    pnlCompare->setVisible(logic_.compareShown());
    StrGridComp->setVisible(logic_.compareShown());
    if (!logic_.compareShown()) return;
    const int mode = logic_.compareShownMode();
    // Takes the wording from the mode dialog; without a dialog, or with a mode beyond its items,
    // the built-in text stands in.
    lblCompB1->setText(FmCpMd_ && mode < FmCpMd_->group()->count() ? FmCpMd_->group()->itemText(mode)
                                                                   : kCompareModeTexts[size_t(mode)]);
    ckbHideReadOnly->setChecked(logic_.hideReadOnly());
    const CompareListing &listing = logic_.compareListing();
    // With 5 differences shown and 2 hidden, the first text gets 5 and then 2; with none hidden,
    // the second text gets the total alone.
    lblCompCount->setText(listing.hiddenDifferences() > 0
                              ? text(ParamsTx::CompareDifferencesHidden)
                                    .arg(listing.shownDifferences())
                                    .arg(listing.hiddenDifferences())
                              : text(ParamsTx::CompareDifferences).arg(listing.differences()));
}
