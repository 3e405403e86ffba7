#pragma once
// ScopeTiming: the pacing the Scope is given. The defaults are the program's own values; a test that
// does not check a length passes shorter ones, so that it does not sit out the clock.
#include <chrono>

struct ScopeTiming {
    // Schedule tick tmScopeShd of the connect and initialise steps.
    std::chrono::milliseconds tick{100};
    // A connect that has not completed this long after it started gives up.
    std::chrono::milliseconds connectLimit{10000};
};
