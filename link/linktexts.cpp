/*
 * Holds the link's keys and English texts as a constant table matched to LinkTx by position alone,
 * so a new enumerator needs its entry at the same place.
 */
#include "link/linktexts.h"

#include <array>

namespace {

constexpr std::array<UiTextEntry, size_t(LinkTx::Count)> kTexts = {{
    {"Port.Open", "Port open"},
    {"Port.Closed", "Port closed"},
    {"Port.Lost", "Port lost"},
    {"LineStats.Counts",
     "Line: %1 requests, %2 answers, %3 time-outs, %4 CRC errors, %5 exceptions, %6 wrong answers, %7 busy "
     "retries, %8 stray bytes dropped, %9 waits for the line's silence"},
    {"LineStats.RoundTrip", "Round trip: median %1 ms, 99th percentile %2 ms"},
}};

}  // namespace

std::span<const UiTextEntry> textCatalogue(LinkTx) {
    return kTexts;
}
