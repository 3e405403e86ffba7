/*
 * Compares parameter tables with their defaults or with each other and produces the lines to show.
 * ParaCompare() checks the request, notes the generation of each table and collects the differing
 * rows. Each data line remembers its table and row, so carryCompareToggle() can carry a tick back
 * to the source. That link holds only while the generations still match, which isCurrent() tests.
 */
#include "params/paracompare.h"

#include <climits>

#include "params/paravalue.h"

const std::array<QString, kCompareModes> kCompareModeTexts = {
    QStringLiteral("File1 vs Default"), QStringLiteral("File2 vs Default"),
    QStringLiteral("Drive vs Default"), QStringLiteral("File1 vs File2"),
    QStringLiteral("File1 vs Drive"),   QStringLiteral("File2 vs Drive")};

const std::array<QString, kCompareColumns> kCompareTitles = {
    QStringLiteral("Chk"),         QStringLiteral("Pr.No"), QStringLiteral("Modbus"),
    QStringLiteral("Description"), QStringLiteral("Unit"),  QStringLiteral("Data"),
    QStringLiteral("Default"),     QStringLiteral("Min"),   QStringLiteral("Max"),
    QStringLiteral("Attribute"),   QStringLiteral("Note")};

namespace {

// Copies the texts of one table row into a line and keeps table and row as the way back to the
// record. The note column is no field of the record, so the loop stops before it and the table's
// name goes there.
CompareRow dataRow(const ParaTable &t, UBYTE table, int row) {
    CompareRow out;
    out.table = table;
    out.row = row;
    const ParaRecord &p = t.ParaArray[size_t(row)];
    for (int c = 0; c < COL_NOTE; ++c) out.cells[size_t(c)] = p.field(c);
    // Whatever is stored other than kChecked becomes kUnchecked, so a line has just two states.
    out.cells[COL_CHK] = p.PR_CHK == kChecked ? kChecked : kUnchecked;
    out.cells[COL_NOTE] = tableName(table);
    return out;
}

// Fills the place of a row that the named table does not have. Its kind keeps carryCompareToggle()
// from looking for a record behind it.
CompareRow placeholderRow(UBYTE table) {
    CompareRow out;
    out.kind = CompareRow::Kind::Placeholder;
    out.cells.fill(QStringLiteral("-"));
    out.cells[COL_CHK] = kUnchecked;
    out.cells[COL_NOTE] = tableName(table);
    return out;
}

CompareRow separatorRow() {
    CompareRow out;
    out.kind = CompareRow::Kind::Separator;
    out.cells[COL_CHK] = kUnchecked;
    return out;
}

// CompResultShowMd1: the rows whose value differs from their default.
void againstDefaults(const ParaTables &tables, UBYTE idx, CompareResult &out) {
    const ParaTable &t = *tables.table(idx);
    for (int i = 0; i < t.rowCount(); ++i) {
        const ParaRecord &p = t.ParaArray[size_t(i)];
        // Value and default belong to the same record, so p is passed for both sides.
        if (!sameValue(p.PR_DATA, p, p.PR_DEF, p)) out.rows.push_back(dataRow(t, idx, i));
    }
}

// Where row i of t sorts by its Pr.No. Loaded tables hold their rows in parameter order with
// Pr.No texts that match; a text that does not parse sorts after all others, by position.
std::pair<int, int> prNoKey(const ParaTable &t, int i) {
    // The end of a table sorts after everything, even after unreadable numbers at INT_MAX - 1, so
    // the rows left in the other table are still taken one by one.
    if (i >= t.rowCount()) return {INT_MAX, INT_MAX};
    return parsePrNo(t.ParaArray[size_t(i)].PR_NO).value_or(std::make_pair(INT_MAX - 1, i));
}

// CompResultShowMd2, pairing rows by Pr.No: one walk over both tables in parameter order meets
// every number once. A row only one table has comes with a placeholder for the other, the first
// table's line on top. Tables of one layout give the pairs of a comparison by position.
void againstEachOther(const ParaTables &tables, UBYTE first, UBYTE second, CompareResult &out) {
    // With keys (0,1), (0,3) in a and (0,1), (0,2) in b, the walk first pairs (0,1) and adds lines
    // only if the values differ. Then (0,2) is smaller and comes out as b's row under a
    // placeholder. Last, (0,3) meets the end of b and comes out as a's row above a placeholder.
    // Rows out of order would break the pairing.
    const ParaTable &a = *tables.table(first);
    const ParaTable &b = *tables.table(second);
    int i = 0, j = 0;
    while (i < a.rowCount() || j < b.rowCount()) {
        const std::pair<int, int> ka = prNoKey(a, i), kb = prNoKey(b, j);
        // Equal keys cannot both be the end mark, as the loop runs only while one table has rows
        // left; so both records exist.
        if (ka == kb) {
            const ParaRecord &ra = a.ParaArray[size_t(i)], &rb = b.ParaArray[size_t(j)];
            if (!sameValue(ra.PR_DATA, ra, rb.PR_DATA, rb)) {
                out.rows.push_back(dataRow(a, first, i));
                out.rows.push_back(dataRow(b, second, j));
                out.rows.push_back(separatorRow());
            }
            ++i;
            ++j;
        } else if (ka < kb) {
            out.rows.push_back(dataRow(a, first, i++));
            out.rows.push_back(placeholderRow(second));
            out.rows.push_back(separatorRow());
        } else {
            out.rows.push_back(placeholderRow(first));
            out.rows.push_back(dataRow(b, second, j++));
            out.rows.push_back(separatorRow());
        }
    }
}

}  // namespace

// Names the tables a mode reads; the same table twice stands for a comparison with its defaults.
// Unknown modes end up in the default case, so compareRequirement() rejects them beforehand.
std::pair<UBYTE, UBYTE> compareTables(UBYTE mode) {
    switch (mode) {
        case CPMD_F1_DEF:
            return {TABLE_F1, TABLE_F1};
        case CPMD_F2_DEF:
            return {TABLE_F2, TABLE_F2};
        case CPMD_DR_DEF:
            return {TABLE_DR, TABLE_DR};
        case CPMD_F1_F2:
            return {TABLE_F1, TABLE_F2};
        case CPMD_F1_DR:
            return {TABLE_F1, TABLE_DR};
        default:
            return {TABLE_F2, TABLE_DR};
    }
}

// The order of the tests matters: the mode must be valid before its tables are looked up, and both
// must be loaded before their drive types mean anything. Against defaults a and b are the same
// table, so the types always agree.
CompareCheck compareRequirement(const ParaTables &tables, UBYTE mode) {
    if (mode >= kCompareModes) return CompareCheck::BadMode;
    const auto [a, b] = compareTables(mode);
    if (!tables.loaded(a) || !tables.loaded(b)) return CompareCheck::NotLoaded;
    if (tables.table(a)->DriveType != tables.table(b)->DriveType) return CompareCheck::DriveTypeDiffer;
    return CompareCheck::Ok;
}

// Only the tables of this mode count: a new File2 does not outdate a comparison of File1 with the
// drive.
bool CompareResult::isCurrent(const ParaTables &tables) const {
    const auto [a, b] = compareTables(mode);
    return tables.loaded(a) && tables.loaded(b) && tables.table(a)->generation == generations[a] &&
           tables.table(b)->generation == generations[b];
}

// Returns nothing unless the check is Ok; the reason goes to `check`, which may be null. A result
// without rows is still a result and means that no difference was found.
std::optional<CompareResult> ParaCompare(const ParaTables &tables, UBYTE mode, CompareCheck *check) {
    const CompareCheck c = compareRequirement(tables, mode);
    if (check) *check = c;
    if (c != CompareCheck::Ok) return std::nullopt;
    CompareResult out;
    out.mode = mode;
    for (UBYTE i = 0; i <= TABLE_DR; ++i) out.generations[i] = tables.table(i)->generation;
    const auto [a, b] = compareTables(mode);
    if (a == b)
        againstDefaults(tables, a, out);
    else
        againstEachOther(tables, a, b, out);
    return out;
}

// Sets the tick in both the source record and the shown line. gridRow counts from 1, below the
// title row. An outdated result is refused, because its row numbers could now point at other
// parameters.
std::optional<QString> carryCompareToggle(CompareResult &result, int gridRow, bool checked,
                                          ParaTables &tables) {
    if (gridRow < 1 || gridRow > int(result.rows.size()) || !result.isCurrent(tables)) return std::nullopt;
    CompareRow &r = result.rows[size_t(gridRow - 1)];
    if (r.kind != CompareRow::Kind::Data) return std::nullopt;
    ParaTable &t = *tables.table(r.table);
    if (r.row >= t.rowCount()) return std::nullopt;
    ParaRecord &p = t.ParaArray[size_t(r.row)];
    // Only a writable parameter can be ticked: for any other, checked = true still gives
    // kUnchecked. The caller should therefore show the returned value, not the one it asked for.
    const QString value = checked && p.PR_ATT == kWritable ? kChecked : kUnchecked;
    p.PR_CHK = value;
    r.cells[COL_CHK] = value;
    return value;
}
