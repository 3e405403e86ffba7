#include "params/paravalue.h"

#include <QStringList>

#include <algorithm>

namespace {

// Digits before the point beyond which a text is not taken as a value: far past any register,
// and small enough that scaling can never overflow.
constexpr int kMaxWholeDigits = 12;

qint64 pow10(int n) {
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

bool allDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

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
    if (!ok || d < 0 || d > 3 || !att) return std::nullopt;
    return ValueFormat{d, (*att & ATT_SIGNED) != 0};
}

std::optional<qint64> scaledInteger(const QString &text, int decimals) {
    if (decimals < 0 || decimals > 3) return std::nullopt;
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QStringView whole = dot < 0 ? t : t.left(dot);
    const QStringView frac = dot < 0 ? QStringView() : t.mid(dot + 1);
    if ((whole.isEmpty() && frac.isEmpty()) || frac.size() > decimals || !allDigits(whole) ||
        !allDigits(frac))
        return std::nullopt;
    while (whole.size() > 1 && whole.front() == u'0') whole = whole.mid(1);
    if (whole.size() > kMaxWholeDigits) return std::nullopt;
    qint64 v = 0;
    for (QChar c : whole) v = v * 10 + (c.unicode() - u'0');
    qint64 f = 0;
    for (QChar c : frac) f = f * 10 + (c.unicode() - u'0');
    v = v * pow10(decimals) + f * pow10(decimals - int(frac.size()));
    return negative ? -v : v;
}

QString scaledText(qint64 raw, int decimals) {
    const bool negative = raw < 0;
    QString digits = QString::number(negative ? -raw : raw).rightJustified(decimals + 1, QLatin1Char('0'));
    if (decimals > 0) digits.insert(digits.size() - decimals, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

std::optional<qint64> registerValue(const QString &text, const ValueFormat &format) {
    const std::optional<qint64> v = scaledInteger(text, format.decimals);
    if (!v || *v < format.lowest() || *v > format.highest()) return std::nullopt;
    return v;
}

bool sameValue(const QString &a, const ParaRecord &rowA, const QString &b, const ParaRecord &rowB) {
    const std::optional<ValueFormat> fa = valueFormat(rowA), fb = valueFormat(rowB);
    if (fa && fb) {
        const std::optional<qint64> va = registerValue(a, *fa), vb = registerValue(b, *fb);
        if (va && vb) {
            // Rows of different decimals: compare at the finer of the two.
            const int d = std::max(fa->decimals, fb->decimals);
            return *va * pow10(d - fa->decimals) == *vb * pow10(d - fb->decimals);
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
