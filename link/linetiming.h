#pragma once
// The timing of the serial line, for every owner that paces itself by it: the character frame, the
// silence that ends a frame (t3.5) and the wire time of one exchange.
#include <QString>

#include <chrono>

struct TStSwPr;

// The character frame of the line: start bit, data bits, parity bit, stop bits.
struct LineFrame {
    qint32 baud = 9600;
    int dataBits = 8;
    char parity = 'N';  // 'N', 'E' or 'O'
    int stopBits = 1;

    int characterBits() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }
    // "115200 8N1", for messages.
    QString text() const;
};
LineFrame lineFrameOf(const TStSwPr &settings);

// The time one character takes on the line, to the nearest ns.
std::chrono::nanoseconds characterTimeOf(const LineFrame &line);

// The time `characters` characters take on the line, in µs, not rounded.
double characterMicros(const LineFrame &line, double characters);
// t3.5, the silence that ends a frame: 3.5 character times, or 1.75 ms above 19200 baud, where the
// frame rule fixes it; in µs, not rounded.
double frameSilenceMicros(const LineFrame &line);
// Wire time of one exchange of `requestBytes` and `answerBytes`: both frames and the silence after
// each, each to the nearest µs.
std::chrono::microseconds exchangeWireTime(const LineFrame &line, int requestBytes, int answerBytes);
// The pause a master keeps before its next request: t3.5, never below 1.75 ms, rounded up so that it
// is never cut short.
std::chrono::microseconds requestPause(const LineFrame &line);
// The silence the link keeps before each request after the last byte on the line: requestPause() of
// the line `settings` describe, or zero on a transport without line silences (a network: its device
// server or gateway keeps the line's timing itself).
std::chrono::microseconds frameSilenceOf(const TStSwPr &settings);
