/*
 * Maps between the ways a parameter is addressed: its "GG-FF" text, its group and index, its row
 * in the flat array and its grid line. All of it rests on FuncNum holding each group's last index,
 * so a group takes FuncNum + 1 rows. Hidden rows count in array positions but not in grid lines.
 * The three slots draw generations from one counter, so a number is never shared between them.
 */
#include "params/paratable.h"

#include "link/fixedpoint.h"
#include "core/globals.h"

namespace {

using FieldPtr = QString ParaRecord::*;
// The order is the column order of the COL_ constants; at() throws for an index outside 0 to 12,
// negatives included.
constexpr std::array<FieldPtr, ParaRecord::kFieldCount> kFields = {
    &ParaRecord::PR_CHK,  &ParaRecord::PR_NO,   &ParaRecord::PR_MOD,  &ParaRecord::PR_DESP,
    &ParaRecord::PR_UNIT, &ParaRecord::PR_DATA, &ParaRecord::PR_DEF,  &ParaRecord::PR_MIN,
    &ParaRecord::PR_MAX,  &ParaRecord::PR_ATT,  &ParaRecord::PR_ADDR, &ParaRecord::PR_DOT,
    &ParaRecord::PR_ATT2};

// Refuses signs and spaces, which toInt() would accept.
bool allDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

QString &ParaRecord::field(int c) {
    return this->*kFields.at(size_t(c));
}

const QString &ParaRecord::field(int c) const {
    return this->*kFields.at(size_t(c));
}

int ParaTable::groupRows(int g) const {
    return (g >= 0 && g < GpsNum && g < kMaxGroups) ? FuncNum[size_t(g)] + 1 : 0;
}

int ParaTable::expectedRows() const {
    int n = 0;
    for (int g = 0; g < GpsNum && g < kMaxGroups; ++g) n += groupRows(g);
    return n;
}

// With FuncNum {1, 0} and nothing hidden, the headers land on grid rows 1 and 4; hiding one row of
// group 0 moves the second to 3. The idx bound stops a table with too few rows from being read
// past its end.
void ParaTable::computeHeaderRows() {
    GpDespRowIdx.fill(0);
    int gridRow = 0;
    int idx = 0;
    for (int g = 0; g < GpsNum && g < kMaxGroups; ++g) {
        gridRow += 1;
        GpDespRowIdx[size_t(g)] = UWORD(gridRow);
        for (int f = 0; f < groupRows(g) && idx < rowCount(); ++f, ++idx)
            if (!isHidden(ParaArray[size_t(idx)])) gridRow += 1;
    }
}

int ParaTable::rowOf(int g, int f) const {
    if (g < 0 || g >= GpsNum || f < 0 || f >= groupRows(g)) return -1;
    const int row = GetParaIdx(UBYTE(g), UBYTE(f), FuncNum);
    return row < rowCount() ? row : -1;
}

int ParaTable::shownRowCount() const {
    int n = 1 + qMin(int(GpsNum), kMaxGroups);
    for (const ParaRecord &r : ParaArray)
        if (!isHidden(r)) ++n;
    return n;
}

void ParaTables::load(UBYTE idx, ParaTable table) {
    if (idx > TABLE_DR) return;
    table.ReadFlag = true;
    table.generation = nextGeneration_++;
    tables_[idx] = std::move(table);
}

// The rows remain, so readers must ask loaded() first.
void ParaTables::close(UBYTE idx) {
    if (idx > TABLE_DR) return;
    tables_[idx].ReadFlag = false;
    tables_[idx].FileDir.clear();
    tables_[idx].generation = nextGeneration_++;
}

QString tableName(UBYTE idx) {
    switch (idx) {
        case TABLE_F1:
            return QStringLiteral("File1");
        case TABLE_F2:
            return QStringLiteral("File2");
        case TABLE_DR:
            return QStringLiteral("Drive");
        default:
            return {};
    }
}

UWORD GetParaIdx(UBYTE gpIdx, UBYTE funcIdx, const std::array<UBYTE, kMaxGroups> &funcNum) {
    unsigned sum = funcIdx;
    // With FuncNum {1, 0}, group 1 index 0 gives 0 + 2 = row 2.
    for (int i = 0; i < gpIdx && i < kMaxGroups; ++i) sum += funcNum[size_t(i)] + 1u;
    return UWORD(sum);
}

QString NumbToStr(UWORD numb, UWORD att) {
    return wordText(numb, ValueFormat::ofAttribute(att));
}

std::optional<UWORD> attributeWord(const QString &att2) {
    bool ok = false;
    const uint v = att2.startsWith(QLatin1String("0x")) ? att2.mid(2).toUInt(&ok, 16) : att2.toUInt(&ok, 10);
    if (!ok || v > 0xFFFF) return std::nullopt;
    return UWORD(v);
}

bool isHidden(const ParaRecord &rec) {
    const auto w = attributeWord(rec.PR_ATT2);
    return w && (*w & ATT_HIDDEN);
}

std::optional<std::pair<int, int>> parsePrNo(const QString &prNo) {
    const qsizetype dash = prNo.indexOf(u'-');
    if (dash < 0) return std::nullopt;
    const QStringView g = QStringView(prNo).left(dash);
    const QStringView f = QStringView(prNo).mid(dash + 1);
    // A second dash stays in f and fails here. "01-100" gives 1 and 100; values reach 999, so
    // range-check them, as rowOf() does, before narrowing to UBYTE.
    if (!allDigits(g) || !allDigits(f) || g.size() > 3 || f.size() > 3) return std::nullopt;
    return std::make_pair(g.toInt(), f.toInt());
}

QString formatPrNo(int g, int f) {
    // Two is a minimum width: index 100 keeps its three digits.
    return QStringLiteral("%1-%2").arg(g, 2, 10, QLatin1Char('0')).arg(f, 2, 10, QLatin1Char('0'));
}

QString groupName(int g) {
    if (g >= 0 && g < int(GPDESP.size())) return GPDESP[size_t(g)];
    return QStringLiteral("%1 - Group %1").arg(g);
}
