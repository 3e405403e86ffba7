#pragma once
// What the network fronts share below their protocols: the clock their answers are timed by, a
// bound socket on an address given as text, and the thread that serves it.
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>

namespace sim::net {

// CLOCK_MONOTONIC in nanoseconds.
qint64 monoNs();
// "what: the system's reason" for the errno in force.
QString systemError(const char *what);
// A non-blocking socket of `type` (SOCK_STREAM, SOCK_DGRAM) bound to `host` (an IPv4 or IPv6
// address) and `port` (0: any free one); `bound` receives the port. -1 with `error` set on failure.
int bindSocket(const QString &host, quint16 port, int type, quint16 *bound, QString *error);

// The thread a front serves from, the socket it serves and the event that wakes it.
class ServingThread {
  public:
    ServingThread() = default;
    ~ServingThread();  // stops
    ServingThread(const ServingThread &) = delete;
    ServingThread &operator=(const ServingThread &) = delete;

    // Runs `serve` on a thread of its own over socket `fd`, which is this object's from here on
    // (closed by stop(), or at once when starting fails). False with `error` set on failure.
    bool start(int fd, std::function<void()> serve, QString *error);
    // Wakes the thread, waits for it to end, and closes the socket and the event. Nothing when it
    // does not run.
    void stop();
    bool running() const { return thread_.joinable(); }
    bool stopping() const { return stopping_.load(); }
    int fd() const { return fd_; }
    // Makes a poll() in progress return. Any thread.
    void wake();
    // Serving thread. The socket and the wake event, [0] and [1], for the caller to add its own to.
    std::vector<pollfd> pollSet() const;
    // Serving thread. Waits until one of `fds` (begun by pollSet()) is ready or `waitNs` has passed
    // (-1: no limit), and empties the wake event when it fired; ppoll's result.
    int poll(std::vector<pollfd> &fds, qint64 waitNs);

  private:
    int fd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace sim::net
