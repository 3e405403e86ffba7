/*
 * Keeps the state behind the parameter window (selected tree node, page, grid lines of each table,
 * compare result) and carries ticks, edits, loads and closes into the tables. Grid lines hold only
 * a group and a row index, so cell texts and colours are read from the tables on demand. Selection
 * and page drive each other through their change handlers; the cycle ends because selectNode and
 * setPage ignore a value already set. Code that replaces or closes a table calls rowsChanged, then
 * markClean, then refreshes tree and lines, and finally drops a compare result that no longer
 * fits.
 */
#include "params/paramag_logic.h"

#include "link/fixedpoint.h"
#include "params/paramstexts.h"

namespace {

const QString kAllParameters = QStringLiteral("All Parameters");

// Decimals of a row (PR_DOT), or -1 when the text is not a digit 0-3.
int rowDecimals(const ParaRecord &p) {
    bool ok = false;
    const int d = p.PR_DOT.trimmed().toInt(&ok);
    return ok && d >= 0 && d <= kMaxDecimals ? d : -1;
}

}  // namespace

// Picks text 0 while File 1 is free and text 1 when only File 2 is free, the slot the next file
// goes to; with both loaded there is no caption.
QString ParaMagLogic::openFileCaption(const LangTables &texts, const QString &designText) const {
    if (readFlag(TABLE_F1) && readFlag(TABLE_F2)) return {};
    const int idx = readFlag(TABLE_F1) ? 1 : 0;
    return idx < texts.ConstStr.size() ? texts.ConstStr.at(idx) : designText;
}

ButtonStates ParaMagLogic::buttonStates() const {
    const bool f1 = readFlag(TABLE_F1), f2 = readFlag(TABLE_F2), dr = readFlag(TABLE_DR);
    ButtonStates b{};
    b.openFile = !(f1 && f2);
    b.closeFile = f1 || f2;
    b.saveFile = b.compare = f1 || f2 || dr;
    b.connDrv = !DriveConnectedFlag;
    b.closeCom = b.rdDr = DriveConnectedFlag;
    // Writing needs a drive: without one the source and selection dialogs would come first and
    // only then "not connected".
    b.wrDr = DriveConnectedFlag && (f1 || f2 || dr);
    b.selAll = {f1, f2, dr};
    return b;
}

// --- tree, pages, grids ---

void ParaMagLogic::selectNode(TreeNode node) {
    // The new node is stored before the handler runs, so a nested call with the same node, coming
    // back through setPage, stops here.
    if (node == selected_) return;
    selected_ = node;
    TreeView1SelectionChanged();
}

void ParaMagLogic::setPage(int p) {
    if (p == page_ || p < 0 || p > PAGE_COMPARE) return;
    page_ = p;
    PageControl1PageChanged();
}

// Child 0 stands for "All Parameters" and child n for group n - 1: node {1, 3} asks for the third
// group of File 2.
void ParaMagLogic::TreeView1SelectionChanged() {
    if (selected_.top < 0 || selected_.top > TABLE_DR) return;
    if (selected_.isTop()) {
        const UBYTE t = UBYTE(selected_.top);
        if (!readFlag(t)) return;
        setPage(t);
        DispAllGroups(t);
        return;
    }
    // Choosing {1, 3} while page 0 is open changes the page, and with File 2 loaded the page
    // handler selects {1, 0}; hence the second look at selected_ below.
    setPage(selected_.top <= 1 ? selected_.top : 2);
    // The page rule may have moved the selection to "All Parameters": read it again.
    if (selected_.top < 0 || selected_.isTop()) return;
    const UBYTE t = UBYTE(selected_.top);
    if (selected_.child != 0) {
        // DispGroup appends, so the old lines must go first.
        grids_[t].lines.clear();
        linesRebuilt(t);
        DispGroup(UBYTE(selected_.child - 1), t);
    } else {
        DispAllGroups(t);
    }
}

void ParaMagLogic::PageControl1PageChanged() {
    if (page_ <= TABLE_DR && readFlag(UBYTE(page_))) {
        // The tree children are filled only once a table is shown, so without them there is no
        // node to select.
        if (!treeChildren_[size_t(page_)].isEmpty()) selectNode({page_, 0});
    } else if (page_ == PAGE_COMPARE) {
        // Opening the compare page compares anew; the setPage inside ParaCompare then finds this
        // page already current and does not come back here.
        ParaCompare(CompareMode);
    }
}

// Appends one header line and a line for each row of the group that is not hidden, leaving lines
// of earlier groups in place.
void ParaMagLogic::DispGroup(UBYTE g, UBYTE t) {
    const ParaTable *table = tables_.table(t);
    if (!table || g >= table->GpsNum) return;
    GridContent &grid = grids_[t];
    const int first = table->rowOf(g, 0);
    // Kept as an index because the push_backs below may move the lines in memory. With five lines
    // present it is 5, which is grid row 6.
    const size_t header = grid.lines.size();
    grid.lines.push_back({g, -1, kChecked});
    bool all = true;
    for (int f = 0; f < table->groupRows(g) && first >= 0; ++f) {
        const ParaRecord &p = table->ParaArray[size_t(first + f)];
        if (isHidden(p)) continue;
        grid.lines.push_back({g, first + f, {}});
        // Visible read-only rows count too, so one without a tick leaves the header box unticked.
        // A group without visible rows gets a ticked header.
        if (p.PR_CHK != kChecked) all = false;
    }
    grid.lines[header].headerChk = all ? kChecked : kUnchecked;
    linesRebuilt(t);
}

void ParaMagLogic::DispAllGroups(UBYTE t) {
    const ParaTable *table = tables_.table(t);
    if (!table) return;
    grids_[t].lines.clear();
    // Announced here as well, because a table without groups never reaches DispGroup.
    linesRebuilt(t);
    for (int g = 0; g < table->GpsNum; ++g) DispGroup(UBYTE(g), t);
}

const GridLine *ParaMagLogic::line(UBYTE t, int gridRow) const {
    // Grid row 0 is the title, so grid row 1 is lines[0].
    if (t > TABLE_DR || gridRow < 1 || gridRow > int(grids_[t].lines.size())) return nullptr;
    const GridLine &l = grids_[t].lines[size_t(gridRow - 1)];
    // Lines can briefly outlast the table they were built from: a load or close calls rowsChanged
    // before the lines are rebuilt. A row beyond the new table then reads as no line instead of
    // past the array.
    if (!l.isHeader() && l.row >= tables_.table(t)->rowCount()) return nullptr;
    return &l;
}

QString ParaMagLogic::cellText(UBYTE t, int gridRow, int col) const {
    const GridLine *l = line(t, gridRow);
    if (!l || col < 0 || col >= ParaRecord::kFieldCount) return {};
    if (l->isHeader()) {
        if (col == COL_CHK) return l->headerChk;
        return col == COL_DESP ? groupName(l->group) : QString();
    }
    const ParaRecord &p = tables_.table(t)->ParaArray[size_t(l->row)];
    // Any stored text other than kChecked is shown as unticked.
    if (col == COL_CHK) return p.PR_CHK == kChecked ? kChecked : kUnchecked;
    return p.field(col);
}

CellColour ParaMagLogic::cellColour(UBYTE t, int gridRow, int col) const {
    if (gridRow <= 0) return CellColour::Title;
    const GridLine *l = line(t, gridRow);
    // The stripes follow the grid row, headers included, not the table row: row 3 is OddRow, row 4
    // White.
    CellColour c = (l && l->isHeader()) ? CellColour::Header
                   : (gridRow % 2)      ? CellColour::OddRow
                                        : CellColour::White;
    if (col == COL_DATA && l && !l->isHeader()) {
        const ParaRecord &p = tables_.table(t)->ParaArray[size_t(l->row)];
        if (!sameValue(p.PR_DATA, p, p.PR_DEF, p)) c = CellColour::Differs;
    }
    return c;
}

// --- selection for writing ---

bool ParaMagLogic::tickable(UBYTE t, int gridRow) const {
    const GridLine *l = line(t, gridRow);
    return l && (l->isHeader() || tables_.table(t)->ParaArray[size_t(l->row)].PR_ATT == kWritable);
}

// Returns the text the box must now show, which can differ from the click: ticking a read-only row
// returns kUnchecked. Empty means there is no such line.
QString ParaMagLogic::StringGrid1CheckboxToggled(UBYTE t, int gridRow, bool checked) {
    const GridLine *l = line(t, gridRow);
    if (!l) return {};
    const QString n = checked ? kChecked : kUnchecked;
    if (l->isHeader()) {
        toggleGroup(t, l->group, gridRow, n);
        return n;
    }
    ParaRecord &p = tables_.table(t)->ParaArray[size_t(l->row)];
    // A parameter that is not "Writable" can't be selected: its box springs back.
    p.PR_CHK = checked && p.PR_ATT == kWritable ? kChecked : kUnchecked;
    rowsChanged(t);
    return p.PR_CHK;
}

// baseRow is the grid row of the group's header. The loop walks the table's rows, not the lines,
// so ticking a group with a writable, a read-only and a hidden row leaves only the writable one
// ticked.
void ParaMagLogic::toggleGroup(UBYTE t, int g, int baseRow, const QString &n) {
    ParaTable &table = *tables_.table(t);
    grids_[t].lines[size_t(baseRow - 1)].headerChk = n;
    const int first = table.rowOf(g, 0);
    for (int f = 0; f < table.groupRows(g) && first >= 0; ++f) {
        ParaRecord &p = table.ParaArray[size_t(first + f)];
        if (isHidden(p))
            p.PR_CHK = kUnchecked;  // hidden parameters have no grid row and are never selected
        else
            p.PR_CHK = p.PR_ATT == kWritable ? n : kUnchecked;
    }
    rowsChanged(t);
}

void ParaMagLogic::ckbSelAllChange(UBYTE t, bool checked) {
    ParaTable *table = tables_.table(t);
    if (!table) return;
    const QString n = checked ? kChecked : kUnchecked;
    for (ParaRecord &p : table->ParaArray) {
        const std::optional<UWORD> att = attributeWord(p.PR_ATT2);
        // Goes by the attribute word, not the PR_ATT text. Rows that are read-only, hidden or have
        // an unreadable word keep their tick as it was, also when clearing.
        if (!att || (*att & (ATT_READ_ONLY | ATT_HIDDEN))) continue;
        p.PR_CHK = n;
    }
    rowsChanged(t);
    // Header boxes are computed when lines are built, so the selected node is built again.
    TreeView1SelectionChanged();
}

// row counts table rows from 0, not grid rows. The attribute is not checked, so the caller decides
// whether the row may be ticked.
void ParaMagLogic::setTick(UBYTE t, int row, bool ticked) {
    ParaTable *table = tables_.table(t);
    if (!readFlag(t) || row < 0 || row >= table->rowCount()) return;
    table->ParaArray[size_t(row)].PR_CHK = ticked ? kChecked : kUnchecked;
    rowsChanged(t);
}

// --- finding ---

namespace {

// A parameter number matches when both texts parse to the same pair; otherwise every word must
// occur in the description, in any order and letter case: "time acc" finds "Acceleration time".
bool matchesQuery(const ParaRecord &p, const QString &query) {
    const std::optional<std::pair<int, int>> want = parsePrNo(query.trimmed()), have = parsePrNo(p.PR_NO);
    if (want && have && *want == *have) return true;
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return false;
    for (const QString &w : words)
        if (!p.PR_DESP.contains(w, Qt::CaseInsensitive)) return false;
    return true;
}

}  // namespace

int ParaMagLogic::findRow(UBYTE t, const QString &query, int gridRow) {
    if (t > TABLE_DR || !readFlag(t) || query.trimmed().isEmpty()) return -1;
    const auto search = [&](int after) {
        const int n = int(grids_[t].lines.size());
        for (int k = 1; k <= n; ++k) {
            // With five lines and after = 3 the order is 4, 5, 1, 2, 3, so the starting row is
            // tried last. Without lines the loop does not run and n is never a divisor of zero.
            const int r = (std::max(after, 0) + k - 1) % n + 1;  // grid rows after `after`, wrapping
            const GridLine *l = line(t, r);
            if (l && !l->isHeader() && matchesQuery(tables_.table(t)->ParaArray[size_t(l->row)], query))
                return r;
        }
        return -1;
    };
    const int found = search(gridRow);
    // The shown lines may be one group only. If they hold no match, the whole table is selected
    // and searched from the top; that selection stays even when nothing is found.
    if (found >= 0 || selected_ == TreeNode{t, 0}) return found;
    selectNode({t, 0});
    return search(0);
}

// --- editing ---

EditStart ParaMagLogic::beginEdit(UBYTE t, int gridRow, const LangTables *texts) {
    EditStart out;
    const GridLine *l = line(t, gridRow);
    if (!l || l->isHeader()) return out;
    ParaTable &table = *tables_.table(t);
    const ParaRecord &p = table.ParaArray[size_t(l->row)];
    // Headers, read-only rows and rows without an attribute return out as constructed, so no edit
    // starts.
    if (p.PR_ATT.isEmpty() || p.PR_ATT == kReadOnly) return out;
    const std::optional<double> max = decimalValue(p.PR_MAX), min = decimalValue(p.PR_MIN),
                                old = decimalValue(p.PR_DATA);
    const std::optional<std::pair<int, int>> no = parsePrNo(p.PR_NO);
    if (!max || !min || !old || !no || rowDecimals(p) < 0) {
        // Collects each unreadable field, so one message names them all with their texts.
        QStringList bad;
        const auto field = [texts](ParamsTx name, const QString &value) {
            return QStringLiteral("%1 \"%2\"").arg(uiText(texts, name), value);
        };
        if (!min) bad << field(ParamsTx::EditFieldMin, p.PR_MIN);
        if (!max) bad << field(ParamsTx::EditFieldMax, p.PR_MAX);
        if (!old) bad << field(ParamsTx::EditFieldData, p.PR_DATA);
        if (rowDecimals(p) < 0) bad << field(ParamsTx::EditFieldDot, p.PR_DOT);
        if (!no) bad << field(ParamsTx::EditFieldPrNo, p.PR_NO);
        out.status = EditStart::Status::NotNumeric;
        out.message = uiText(texts, ParamsTx::EditNotNumeric).arg(p.PR_NO, bad.join(QStringLiteral(", ")));
        return out;
    }
    out.status = EditStart::Status::Ready;
    out.info =
        p.PR_NO + QStringLiteral(":  ") + p.PR_DESP + u'(' + p.PR_MIN + u'~' + p.PR_MAX + u')' + p.PR_UNIT;
    out.value = p.PR_DATA;
    ValueRecord &r = out.rec;
    r.MAXVALUE = float(*max);
    r.MINVALUE = float(*min);
    r.OLDVALUE = float(*old);
    r.OLDSTR = p.PR_DATA;
    // applyEdit finds the row again by these two numbers, not by AROW, so the edit still reaches
    // its parameter if the lines are rebuilt meanwhile.
    r.GPSIDX = UBYTE(no->first);
    r.FUNCIDX = UBYTE(no->second);
    r.AROW = UWORD(gridRow);
    r.P2FUNC_NUM = &table.FuncNum;
    r.P2PARA = &table;
    r.GRIDIDX = t;
    return out;
}

EditOutcome ParaMagLogic::applyEdit(const ValueRecord &rec, const QString &input, const LangTables *texts) {
    const EditOutcome badFormat{EditOutcome::Status::NotNumber, uiText(texts, ParamsTx::EditBadFormat)};
    const std::optional<double> v = decimalValue(input);
    // The record names its table twice; both must be this window's table of the edit.
    ParaTable *edited = tables_.table(rec.GRIDIDX);
    if (!v || !rec.P2PARA || rec.P2PARA != edited) return badFormat;
    ParaTable &table = *edited;
    const int i = table.rowOf(rec.GPSIDX, rec.FUNCIDX);
    if (i < 0) return badFormat;
    ParaRecord &p = table.ParaArray[size_t(i)];
    const std::optional<ValueFormat> format = valueFormat(p);
    // The limits are read from the row's texts as doubles: the 32-bit copies in the record would
    // move a limit such as 655.35 by more than the rounding can absorb.
    const std::optional<double> maxText = decimalValue(p.PR_MAX), minText = decimalValue(p.PR_MIN);
    if (!format || !maxText || !minText) return badFormat;
    const int d = format->decimals;
    // Value and limits are compared as whole numbers in the row's decimals: with two decimals,
    // 655.35 becomes 65535.
    const qint64 value = scaledValue(*v, d);
    const qint64 max = scaledValue(*maxText, d);
    const qint64 min = scaledValue(*minText, d);
    // The register holds 16 bits, signed or not as the row says: anything beyond can't be written,
    // whatever the limits say.
    if (value < min || value > max || value < format->lowest() || value > format->highest())
        return {EditOutcome::Status::OutOfRange, uiText(texts, ParamsTx::EditOutOfRange)};
    // Store the value that passed the check, not the input rounded another way.
    const QString text = scaledText(value, d);
    p.PR_DATA = text;
    // An accepted value also selects its row for writing.
    p.PR_CHK = kChecked;
    rowsChanged(rec.GRIDIDX);
    return {EditOutcome::Status::Accepted, text};
}

// --- tables ---

void ParaMagLogic::markClean(UBYTE t) {
    // Remembers the current version and a full copy for discardChanges, so after a replacement it
    // has to follow rowsChanged.
    if (t > TABLE_DR) return;
    cleanVersion_[t] = tableVersion_[t];
    discardTo_[t] = *tables_.table(t);
}

void ParaMagLogic::markSaved(UBYTE t, const QString &path) {
    if (t > TABLE_DR || !readFlag(t)) return;
    // Saving the drive's table to a file leaves discardTo_ alone: discarding later edits goes back
    // to the values as loaded, not as saved.
    if (t == TABLE_DR) {
        cleanVersion_[t] = tableVersion_[t];
        return;
    }
    // Set before markClean so the copy carries the new path; otherwise a discard would bring the
    // old one back.
    tables_.table(t)->FileDir = path;
    markClean(t);
}

void ParaMagLogic::discardChanges(UBYTE t) {
    if (!changed(t)) return;
    tables_.load(t, discardTo_[t]);
    rowsChanged(t);
    markClean(t);
    // The rows keep their places, so the lines on screen stay; their header boxes are recomputed.
    if (selected_.top == t)
        TreeView1SelectionChanged();
    else
        DispAllGroups(t);
    dropStaleCompare();
}

SlotLoad ParaMagLogic::openFile(UBYTE slot, const QString &path, const LangTables &texts) {
    const SlotLoad load = loadFileIntoSlot(tables_, slot, path, texts);
    // After any other status the grids, tree and clean marks stay as they were.
    if (load.status == SlotLoad::Status::Loaded) {
        rowsChanged(slot);
        markClean(slot);
        showLoadedTable(slot);
    }
    return load;
}

void ParaMagLogic::loadTable(UBYTE t, ParaTable table) {
    if (t > TABLE_DR) return;
    // A new read of the table on screen keeps the group the user was looking at.
    int keep = readFlag(t) && page_ == t && selected_.top == t && selected_.child > 0 ? selected_.child : 0;
    // With group child 5 on screen and only four groups in the new table, "All Parameters" is
    // shown instead.
    if (keep > table.GpsNum) keep = 0;
    tables_.load(t, std::move(table));
    rowsChanged(t);
    markClean(t);
    showLoadedTable(t, keep);
}

void ParaMagLogic::showLoadedTable(UBYTE t, int child) {
    const ParaTable *table = tables_.table(t);
    if (!table) return;
    // Must precede the selection below: the page handler looks at these children.
    treeChildren_[t] = QStringList{kAllParameters} + table->groupTitles;
    ++treeVersion_;
    // selectNode ignores an unchanged node, yet the rows behind it are new, so the handler is
    // called directly.
    if (selected_ == TreeNode{t, child})
        TreeView1SelectionChanged();
    else
        selectNode({t, child});
    setPage(t);
    grids_[t].visible = true;
    dropStaleCompare();
}

// src 0 closes File 1, 1 File 2 and 2 both; a slot that is not loaded is passed over, and the
// drive's table is not touched.
void ParaMagLogic::CloseFile(int src) {
    if ((src == 0 || src == 2) && readFlag(TABLE_F1)) closeSlot(TABLE_F1);
    if ((src == 1 || src == 2) && readFlag(TABLE_F2)) closeSlot(TABLE_F2);
}

void ParaMagLogic::closeSlot(UBYTE t) {
    tables_.close(t);
    rowsChanged(t);
    markClean(t);
    selectNode({t, -1});  // the tree rule does nothing: the flag is clear
    treeChildren_[t].clear();
    ++treeVersion_;
    grids_[t].lines.clear();
    grids_[t].visible = false;
    linesRebuilt(t);
    dropStaleCompare();
}

// --- compare ---

bool ParaMagLogic::ParaCompare(UBYTE mode) {
    std::optional<CompareResult> result = ::ParaCompare(tables_, mode);
    // Without a result the earlier comparison and the current page stay.
    if (!result) return false;
    compare_ = std::move(result);
    relist();
    compareShown_ = true;
    compareShownMode_ = mode;
    setPage(PAGE_COMPARE);
    return true;
}

std::optional<QString> ParaMagLogic::StrGridCompCheckboxToggled(int gridRow, bool checked) {
    // The result's rows refer to rows of the tables, so a result that no longer fits them must go
    // before a tick is carried over.
    dropStaleCompare();
    if (!compare_) return std::nullopt;
    // The listing may leave rows out. If its first row is result index 2, grid row 1 gives
    // resultRow 3, counted from 1, and rows[2] below.
    const int resultRow = listing_.resultRow(gridRow - 1) + 1;
    std::optional<QString> shown = carryCompareToggle(*compare_, resultRow, checked, tables_);
    if (shown) rowsChanged(compare_->rows[size_t(resultRow - 1)].table);
    return shown;
}

void ParaMagLogic::setHideReadOnly(bool hide) {
    // Only the listing is filtered again; the comparison itself is not repeated.
    if (hide == hideReadOnly_) return;
    hideReadOnly_ = hide;
    relist();
}

void ParaMagLogic::relist() {
    listing_ = compare_ ? CompareListing(*compare_, hideReadOnly_) : CompareListing();
    ++compareVersion_;
}

void ParaMagLogic::dropStaleCompare() {
    // The listing is built from compare_, so it is emptied together with it.
    if (compare_ && !compare_->isCurrent(tables_)) {
        compare_.reset();
        relist();
    }
}
