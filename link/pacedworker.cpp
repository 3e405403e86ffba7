#include "link/pacedworker.h"

#include "link/threadpriority.h"

void PacedWorker::start(Clock::time_point firstDue, Step step, std::chrono::microseconds spinAhead) {
    stop();
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    thread_ = std::thread(&PacedWorker::run, this, firstDue, std::move(step), spinAhead);
}

void PacedWorker::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    // The worker's only wait is on wake_ (or a polling stretch that watches the flag), so it ends
    // as soon as a step in progress returns.
    thread_.join();
}

void PacedWorker::run(Clock::time_point due, Step step, std::chrono::microseconds spinAhead) {
    setUpTimingThread();
    std::unique_lock lock(mutex_);
    while (true) {
        if (wake_.wait_until(lock, due - spinAhead, [this] { return stopRequested_.load(); })) return;
        lock.unlock();
        // Yielding lets a timing thread of the same priority on this core (the link thread finishing
        // an answer) run during the stretch instead of after the step.
        while (Clock::now() < due) {
            if (stopRequested_.load()) return;
            std::this_thread::yield();
        }
        const std::optional<Clock::time_point> next = step(due);
        lock.lock();
        if (!next) return;
        due = *next;
    }
}
