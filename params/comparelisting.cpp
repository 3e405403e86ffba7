/*
 * Makes one pass over a compare result and keeps two index lists: the rows to show, and for each
 * row the other line of its pair. The queries go from a screen line through resultRow() to a row
 * of the result, and cellDiffers() from there to the partner. Partners are indexed by result row,
 * not by screen line, so hiding rows leaves them valid.
 */
#include "params/comparelisting.h"

namespace {

bool readOnlyRow(const CompareRow &r) {
    return r.kind == CompareRow::Kind::Data && r.cells[COL_ATT] == kReadOnly;
}

}  // namespace

CompareListing::CompareListing(const CompareResult &result, bool hideReadOnly) {
    const int n = int(result.rows.size());
    partner_.assign(size_t(n), -1);
    const auto [a, b] = compareTables(result.mode);
    const int step = a == b ? 1 : 3;  // a row against its default, or two lines and a separator
    for (int first = 0; first < n; first += step) {
        const int last = std::min(n, first + step);
        bool readOnly = true, anyData = false;
        for (int r = first; r < last; ++r) {
            const CompareRow &row = result.rows[size_t(r)];
            if (row.kind != CompareRow::Kind::Data) continue;
            anyData = true;
            readOnly = readOnly && readOnlyRow(row);
        }
        // With six rows in a two-table mode, 0 pairs with 1 and 3 with 4; separators 2 and 5 keep
        // -1.
        if (step == 3 && last - first >= 2) {
            partner_[size_t(first)] = first + 1;
            partner_[size_t(first + 1)] = first;
        }
        ++differences_;
        // readOnly starts out true, so without anyData a difference made of placeholders alone
        // would count as read-only and be hidden.
        if (hideReadOnly && anyData && readOnly) {
            ++hidden_;
            continue;
        }
        for (int r = first; r < last; ++r) shown_.push_back(r);
    }
}

int CompareListing::resultRow(int line) const {
    return line >= 0 && line < rowCount() ? shown_[size_t(line)] : -1;
}

QString CompareListing::label(const CompareResult &result, int line) const {
    const int r = resultRow(line);
    if (r < 0 || r >= int(result.rows.size())) return {};
    const CompareRow &row = result.rows[size_t(r)];
    return row.kind == CompareRow::Kind::Separator ? QString() : row.cells[COL_NOTE];
}

bool CompareListing::tickable(const CompareResult &result, int line) const {
    const int r = resultRow(line);
    return r >= 0 && r < int(result.rows.size()) && result.rows[size_t(r)].kind == CompareRow::Kind::Data;
}

bool CompareListing::cellDiffers(const CompareResult &result, int line, int col) const {
    if (!tickable(result, line) || col <= COL_CHK || col >= COL_NOTE) return false;
    const int r = resultRow(line);
    const auto [a, b] = compareTables(result.mode);
    if (a == b) return col == COL_DATA || col == COL_DEF;
    // Comes before the partner check, so the Data cell is marked even when the other line is a
    // placeholder.
    if (col == COL_DATA) return true;
    const int other = partner_[size_t(r)];
    if (other < 0 || result.rows[size_t(other)].kind != CompareRow::Kind::Data) return false;
    return result.rows[size_t(r)].cells[size_t(col)] != result.rows[size_t(other)].cells[size_t(col)];
}

bool hidesReadOnlyByDefault(UBYTE mode) {
    return mode == CPMD_DR_DEF || mode == CPMD_F1_DR || mode == CPMD_F2_DR;
}
