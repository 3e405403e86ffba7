#pragma once
// Waiting for something that takes many turns of this thread's event loop (a drive link's exchanges,
// a connect's ticks). QTest::qWaitFor and QTRY_* sleep 10 ms between their passes over the events,
// so each timer and queued call of the code under test waits for the next pass: a read-all of 551
// parameters then takes five times as long as the program takes. This wait runs the event loop all
// along and looks at `done()` every millisecond.
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace eventwait {

// True as soon as `done()` holds; false when it still does not after `timeoutMs`.
template <class Done>
[[nodiscard]] bool until(Done done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(1);
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace eventwait

// QTRY_VERIFY_WITH_TIMEOUT and QTRY_COMPARE_WITH_TIMEOUT over eventwait::until.
#define EVENTWAIT_VERIFY(expr, timeoutMs) \
    QVERIFY2(eventwait::until([&] { return bool(expr); }, timeoutMs), #expr)
#define EVENTWAIT_COMPARE(actual, expected, timeoutMs)                             \
    do {                                                                           \
        (void)eventwait::until([&] { return (actual) == (expected); }, timeoutMs); \
        QCOMPARE(actual, expected);                                                \
    } while (false)
