/*
 * Keeps the latest exchanges in a ring under a mutex and computes the median on a copy, so sorting
 * neither holds the lock nor disturbs the ring.
 */
#include "link/exchangetimes.h"

#include <algorithm>

using std::chrono::microseconds;

void ExchangeTimes::clear() {
    std::lock_guard lock(mutex_);
    next_ = 0;
    count_ = 0;
}

void ExchangeTimes::note(microseconds roundTrip, int bytes) {
    std::lock_guard lock(mutex_);
    kept_[size_t(next_)] = {roundTrip, bytes};
    next_ = (next_ + 1) % kKept;
    count_ = std::min(count_ + 1, kKept);
}

std::optional<microseconds> ExchangeTimes::median(std::chrono::nanoseconds perByte) const {
    std::array<microseconds, kKept> beyond{};
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        // Slots 0 to count_ - 1 are the filled ones, whether or not the ring has wrapped.
        for (; n < count_; ++n) {
            const Exchange &e = kept_[size_t(n)];
            // 16 bytes at 1041667 ns take 16666 us, so a 20000 us round trip leaves 3334 us.
            beyond[size_t(n)] =
                std::max(microseconds::zero(),
                         e.roundTrip - std::chrono::duration_cast<microseconds>(perByte * e.bytes));
        }
    }
    if (n == 0) return std::nullopt;
    const auto first = beyond.begin(), end = beyond.begin() + n;
    std::sort(first, end);
    // Of an even count the mean of the two middle ones.
    return n % 2 ? beyond[size_t(n / 2)] : (beyond[size_t(n / 2 - 1)] + beyond[size_t(n / 2)]) / 2;
}
