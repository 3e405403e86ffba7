#include "params/paravalue.h"

#include <QStringList>

#include <algorithm>

namespace {

QString notANumber(int decimals) {
    if (decimals == 0) return QStringLiteral("is not a whole number");
    return decimals == 1 ? QStringLiteral("is not a number with at most 1 decimal")
                         : QStringLiteral("is not a number with at most %1 decimals").arg(decimals);
}

}  // namespace

std::optional<ValueFormat> valueFormat(const ParaRecord &row) {
    bool ok = false;
    const int d = row.PR_DOT.trimmed().toInt(&ok);
    const std::optional<UWORD> att = attributeWord(row.PR_ATT2);
    if (!ok || d < 0 || d > kMaxDecimals || !att) return std::nullopt;
    return ValueFormat{d, ValueFormat::ofAttribute(*att).isSigned};
}

bool sameValue(const QString &a, const ParaRecord &rowA, const QString &b, const ParaRecord &rowB) {
    const std::optional<ValueFormat> fa = valueFormat(rowA), fb = valueFormat(rowB);
    if (fa && fb) {
        const std::optional<qint64> va = registerValue(a, *fa), vb = registerValue(b, *fb);
        if (va && vb) {
            // Rows of different decimals: compare at the finer of the two.
            const int d = std::max(fa->decimals, fb->decimals);
            return *va * powerOfTen(d - fa->decimals) == *vb * powerOfTen(d - fb->decimals);
        }
    }
    return a == b;
}

std::optional<WriteProblem> writeProblem(const ParaRecord &row, int index) {
    WriteProblem p{index, row.PR_NO, row.PR_DATA, {}};
    const std::optional<ValueFormat> format = valueFormat(row);
    if (!format) {
        p.reason = QStringLiteral("%1: value \"%2\" has no valid Dot (\"%3\") or attribute (\"%4\")")
                       .arg(row.PR_NO, row.PR_DATA, row.PR_DOT, row.PR_ATT2);
        return p;
    }
    const int d = format->decimals;
    const std::optional<qint64> min = scaledInteger(row.PR_MIN, d), max = scaledInteger(row.PR_MAX, d);
    if (!min || !max) {
        p.reason = QStringLiteral("%1: value \"%2\" cannot be checked: its range \"%3\" to \"%4\" %5")
                       .arg(row.PR_NO, row.PR_DATA, row.PR_MIN, row.PR_MAX,
                            d == 0 ? QStringLiteral("is not two whole numbers")
                                   : QStringLiteral("is not two numbers with at most %1 decimals").arg(d));
        return p;
    }
    // The row's limits, narrowed to what its register can hold.
    const qint64 lo = std::max(*min, format->lowest()), hi = std::min(*max, format->highest());
    QString range = QStringLiteral("%1 to %2").arg(scaledText(lo, d), scaledText(hi, d));
    if (lo != *min || hi != *max)
        range += QStringLiteral(" (Min %1, Max %2, held in %3 register)")
                     .arg(row.PR_MIN, row.PR_MAX,
                          format->isSigned ? QStringLiteral("a signed") : QStringLiteral("an unsigned"));
    const std::optional<qint64> value = scaledInteger(row.PR_DATA, d);
    if (!value) {
        p.reason = QStringLiteral("%1: value \"%2\" %3 (range %4)")
                       .arg(row.PR_NO, row.PR_DATA, notANumber(d), range);
        return p;
    }
    if (*value < lo || *value > hi) {
        p.reason =
            QStringLiteral("%1: value \"%2\" is outside its range %3").arg(row.PR_NO, row.PR_DATA, range);
        return p;
    }
    return std::nullopt;
}

std::vector<WriteProblem> writeProblems(const ParaTable &table) {
    std::vector<WriteProblem> out;
    for (int i = 0; i < table.rowCount(); ++i) {
        const ParaRecord &r = table.ParaArray[size_t(i)];
        if (r.PR_CHK != kChecked || r.PR_ATT == kReadOnly) continue;
        if (std::optional<WriteProblem> p = writeProblem(r, i)) out.push_back(std::move(*p));
    }
    return out;
}

QString writeRefusalText(const std::vector<WriteProblem> &problems) {
    QStringList lines;
    lines << (problems.size() == 1 ? QStringLiteral("1 ticked parameter cannot be written as it stands:")
                                   : QStringLiteral("%1 ticked parameters cannot be written as they stand:")
                                         .arg(problems.size()));
    for (const WriteProblem &p : problems) lines << QStringLiteral("  ") + p.reason;
    lines << QStringLiteral(
        "Nothing is sent to the drive until these values are corrected or their rows unticked.");
    return lines.join(u'\n');
}
