/*
 * Derives the line's timing from the port settings: lineFrameOf() reduces them to a character
 * frame, and its bit count and baud rate give the character, silence and exchange times.
 */
#include "link/linetiming.h"

#include <algorithm>
#include <cmath>

#include "core/globals.h"
#include "link/linktransport.h"
#include "link/portsettings.h"

namespace {

// Above this rate the end-of-frame silence is fixed instead of 3.5 characters.
constexpr qint32 kFixedSilenceAbove = 19200;
constexpr double kFixedSilenceMicros = 1750.0;

std::chrono::microseconds nearest(double micros) {
    // Adding a half before the cast truncates rounds to nearest for values that are not negative.
    return std::chrono::microseconds(qint64(micros + 0.5));
}

}  // namespace

QString LineFrame::text() const {
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(dataBits).arg(QLatin1Char(parity)).arg(stopBits);
}

LineFrame lineFrameOf(const TStSwPr &s) {
    LineFrame f;
    f.baud = baudRateOf(s.ENBAUDRATE);
    f.dataBits = int(dataBitsOf(s.ENDATABITS));
    const QSerialPort::Parity parity = parityOf(s.ENPARITY);
    f.parity = parity == QSerialPort::OddParity ? 'O' : parity == QSerialPort::EvenParity ? 'E' : 'N';
    f.stopBits = int(stopBitsOf(s.ENSTOPBITS));
    return f;
}

double characterMicros(const LineFrame &line, double characters) {
    // A rate of zero or less counts as 1 baud, so the division stays finite.
    const qint32 baud = std::max<qint32>(line.baud, 1);
    return characters * line.characterBits() * 1e6 / baud;
}

double frameSilenceMicros(const LineFrame &line) {
    return line.baud > kFixedSilenceAbove ? kFixedSilenceMicros : characterMicros(line, 3.5);
}

std::chrono::microseconds exchangeWireTime(const LineFrame &line, int requestBytes, int answerBytes) {
    // At 9600 8N1 with 8 bytes each way: 16667 + 2 * 3646 = 23959 µs.
    return nearest(characterMicros(line, requestBytes + answerBytes)) + 2 * nearest(frameSilenceMicros(line));
}

std::chrono::microseconds requestPause(const LineFrame &line) {
    // The floor matters for short characters at 19200 baud and below: 19200 7N1 gives 1640.6 µs,
    // raised to 1750.
    const double us = std::max(kFixedSilenceMicros, frameSilenceMicros(line));
    return std::chrono::microseconds(qint64(std::ceil(us)));
}

std::chrono::nanoseconds characterTimeOf(const LineFrame &line) {
    const qint32 baud = std::max<qint32>(line.baud, 1);
    return std::chrono::nanoseconds(qint64(line.characterBits() * 1e9 / baud + 0.5));
}

std::chrono::microseconds frameSilenceOf(const TStSwPr &settings) {
    // Zero makes LinkPort skip its wait for silence before sending.
    if (!transportOf(settings).lineSilences) return std::chrono::microseconds::zero();
    return requestPause(lineFrameOf(settings));
}
