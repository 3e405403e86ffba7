#pragma once
// The pacing the tests give the Scope and the drive link where what they check does not depend on its
// length: short, yet several exchanges with the simulator long, also on a loaded machine under the
// sanitizers. A test of a length the program fixes keeps the defaults (ScopeTiming{}, DriveLinkTiming{}).
#include <chrono>

#include "params/drivelinktiming.h"
#include "scope/scopetiming.h"

namespace quick {

using std::chrono::milliseconds;

// A connect takes five ticks, an initialise twelve. The limit stays: a connect that should complete
// is not cut short on a slow machine.
inline constexpr ScopeTiming kScope{milliseconds(20), ScopeTiming{}.connectLimit};
// A drive that does not answer is given up after a fifth of the time; the pauses between exchanges
// shrink to a few milliseconds. A drive that answers busy is asked again from 10 ms on and waited
// for a second in all, several times the busy spells the tests' simulated drives keep.
inline constexpr DriveLinkTiming kDrive{milliseconds(2),   milliseconds(2),  milliseconds(1),
                                        milliseconds(200), milliseconds(20), milliseconds(10),
                                        milliseconds(1000)};

}  // namespace quick
