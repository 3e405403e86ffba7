#pragma once
// The Scope's sampling intervals and the line's pace: which intervals the link allows and how the run
// is timed at each.
//
// One poll is an exchange: the 8-byte request, the 23-byte answer of nine registers and the silence
// that ends each frame on the wire (3.5 characters, or 1.75 ms above 19200 baud, where the frame
// rule fixes it), and between the two the drive's answer time. 100 ms and slower are always offered;
// a faster interval only when one poll fits in it with a margin: half the wire time again, which
// leaves a drive that answers promptly its time to turn the request round and the system its time to
// schedule the threads; a drive that answers later than that (many take several milliseconds), or a
// USB adapter that holds the answer back (its latency timer), counts in full, with a millisecond for
// the scheduling. The answer must also be in within the poll's answer time-out (answerTimeoutFor), or
// the next request would go out on top of its last bytes. The drive's answer time is measured by the
// link (round trips less the wire time of their bytes), at Connect and during the run; a USB
// adapter's latency timer is read when the port opens. On a network link the measured round trip of
// one exchange takes the place of the wire time and the answer time, and the serial settings do not
// apply.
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

// The rule for a poll that takes `exchange` and waits for nothing besides: the wire time of a line
// whose drive answers at once, or a network link's round trip. The fastest of kScopeIntervals it
// allows, and whether it allows `intervalMs`.
UWORD fastestIntervalFor(std::chrono::microseconds exchange);
bool intervalAllowed(UWORD intervalMs, std::chrono::microseconds exchange);
// What the window shows beside the list: "Fastest on 115200 8N1: 10 ms (one poll takes 6.2 ms)".
QString fastestIntervalText(const LineFrame &line, std::chrono::microseconds exchange,
                            const LangTables *texts = nullptr);
// Why `intervalMs` is refused on this line, or an empty text when it is allowed.
QString intervalRefusal(UWORD intervalMs, const LineFrame &line, std::chrono::microseconds exchange,
                        const LangTables *texts = nullptr);

// What the link tells of its pace: the input of the interval rule.
struct LinkPace {
    // The serial line, or nullopt on a network link, whose serial settings do not apply.
    std::optional<LineFrame> line;
    // The link as the user names it ("/dev/ttyUSB0", "tcp://192.168.1.20:502"), for the texts.
    QString link;
    // Serial: the drive's measured answer time (its round trips less the wire time of their bytes);
    // nullopt before the first answer.
    std::optional<std::chrono::microseconds> answerTime;
    // Network: the measured round trip of one exchange; nullopt before the first answer.
    std::optional<std::chrono::microseconds> roundTrip;
    // Serial: how long the USB adapter may hold received bytes (its latency timer); zero without one.
    std::chrono::milliseconds adapterLatency{0};
    // The adapter's device and driver ("ttyUSB0", "ftdi_sio"), for the advice on lowering it.
    QString adapterDevice, adapterDriver;
};

// What decides the fast intervals of a link, besides the wire time.
enum class PaceLimit {
    Line,        // nothing: the drive answers promptly
    Drive,       // the drive's answer time
    Adapter,     // the USB adapter's latency timer
    Network,     // the measured round trip
    Unmeasured,  // a network link before its first answer: Connect measures it
};
// One poll on a link: the time it takes the link (`wire`), what it waits for besides (`wait`), and
// how long after the request leaves its answer is in (`answerIn`).
struct PollTime {
    std::chrono::microseconds wire{0};  // serial: exchangeTimeOf(line); network: the round trip
    std::chrono::microseconds wait{0};  // the answer time or the adapter latency, the longer
    std::chrono::microseconds answerIn{0};
    PaceLimit limit = PaceLimit::Line;
};
PollTime pollTimeOf(const LinkPace &pace);
bool intervalAllowed(UWORD intervalMs, const LinkPace &pace);
UWORD fastestIntervalFor(const LinkPace &pace);
// The note beside the list: the fastest interval and what decides it ("…, and the drive answers in
// 7.0 ms").
QString fastestIntervalText(const LinkPace &pace, const LangTables *texts = nullptr);
// Why `intervalMs` is refused on this link, naming what decides it, or an empty text when allowed.
QString intervalRefusal(UWORD intervalMs, const LinkPace &pace, const LangTables *texts = nullptr);
// A USB adapter's latency timer above 1 ms holds every answer back: how to lower it (a udev rule),
// or an empty text.
QString adapterLatencyAdvice(const LinkPace &pace, const LangTables *texts = nullptr);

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
