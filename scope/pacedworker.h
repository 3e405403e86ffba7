#pragma once
// PacedWorker: a thread that calls a function at absolute deadlines start + n × period on the
// monotonic clock, so neither drift nor a late wake-up shifts later ticks, and that stop() ends at
// once (it is woken, not left to its next period).
//
// Threads: start()/stop() from one controlling thread; the tick function runs on the worker thread.
// A tick that comes late is still made, immediately: every period gets its call.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QtGlobal>

class PacedWorker {
  public:
    using Clock = std::chrono::steady_clock;
    // n counts from 1: tick n is due at start + n × period (tick 0 is the caller's, at start).
    using Tick = std::function<void(qint64 n, Clock::time_point due)>;

    PacedWorker() = default;
    ~PacedWorker() { stop(); }
    PacedWorker(const PacedWorker &) = delete;
    PacedWorker &operator=(const PacedWorker &) = delete;

    void start(Clock::time_point origin, std::chrono::milliseconds period, Tick tick);
    void stop();
    bool running() const { return thread_.joinable(); }

  private:
    void loop(Clock::time_point origin, std::chrono::milliseconds period, Tick tick);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::thread thread_;
};
