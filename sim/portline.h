#pragma once
// The line a simulated drive runs at to be on the same line as a master configured by the program's
// settings: a drive framing by the silence must time it at its master's speed and frame format.
#include "core/globals.h"
#include "sim/drivesim.h"

namespace sim {

// Baud rate, parity, data bits and stop bits of the serial settings `s`.
LineOptions lineOptionsOf(const TStSwPr &s);

}  // namespace sim
