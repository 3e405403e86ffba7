#pragma once
// The last answered exchanges of a link as the link measured them: each one's round trip (from its
// request leaving to its answer being complete) and the bytes it put on the wire, request and answer
// together. From them the drive's answer time: how much longer than the wire time of its bytes an
// exchange takes, which the Scope's interval rule counts (scope/scopepace.h). The median, so that one
// exchange held up by the system (a thread not run in time) does not count as the drive's pace.
// Written on the link thread, read on any.
#include <array>
#include <chrono>
#include <mutex>
#include <optional>

class ExchangeTimes {
  public:
    static constexpr int kKept = 16;

    void clear();
    // One answered exchange: its round trip and its request and answer bytes.
    void note(std::chrono::microseconds roundTrip, int bytes);
    // Over the last kKept exchanges, the median of each round trip less `perByte` for each of its
    // bytes (none less than zero): with a serial line's character time, the drive's answer time, and
    // whatever an adapter holds the answer back by; with zero, the round trip. Nullopt before the first.
    std::optional<std::chrono::microseconds> median(
        std::chrono::nanoseconds perByte = std::chrono::nanoseconds::zero()) const;

  private:
    struct Exchange {
        std::chrono::microseconds roundTrip{0};
        int bytes = 0;
    };
    mutable std::mutex mutex_;
    std::array<Exchange, kKept> kept_{};  // guarded by mutex_; a ring, next_ the oldest once full
    int next_ = 0;                        // guarded by mutex_
    int count_ = 0;                       // guarded by mutex_
};
