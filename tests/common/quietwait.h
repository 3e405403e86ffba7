#pragma once
// Showing that something does NOT happen. A test can only wait for the time within which it would
// have happened; for the link that time is a number of answer time-outs, so the wait is written as
// one, never as a literal tuned by hand. Waiting for something that does happen is QTRY_* or
// QSignalSpy::wait, which return as soon as it has.
#include <QtTest>

#include <chrono>

namespace quiet {

// Runs the event loop for `timeouts` x `answerTimeout` and returns true when `happened()` stayed false
// all along; returns false as soon as it turns true, so a failure shows at once.
template <class Happened>
[[nodiscard]] bool nothingWithin(int timeouts, std::chrono::milliseconds answerTimeout, Happened happened) {
    return !QTest::qWaitFor(happened, int(timeouts * answerTimeout.count()));
}

}  // namespace quiet
