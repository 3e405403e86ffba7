#pragma once
// The silence that ends a Modbus RTU frame on the line: 3.5 character times of the line's frame
// (start bit, data bits, parity, stop bits), fixed at 1.75 ms above 19200 baud, where the frame rule
// stops scaling it. A request may leave only after the line has been silent that long.
#include <chrono>

#include "core/globals.h"

// Wire time of `characters` characters on the line `s` describes.
std::chrono::microseconds characterTimeOf(const TStSwPr &s, double characters);
// The end-of-frame silence (t3.5) of the line `s` describes, rounded up; zero on a transport without
// line silences (a network: its device server or gateway keeps the line's timing itself).
std::chrono::microseconds frameSilenceOf(const TStSwPr &s);
