/*
 * Runs a tick function on its own thread at deadlines computed from a fixed origin; the flag under
 * mutex_ and the condition variable let stop() cut a wait short.
 */
#include "scope/pacedworker.h"

#include "core/threadpriority.h"

void PacedWorker::start(Clock::time_point origin, std::chrono::milliseconds period, Tick tick) {
    stop();
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    thread_ = std::thread(&PacedWorker::loop, this, origin, period, std::move(tick));
}

void PacedWorker::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PacedWorker::loop(Clock::time_point origin, std::chrono::milliseconds period, Tick tick) {
    raiseCurrentThreadPriority();
    std::unique_lock lock(mutex_);
    for (qint64 n = 1;; ++n) {
        const Clock::time_point due = origin + n * period;
        if (wake_.wait_until(lock, due, [this] { return stopRequested_; })) return;
        // Unlocked during the tick so that stop() can set the flag meanwhile; its join then lasts
        // until that tick returns.
        lock.unlock();
        tick(n, due);
        lock.lock();
    }
}
