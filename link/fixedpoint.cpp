#include "link/fixedpoint.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Digits before the point beyond which a text is not taken as a value: far past any register,
// and small enough that scaling can never overflow.
constexpr int kMaxWholeDigits = 12;

// Register values are whole numbers of at most 16 bits; a product closer than this to a whole
// number is that number, off only by the binary representation of the decimal input.
constexpr double kWholeTolerance = 1e-6;

bool allDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QString scaledText(qint64 scaled, int decimals) {
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const bool negative = scaled < 0;
    // The magnitude as unsigned, so that the lowest 64-bit value has one too.
    const quint64 magnitude = negative ? 0 - quint64(scaled) : quint64(scaled);
    QString digits = QString::number(magnitude).rightJustified(decimals + 1, u'0');
    if (decimals > 0) digits.insert(digits.size() - decimals, u'.');
    if (negative) digits.prepend(u'-');
    return digits;
}

QString wordText(UWORD raw, const ValueFormat &format) {
    return scaledText(wordValue(raw, format.isSigned), format.decimals);
}

std::optional<qint64> scaledInteger(const QString &text, int decimals) {
    if (decimals < 0 || decimals > kMaxDecimals) return std::nullopt;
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
    v = v * powerOfTen(decimals) + f * powerOfTen(decimals - int(frac.size()));
    return negative ? -v : v;
}

std::optional<qint64> registerValue(const QString &text, const ValueFormat &format) {
    const std::optional<qint64> v = scaledInteger(text, format.decimals);
    if (!v || !format.holds(*v)) return std::nullopt;
    return v;
}

std::optional<UWORD> rawFromText(const QString &text, int decimals) {
    const std::optional<qint64> v = scaledInteger(text, decimals);
    constexpr ValueFormat kSigned{0, true}, kUnsigned{0, false};
    if (!v || *v < kSigned.lowest() || *v > kUnsigned.highest()) return std::nullopt;
    return UWORD(*v & 0xFFFF);
}

std::optional<double> decimalValue(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

qint64 RoundClassic(double r) {
    if (!std::isfinite(r)) return 0;
    constexpr double kLimit = 9.2e18;
    if (r >= kLimit) return std::numeric_limits<qint64>::max();
    if (r <= -kLimit) return std::numeric_limits<qint64>::min();
    const double whole = std::trunc(r);
    qint64 result = qint64(whole);
    if (r - whole >= 0.5) result += 1;
    return result;
}

qint64 scaledValue(double v, int decimals) {
    const double scaled = v * double(powerOfTen(decimals));
    const double whole = std::nearbyint(scaled);
    if (std::fabs(scaled - whole) < kWholeTolerance) return RoundClassic(whole);
    return RoundClassic(scaled);
}
