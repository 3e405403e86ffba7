/*
 * Works out line timing from the port settings: bits per character, then the time of a number of
 * characters, then the silence that ends a frame.
 */
#include "core/linesilence.h"

#include <algorithm>
#include <cmath>

#include "core/linktransport.h"
#include "core/portsettings.h"

namespace {
constexpr qint32 kFixedSilenceAbove = 19200;
constexpr std::chrono::microseconds kFixedSilence{1750};

int characterBits(const TStSwPr &s) {
    const int parity = parityOf(s.ENPARITY) == QSerialPort::NoParity ? 0 : 1;
    const int stop = stopBitsOf(s.ENSTOPBITS) == QSerialPort::TwoStop ? 2 : 1;
    return 1 + int(dataBitsOf(s.ENDATABITS)) + parity + stop;
}
}  // namespace

std::chrono::microseconds characterTimeOf(const TStSwPr &s, double characters) {
    const double us = characters * characterBits(s) * 1e6 / std::max<qint32>(baudRateOf(s.ENBAUDRATE), 1);
    return std::chrono::microseconds(qint64(std::ceil(us)));
}

std::chrono::microseconds frameSilenceOf(const TStSwPr &s) {
    if (!transportOf(s).lineSilences) return std::chrono::microseconds::zero();
    if (baudRateOf(s.ENBAUDRATE) > kFixedSilenceAbove) return kFixedSilence;
    // With the default settings, 9600 baud and 1 + 8 + 0 + 2 = 11 bits, 3.5 characters take 4010.4
    // us, rounded up to 4011.
    return characterTimeOf(s, 3.5);
}
