#pragma once
// Channel set of a run or a loaded file, value texts of the channel grid and the cursors, the gain rule
// and the status-lamp logic. Pure functions and small value types: any thread.
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

#include "link/fixedpoint.h"
#include "core/types.h"
#include "scope/scopeconst.h"
#include "scope/scopepace.h"

// Channel configuration of the current run or of the loaded file.
struct TChSet {
    std::array<bool, kScopeChannels> BLCHENARY{};     // channel k sampled, drawn and recorded
    std::array<UBYTE, kScopeChannels> UBSTAIDXARY{};  // monitor-variable index 0..63
    std::array<UBYTE, kScopeChannels> UBSIGNARY{};    // 0 hexadecimal, 1 signed, 2 unsigned
    std::array<UBYTE, kScopeChannels> UBDOTARY{};     // decimal places 0..3

    // Sets channel k to monitor variable `idx`, sign and decimals derived from it.
    void setIndex(int k, UBYTE idx);
    // Channels 1..8 on monitor variables 0..7, all enabled: what a completed connect loads.
    static TChSet defaults();
    friend bool operator==(const TChSet &, const TChSet &) = default;
};

// Sign index of a monitor variable: 0 hexadecimal, 1 signed, 2 unsigned (from STAATTR bits 6 and 7).
UBYTE GetSignIdx(UBYTE IDX);
// Decimal places of a monitor variable, 0..3 (STAATTR bits 8 and 9).
UBYTE GetDot(UBYTE IDX);

// Text of a raw 16-bit value: "0x%.4X" for sign 0; otherwise the word read signed (1, and any other
// value) or unsigned (2) with exactly DOT (0..3) decimals, "-0.10" for 0xFFF6 signed with two. The
// exact decimal text equals the 32-bit float quotient printed with DOT decimals for every word.
QString FormatDat(UWORD UW_IN, UBYTE SIGN, UBYTE DOT);

// Text of a scaled value (raw value × gain) that may not fit 16 bits: equals FormatDat for every
// value inside the 16-bit range of its sign class; beyond it the full value is printed the same way.
QString formatReadout(qint64 value, UBYTE SIGN, UBYTE DOT);

// The raw word read in its sign class: signed 16-bit for sign 1, unsigned otherwise.
inline qint32 signedValue(UWORD raw, UBYTE SIGN) {
    return wordValue(raw, SIGN == 1);
}
// Plotted value of a sample: signedValue × gain / 10^DOT.
inline double plotValue(UWORD raw, UBYTE SIGN, UBYTE DOT, int gain) {
    return scaledToDouble(qint64(signedValue(raw, SIGN)) * gain, DOT);
}

// Items of the interval list cbbInterval, in order: intervalText() of kScopeIntervals (scopepace.h).
inline const std::array<QString, kScopeIntervals.size()> kIntervalItems = [] {
    std::array<QString, kScopeIntervals.size()> items;
    for (size_t i = 0; i < items.size(); ++i) items[i] = intervalText(kScopeIntervals[i]);
    return items;
}();
// Sampling interval in ms of item `index` of cbbInterval (kScopeIntervals); any other index → 100.
UWORD intervalOfItem(int index);
// The item showing `ms`, or -1 for any other interval (a loaded file then leaves the selection).
int itemOfInterval(UWORD ms);

// Gain of a channel: 0..127, digits only.
constexpr int kGainMax = 127;
// Keeps the digits of a typed or pasted gain text, as far as the gain field accepts them.
QString gainDigits(const QString &text);
// The text a gain cell holds once editing ends: its digits as a number, 128 and above → "127", an
// empty text → "1" (the gain a new grid starts with), so that every sample has a gain to apply.
QString gainText(const QString &text);
// The gain a sample uses for a cell text, by the same rule.
int gainValue(const QString &text);

// Colour of one status lamp.
enum class LampColor { Blank, Red, Black };
using LampColors = std::array<LampColor, kStatusLamps>;

// StaLampUpd: the six lamps Run, Stop, Fwd, Rev, Error, Warn from the run-status word. The window owns
// one, sets BlStaLmpEnaNew / StaLampNew and asks update(); a returned value means repaint with it.
struct StaLamps {
    UWORD StaLampNew = 0xFFFF;
    UWORD StaLampOld = 0xFFFF;
    bool BlStaLmpEnaNew = false;
    bool BlStaLmpEnaOld = false;

    std::optional<LampColors> update();
    // Lamp colours of a status word, lamps enabled.
    static LampColors colorsOf(UWORD status);
};

// The monitor variable's name without the padding of CSTSTR1 (name, then unit in brackets if any).
QString variableName(UBYTE idx);
// The monitor variable's unit ("Hz", "Amp", ...), empty for a variable without one.
QString variableUnit(UBYTE idx);
// False for the indexes the drive leaves unused (no name in CSTSTR1): nothing to pick there.
bool variableUsed(UBYTE idx);

// A reading as the scope shows it: formatReadout(`value`, SIGN, DOT), the unit if any, and, when the
// value carries a gain other than 1, the gain it was multiplied by ("48.57 Hz (×3)"), so that a plotted
// value is never taken for the variable's own. `gain` nullopt: the samples measured carry different
// gains ("(gain varies)").
QString valueText(qint64 value, UBYTE SIGN, UBYTE DOT, const QString &unit, std::optional<int> gain);

// The name a save dialog offers for a file of `suffix` ("dat", "csv", "png"): the loaded file's base
// name while one is viewed, else "scope-" and the time, "scope-20240105-091502.dat".
QString suggestedScopeFileName(const QString &suffix, const QString &loadedFile, const QDateTime &now);
