#pragma once
// The Scope's sampling intervals and the line's pace: which intervals the current line settings allow
// and how the run is timed at each.
//
// One poll is an exchange: the 8-byte request, the 23-byte answer of nine registers and the silence
// that ends each frame on the wire (3.5 characters, or 1.75 ms above 19200 baud, where the frame
// rule fixes it). 100 ms and slower are always offered; a faster interval only when that exchange,
// one and a half times over, fits in it: the other third is left for the drive to turn the request
// round and for the system to schedule the threads. On a network link the measured round trip of one exchange
// takes the place of the wire time (exchangeTimeOf with a round trip).
#include <QString>

#include <array>
#include <chrono>
#include <optional>

#include "core/types.h"
#include "link/linetiming.h"
#include "texts/langtables.h"

// The intervals of the interval list, fastest first, in ms; kDefaultIntervalMs is selected at first.
inline constexpr std::array<UWORD, 6> kScopeIntervals = {10, 20, 50, 100, 1000, 10000};
inline constexpr UWORD kDefaultIntervalMs = 100;
// Intervals below this are the fast ones, timed by their own rules (answerTimeoutFor, spinAheadFor).
inline constexpr UWORD kFastIntervalLimitMs = 100;

// Bytes of one scope poll on the wire.
inline constexpr int kScopeRequestBytes = 8;
inline constexpr int kScopeAnswerBytes = 5 + 2 * 9;

// Wire time of one scope exchange on `line`: both frames and the silence after each.
std::chrono::microseconds exchangeTimeOf(const LineFrame &line);
// Network links: the measured round trip of one exchange, when the transport reports one, replaces
// the wire time. The hook for the network transport: pass its measured round trip here.
std::chrono::microseconds exchangeTimeOf(const LineFrame &line,
                                         std::optional<std::chrono::microseconds> networkRoundTrip);

// The fastest of kScopeIntervals the exchange allows.
UWORD fastestIntervalFor(std::chrono::microseconds exchange);
bool intervalAllowed(UWORD intervalMs, std::chrono::microseconds exchange);
// What the window shows beside the list: "Fastest on 115200 8N1: 10 ms (one poll takes 6.2 ms)".
QString fastestIntervalText(const LineFrame &line, std::chrono::microseconds exchange,
                            const LangTables *texts = nullptr);
// Why `intervalMs` is refused on this line, or an empty text when it is allowed.
QString intervalRefusal(UWORD intervalMs, const LineFrame &line, std::chrono::microseconds exchange,
                        const LangTables *texts = nullptr);

// The answer time-out of a run poll: 100 ms from 100 ms up; at a fast interval four fifths of it, so
// that a lost answer costs one tick, not ten.
std::chrono::milliseconds answerTimeoutFor(UWORD intervalMs);
// How long the paced worker keeps its core before each tick: 2 ms, and never more than a tenth of
// the interval (at most a tenth of one core).
std::chrono::microseconds spinAheadFor(UWORD intervalMs);

// Interval texts as the list and the command line show them: "10ms" … "100ms", "1s", "10s".
QString intervalText(UWORD intervalMs);
// The interval a text names ("10ms", "1s"; also "10", read as ms), or nullopt.
std::optional<UWORD> intervalOfText(const QString &text);
