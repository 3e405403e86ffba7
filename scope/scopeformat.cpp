/*
 * Turns variable indices, raw words and typed text into what the Scope shows: sign class and
 * decimals, value and name texts, intervals, gains and lamp colours. Sign class 0 means
 * hexadecimal, 1 signed and 2 unsigned throughout. Variable indices wrap around the size of their
 * table, so every byte value finds an entry. Only StaLamps::update() keeps state from call to
 * call, to report a change just once.
 */
#include "scope/scopeformat.h"

#include <QFileInfo>

#include "core/globals.h"

// Sign class and decimals are derived from the index, so all three must be set together here.
void TChSet::setIndex(int k, UBYTE idx) {
    UBSTAIDXARY[size_t(k)] = idx;
    UBSIGNARY[size_t(k)] = GetSignIdx(idx);
    UBDOTARY[size_t(k)] = GetDot(idx);
}

TChSet TChSet::defaults() {
    TChSet s;
    for (int k = 0; k < kScopeChannels; ++k) {
        s.BLCHENARY[size_t(k)] = true;
        s.setIndex(k, UBYTE(k));
    }
    return s;
}

UBYTE GetSignIdx(UBYTE IDX) {
    const UWORD a = STAATTR[IDX % STAATTR.size()];
    // Bit 0x40 is tested first and wins when 0x80 is set as well.
    if (a & 0x40) return 0;
    if (a & 0x80) return 1;
    return 2;
}

UBYTE GetDot(UBYTE IDX) {
    return UBYTE(ValueFormat::ofAttribute(STAATTR[IDX % STAATTR.size()]).decimals);
}

QString FormatDat(UWORD UW_IN, UBYTE SIGN, UBYTE DOT) {
    if (SIGN == 0) return QString::asprintf("0x%.4X", unsigned(UW_IN));
    return wordText(UW_IN, {DOT, SIGN != 2});
}

QString formatReadout(qint64 value, UBYTE SIGN, UBYTE DOT) {
    // Decimal texts are exact at any size; only the hexadecimal form is FormatDat's alone.
    if (SIGN != 0) return scaledText(value, DOT);
    if (value >= 0 && value <= 0xFFFF) return FormatDat(UWORD(value), SIGN, DOT);
    // Negating in unsigned arithmetic also holds for the smallest qint64, whose magnitude has no
    // signed form. A value of −31 gives "-0x001F", and 70000 gives "0x11170".
    const quint64 mag = value < 0 ? 0 - quint64(value) : quint64(value);
    return QString::asprintf("%s0x%.4llX", value < 0 ? "-" : "", static_cast<unsigned long long>(mag));
}

UWORD intervalOfItem(int index) {
    if (index < 0 || index >= int(kScopeIntervals.size())) return kDefaultIntervalMs;
    return kScopeIntervals[size_t(index)];
}

int itemOfInterval(UWORD ms) {
    for (int i = 0; i < int(kIntervalItems.size()); ++i)
        if (intervalOfItem(i) == ms) return i;
    // No item has this interval; intervalOfItem(-1) would give the default.
    return -1;
}

QString gainDigits(const QString &text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

// Text without digits counts as 1, but "0" gives 0. A minus sign is dropped, so "-5" gives 5.
int gainValue(const QString &text) {
    const QString digits = gainDigits(text);
    if (digits.isEmpty()) return 1;
    int v = 0;
    for (QChar c : digits) {
        v = v * 10 + (c.unicode() - '0');
        // Returning inside the loop keeps v from overflowing, however many digits were typed.
        if (v > kGainMax) return kGainMax;
    }
    return v;
}

QString gainText(const QString &text) {
    return QString::number(gainValue(text));
}

// Lamps sharing a bit with opposite levels are never red together: status 0x0001 lights lamps 0
// and 2 and leaves the others black.
LampColors StaLamps::colorsOf(UWORD status) {
    LampColors c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = ((status & MASK1[i]) != 0) == (MASK2[i] == 1) ? LampColor::Red : LampColor::Black;
    return c;
}

// Returns colours only when the lamps need repainting. Switching on skips the comparison with
// StaLampOld, so the lamps are coloured again even if the status did not change while they were
// blank.
std::optional<LampColors> StaLamps::update() {
    if (BlStaLmpEnaNew != BlStaLmpEnaOld) {
        BlStaLmpEnaOld = BlStaLmpEnaNew;
        if (!BlStaLmpEnaNew) {
            LampColors blank;
            blank.fill(LampColor::Blank);
            return blank;
        }
    } else if (!BlStaLmpEnaNew || StaLampNew == StaLampOld) {
        return std::nullopt;
    }
    StaLampOld = StaLampNew;
    return colorsOf(StaLampNew);
}

QString variableName(UBYTE idx) {
    const QString &text = CSTSTR1[idx % CSTSTR1.size()];
    // The first 22 characters of an entry are the name and the rest is the unit, both padded with
    // blanks.
    const QString name = text.left(22).trimmed();
    const QString unit = text.mid(22).trimmed();
    if (name.isEmpty()) return QStringLiteral("Variable %1").arg(idx);
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

QString variableUnit(UBYTE idx) {
    return CSTSTR1[idx % CSTSTR1.size()].mid(22).trimmed();
}

bool variableUsed(UBYTE idx) {
    return !CSTSTR1[idx % CSTSTR1.size()].left(22).trimmed().isEmpty();
}

QString valueText(qint64 value, UBYTE SIGN, UBYTE DOT, const QString &unit, std::optional<int> gain) {
    QString text = formatReadout(value, SIGN, DOT);
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    // A missing gain means that it differs between samples; a gain of 1 is not mentioned.
    if (!gain)
        text += QStringLiteral(" (gain varies)");
    else if (*gain != 1)
        text += QStringLiteral(" (%1%2)").arg(QChar(0x00D7)).arg(*gain);
    return text;
}

QString suggestedScopeFileName(const QString &suffix, const QString &loadedFile, const QDateTime &now) {
    // completeBaseName() drops the folder and only the last extension, so "run.a.dat" with suffix
    // "csv" gives "run.a.csv".
    const QString base = loadedFile.isEmpty()
                             ? QStringLiteral("scope-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"))
                             : QFileInfo(loadedFile).completeBaseName();
    return base + QLatin1Char('.') + suffix;
}
