#pragma once
// SignalWatch: SIGINT, SIGTERM and SIGHUP as a readable byte on a pipe, for the life of the object,
// so that a run ends through the event loop and still prints its summary. Main thread; one at a time.
#include <QSocketNotifier>

#include <csignal>
#include <memory>

class SignalWatch {
  public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;
    // Activated when one of the signals arrived; null when the pipe could not be made.
    QSocketNotifier *notifier() const { return notifier_.get(); }

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[3]{};
    std::unique_ptr<QSocketNotifier> notifier_;
};
