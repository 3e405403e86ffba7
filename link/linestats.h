#pragma once
// LineStats: what one link did on its line since it was opened: requests, how they ended, the busy
// retries of its owners, the stray bytes it dropped, the requests that waited for the line's silence,
// and the round trips' median and 99th percentile. Counted on the link thread (owners add their busy
// retries from any thread), read from any thread: the counters are atomics, the round trips are kept
// under a mutex that only one push or one read holds, briefly.
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "texts/langtables.h"
#include "core/types.h"

class LineStats {
  public:
    struct Counts {
        quint64 requests = 0;      // written to the line (broadcasts included)
        quint64 answers = 0;       // answered and passed
        quint64 timeouts = 0;      // no whole answer in time
        quint64 crcErrors = 0;     // an answer with a wrong CRC
        quint64 exceptions = 0;    // an exception answer, whatever its code
        quint64 wrongAnswers = 0;  // a well-formed answer that does not fit its request
        quint64 busyRetries = 0;   // requests an owner asked again because the drive was busy
        quint64 strayBytes = 0;    // bytes dropped around answers and between exchanges
        quint64 silenceWaits = 0;  // requests held back until the line had been silent long enough
        std::optional<std::chrono::microseconds> roundTripP50;  // none before the first answer
        std::optional<std::chrono::microseconds> roundTripP99;
    };

    void reset();
    void countRequest() { ++requests_; }
    // One finished exchange that was not a broadcast: its result class and exception code (or -1).
    void countResult(SLONG cls, int exceptionCode);
    void countBusyRetry() { ++busyRetries_; }
    void countStrayBytes(quint64 n) { strayBytes_ += n; }
    void countSilenceWait() { ++silenceWaits_; }
    void noteRoundTrip(std::chrono::microseconds took);
    Counts counts() const;

  private:
    // The percentiles are taken over this many latest round trips.
    static constexpr size_t kRoundTripsKept = 4096;

    std::atomic<quint64> requests_{0};
    std::atomic<quint64> answers_{0};
    std::atomic<quint64> timeouts_{0};
    std::atomic<quint64> crcErrors_{0};
    std::atomic<quint64> exceptions_{0};
    std::atomic<quint64> wrongAnswers_{0};
    std::atomic<quint64> busyRetries_{0};
    std::atomic<quint64> strayBytes_{0};
    std::atomic<quint64> silenceWaits_{0};
    mutable std::mutex roundTripsMutex_;
    std::vector<qint64> roundTrips_;  // µs, a ring once full; guarded by roundTripsMutex_
    size_t nextRoundTrip_ = 0;        // guarded by roundTripsMutex_
};

// The counts as one line, the way the command line prints them with --stats:
// "requests=12 answers=11 timeouts=1 crc_errors=0 exceptions=0 wrong_answers=0 busy_retries=0
// stray_bytes=2 silence_waits=3 rtt_p50_ms=4.1 rtt_p99_ms=5.0" (the round trips "-" before any).
QString lineStatsLine(const LineStats::Counts &c);
// The counts for a status bar's tooltip, in the language's words, over two lines.
QString lineStatsTip(const LineStats::Counts &c, const LangTables *texts);
