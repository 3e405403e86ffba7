#pragma once
// The link's texts: the state of the shared port. Keys and English texts of section "Texts" of the
// language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class LinkTx : int {
    // Main window status bar.
    PortOpen,
    PortClosed,
    PortLost,
    // The line statistics in the port's tooltip (main window, Scope, Command Single, Command Sequence).
    LineStatsCounts,     // %1 requests, %2 answers, %3 time-outs, %4 CRC errors, %5 exceptions,
                         // %6 wrong answers, %7 busy retries, %8 stray bytes, %9 silence waits
    LineStatsRoundTrip,  // %1 median round trip, %2 99th percentile, in ms
    Count
};

// Every text of LinkTx, in its order.
std::span<const UiTextEntry> textCatalogue(LinkTx);
