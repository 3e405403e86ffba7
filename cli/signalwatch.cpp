/*
 * Carries a signal into the Qt event loop as one byte through a pipe, whose ends are file globals
 * because the handler has no object to look in.
 */
#include "cli/signalwatch.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
int gSigPipe[2] = {-1, -1};

extern "C" void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSigPipe[1], &c, 1);
}
}  // namespace

SignalWatch::SignalWatch() {
    if (::pipe(gSigPipe) != 0) {
        gSigPipe[0] = gSigPipe[1] = -1;
        return;
    }
    for (int fd : gSigPipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(gSigPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &old_[i]);
    notifier_ = std::make_unique<QSocketNotifier>(gSigPipe[0], QSocketNotifier::Read);
}

SignalWatch::~SignalWatch() {
    if (gSigPipe[0] < 0) return;
    notifier_.reset();
    // The old handlers go back before the pipe is closed, so that no late signal writes to a
    // closed or reused descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
    ::close(gSigPipe[0]);
    ::close(gSigPipe[1]);
    gSigPipe[0] = gSigPipe[1] = -1;
}
