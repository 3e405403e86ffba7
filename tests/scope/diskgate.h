#pragma once
// A disk that does not answer, for the recorder's writer: its drain hook waits at the gate until the
// test opens it. Held by a shared pointer inside the hook, so that a writer a close left behind can
// still pass the gate after the test has moved on.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class DiskGate {
  public:
    // For ScopeRecorder::setDrainHook / ScopeAcquisition::setRecordDrainHook.
    static std::function<void()> hook(const std::shared_ptr<DiskGate> &gate) {
        return [gate] { gate->pass(); };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // The writer waits at the gate now.
    bool holding() const { return waiting_.load() > 0; }

  private:
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        cv_.wait(lock, [this] { return open_; });
        --waiting_;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    std::atomic<int> waiting_{0};
};
