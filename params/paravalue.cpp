/*
 * Decides whether parameter rows can be written and whether two value texts mean the same value.
 * Both questions start from the row's format, and the numeric work is done on integers scaled by
 * its decimals, so no floating point enters. A table check runs the row check on the rows due for
 * writing and collects the problems, which the refusal message then joins. Nothing here keeps
 * state or alters a row.
 */
#include "params/paravalue.h"

#include "params/paramstexts.h"

#include <algorithm>

namespace {

Reason notANumber(int decimals) {
    if (decimals == 0) return ParamsTx::ValNotWhole;
    return decimals == 1 ? Reason(ParamsTx::ValNotOneDecimal) : Reason(ParamsTx::ValNotDecimals, {decimals});
}

void setReason(WriteProblem &p, Reason why) {
    // Worded before the move on the next line, which leaves `why` without dependable content.
    p.reason = why.worded(nullptr);
    p.why = std::move(why);
}

}  // namespace

std::optional<ValueFormat> valueFormat(const ParaRecord &row) {
    bool ok = false;
    const int d = row.PR_DOT.trimmed().toInt(&ok);
    const std::optional<UWORD> att = attributeWord(row.PR_ATT2);
    // Checked before the format is built, so later code can rely on decimals of 0 to kMaxDecimals.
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
            // For example, "1.5" at one decimal is 15 and "1.50" at two is 150; d is 2, so 15 * 10
            // equals 150 * 1.
            return *va * powerOfTen(d - fa->decimals) == *vb * powerOfTen(d - fb->decimals);
        }
    }
    // Reached when either format or either value is unusable; "12" and "12.0" then count as
    // different.
    return a == b;
}

std::optional<WriteProblem> writeProblem(const ParaRecord &row, int index) {
    WriteProblem p{index, row.PR_NO, row.PR_DATA, {}, {}};
    const std::optional<ValueFormat> format = valueFormat(row);
    if (!format) {
        setReason(p, Reason(ParamsTx::ValBadFormat, {row.PR_NO, row.PR_DATA, row.PR_DOT, row.PR_ATT2}));
        return p;
    }
    const int d = format->decimals;
    // Limits are read before Data, so a row with both unreadable reports its limits.
    const std::optional<qint64> min = scaledInteger(row.PR_MIN, d), max = scaledInteger(row.PR_MAX, d);
    if (!min || !max) {
        setReason(p,
                  Reason(ParamsTx::ValRangeUnchecked, {row.PR_NO, row.PR_DATA, row.PR_MIN, row.PR_MAX,
                                                       d == 0 ? Reason(ParamsTx::ValNotTwoWhole)
                                                              : Reason(ParamsTx::ValNotTwoDecimals, {d})}));
        return p;
    }
    // The row's limits, narrowed to what its register can hold.
    const qint64 lo = std::max(*min, format->lowest()), hi = std::min(*max, format->highest());
    Reason range(ParamsTx::ValRange, {scaledText(lo, d), scaledText(hi, d)});
    // An unsigned row with Min -10 and Max 100 gets lo 0, so the message shows both the narrowed
    // range and the row's own limits.
    if (lo != *min || hi != *max)
        range = Reason(
            ParamsTx::ValRangeHeld,
            {range, row.PR_MIN, row.PR_MAX, format->isSigned ? ParamsTx::ValSigned : ParamsTx::ValUnsigned});
    const std::optional<qint64> value = scaledInteger(row.PR_DATA, d);
    if (!value) {
        setReason(p, Reason(ParamsTx::ValNotNumber, {row.PR_NO, row.PR_DATA, notANumber(d), range}));
        return p;
    }
    // If the limits leave no overlap, lo exceeds hi and every value is refused here.
    if (*value < lo || *value > hi) {
        setReason(p, Reason(ParamsTx::ValOutside, {row.PR_NO, row.PR_DATA, range}));
        return p;
    }
    return std::nullopt;
}

std::vector<WriteProblem> writeProblems(const ParaTable &table) {
    std::vector<WriteProblem> out;
    for (int i = 0; i < table.rowCount(); ++i) {
        const ParaRecord &r = table.ParaArray[size_t(i)];
        // Skipped rows are not checked, so bad Data in them does not block a write.
        if (r.PR_CHK != kChecked || r.PR_ATT == kReadOnly) continue;
        if (std::optional<WriteProblem> p = writeProblem(r, i)) out.push_back(std::move(*p));
    }
    return out;
}

Reason writeRefusal(const std::vector<WriteProblem> &problems) {
    // An empty list would take the plural wording with count 0.
    Reason out = problems.size() == 1 ? Reason(ParamsTx::WrRefusedOne)
                                      : Reason(ParamsTx::WrRefusedMany, {qint64(problems.size())});
    for (const WriteProblem &p : problems) {
        out += Reason::literal(QStringLiteral("\n  "));
        // Falls back to the plain English text when a problem carries no parts.
        out += p.why.isEmpty() ? Reason::literal(p.reason) : p.why;
    }
    out += Reason::literal(QStringLiteral("\n"));
    out += ParamsTx::WrNothingSent;
    return out;
}

QString writeRefusalText(const std::vector<WriteProblem> &problems) {
    return writeRefusal(problems).worded(nullptr);
}
