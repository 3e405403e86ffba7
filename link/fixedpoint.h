#pragma once
// Fixed-point values of the drive's 16-bit registers. A register holds a whole number, read signed
// (-32768 ... 32767) or unsigned (0 ... 65535), that stands for that number / 10^d, d = 0 ... 3
// decimals; a parameter's attribute word says which (bit 7 signed, bits 8-9 decimals), a monitor
// variable's sign and decimals come from its own table. This is the one place that turns such words
// into decimal texts and back, knows the register ranges and the powers of ten, and rounds a typed
// value to register units: the parameter tables, the scope, the CLI and the simulator take them
// from here.
//
// "Scaled" values are the register's number as a 64-bit integer (12.34 with 2 decimals is 1234),
// wide enough for a value times a gain or a typed value beyond 16 bits, so a range check can
// refuse it instead of wrapping it.
// Pure functions and constants: any thread.
#include <QString>

#include <array>
#include <optional>

#include "link/registers.h"
#include "core/types.h"

constexpr int kMaxDecimals = 3;

// 10^d for d = 0 ... kMaxDecimals; a d outside that range counts as the nearest end of it.
constexpr qint64 powerOfTen(int decimals) {
    constexpr std::array<qint64, kMaxDecimals + 1> kPowers{1, 10, 100, 1000};
    return kPowers[size_t(decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals)];
}

// How a register's word maps to a value.
struct ValueFormat {
    int decimals = 0;  // 0 ... kMaxDecimals
    bool isSigned = false;

    // The register's range in scaled units: -32768 ... 32767 signed, 0 ... 65535 unsigned.
    constexpr qint64 lowest() const { return isSigned ? -32768 : 0; }
    constexpr qint64 highest() const { return isSigned ? 32767 : 65535; }
    constexpr bool holds(qint64 scaled) const { return scaled >= lowest() && scaled <= highest(); }

    // The format a parameter's attribute word gives: bit 7 signed, bits 8-9 decimals; the other
    // bits are not part of it.
    static constexpr ValueFormat ofAttribute(UWORD att) {
        return {(att & reg::attr::DECIMALS_MASK) >> reg::attr::DECIMALS_SHIFT,
                (att & reg::attr::SIGNED) != 0};
    }
    bool operator==(const ValueFormat &) const = default;
};

// The word read as a number: two's complement when signed.
constexpr qint32 wordValue(UWORD raw, bool isSigned) {
    return isSigned ? qint32(SWORD(raw)) : qint32(raw);
}

// `scaled` written with `decimals` decimals: the digits, left-padded with zeros to decimals + 1 of
// them, "." before the last `decimals`, "-" in front when negative. scaledText(1234, 2) is "12.34",
// scaledText(5, 2) "0.05", scaledText(-100, 1) "-10.0", scaledText(0, 3) "0.000". Decimals outside
// 0 ... kMaxDecimals count as the nearest end of that range, as in powerOfTen.
QString scaledText(qint64 scaled, int decimals);
// The text of a register word in `format`: scaledText of its number. 0xFFFF is "-0.1" signed with
// one decimal and "6553.5" unsigned; 0x8000 signed is "-32768".
QString wordText(UWORD raw, const ValueFormat &format);

// The text read exactly as a decimal number with at most `decimals` (0 ... kMaxDecimals) digits
// after the point and scaled by 10^decimals: "12.34"/2 → 1234, "-1.5"/1 → -15, "12"/1 → 120,
// "+.5"/1 → 5; spaces around it are allowed. Nullopt for anything else: more decimals, no digits,
// a letter, an exponent, more than twelve digits before the point. No range applies.
std::optional<qint64> scaledInteger(const QString &text, int decimals);
// The scaled value of `text` when it is a number at the format's decimals that the register can
// hold; nullopt otherwise.
std::optional<qint64> registerValue(const QString &text, const ValueFormat &format);
// The word that carries a value text with `decimals` decimals, whichever way the register is read:
// scaledInteger in -32768 ... 65535, negative values in two's complement ("-1.5"/1 → 0xFFF1,
// "65535"/0 → 0xFFFF). Nullopt otherwise. The value's own range is the caller's to check.
std::optional<UWORD> rawFromText(const QString &text, int decimals);

// scaled / 10^decimals: the quantity a plot or a model works with.
constexpr double scaledToDouble(qint64 scaled, int decimals) {
    return double(scaled) / double(powerOfTen(decimals));
}

// A typed value (an edit's input, a Min or Max cell) read as a decimal fraction with "." as the
// separator, spaces around it allowed; nullopt when it is not a finite number.
std::optional<double> decimalValue(const QString &text);
// Rounding of an edited value scaled to register units: truncate toward zero, then add 1 when the
// fractional part is at least 0.5. Positive values round half up; negative ones are only truncated
// (-2.7 gives -2). A non-finite argument gives 0 and a value beyond the 64-bit range saturates;
// callers refuse such input before scaling.
qint64 RoundClassic(double r);
// A typed value in register units (v × 10^decimals) rounded by RoundClassic, after letting a product
// that is a whole number but for binary representation error count as that number (so -0.29 with
// 2 decimals is -29, not -28).
qint64 scaledValue(double v, int decimals);
