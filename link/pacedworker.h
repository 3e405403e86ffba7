#pragma once
// PacedWorker: a thread of its own that runs a step at absolute due times on the monotonic clock:
// the Command Sequence's sends, and the Scope's polls. Each due time is a deadline computed once
// (never "sleep N ms after whatever came before"), so waking late does not shift later due times.
//
// Threads. start()/stop() are called from one controlling thread. The step runs on the worker
// thread, which asks for a real-time priority and the timing core (link/threadpriority.h); the step
// must not wait for the controlling thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class PacedWorker {
  public:
    using Clock = std::chrono::steady_clock;
    // Called on the worker thread once `due` has passed; returns the next due time, or nullopt to
    // end the thread. A due time already past runs at once.
    using Step = std::function<std::optional<Clock::time_point>(Clock::time_point due)>;

    PacedWorker() = default;
    ~PacedWorker() { stop(); }
    PacedWorker(const PacedWorker &) = delete;
    PacedWorker &operator=(const PacedWorker &) = delete;

    // Starts the thread; its first step falls due at `firstDue`. A running worker is stopped first.
    // With `spinAhead`, the worker sleeps until that long before each due time and then keeps its
    // core, polling the clock, until the due time: the step then starts within microseconds of its
    // due time instead of after the system's wake-up latency, at the price of up to `spinAhead` of
    // one core's time per step.
    void start(Clock::time_point firstDue, Step step,
               std::chrono::microseconds spinAhead = std::chrono::microseconds::zero());
    // Wakes the worker, which ends without running another step (a step in progress finishes), and
    // joins it. Returns at once when not running. Never from the step itself.
    void stop();
    // True from start() until stop(), also when the step has ended the thread by itself.
    bool running() const { return thread_.joinable(); }

  private:
    void run(Clock::time_point due, Step step, std::chrono::microseconds spinAhead);

    std::mutex mutex_;
    std::condition_variable wake_;
    // Written under mutex_ (the wait's predicate reads it there); atomic for the polling stretch.
    std::atomic<bool> stopRequested_ = false;
    std::thread thread_;
};
