// The drive's answer time from the link's last exchanges: the median of round trips less the wire
// time of their bytes.
#include <QtTest>

#include "link/exchangetimes.h"

using std::chrono::microseconds;
using std::chrono::nanoseconds;

class TstExchangeTimes : public QObject {
    Q_OBJECT
  private slots:
    void median_data() {
        QTest::addColumn<QList<int>>("roundTripsUs");
        QTest::addColumn<int>("bytes");       // of each exchange
        QTest::addColumn<int>("perByteNs");   // 0: the round trip itself
        QTest::addColumn<int>("expectedUs");  // -1: none
        QTest::newRow("nothing answered yet") << QList<int>{} << 15 << 86806 << -1;
        // 15 bytes at 115200 8N1 take 1302 us; one exchange held up by the system does not count.
        QTest::newRow("one held up among five")
            << QList<int>{9000, 9100, 30000, 9050, 9200} << 15 << 86806 << 9100 - 1302;
        QTest::newRow("answered within the wire time") << QList<int>{500, 800} << 15 << 86806 << 0;
        QTest::newRow("network: even count") << QList<int>{300, 200, 400, 100} << 31 << 0 << 250;
        QList<int> older(10, 90000);
        older += QList<int>(ExchangeTimes::kKept, 1000);
        QTest::newRow("only the last ones count") << older << 31 << 0 << 1000;
    }
    void median() {
        QFETCH(QList<int>, roundTripsUs);
        QFETCH(int, bytes);
        QFETCH(int, perByteNs);
        QFETCH(int, expectedUs);
        ExchangeTimes times;
        for (const int us : roundTripsUs) times.note(microseconds(us), bytes);
        const std::optional<microseconds> m = times.median(nanoseconds(perByteNs));
        QCOMPARE(m.has_value(), expectedUs >= 0);
        if (m) QCOMPARE(m->count(), qint64(expectedUs));
        times.clear();
        QVERIFY(!times.median());
    }
};

QTEST_APPLESS_MAIN(TstExchangeTimes)
#include "tst_exchangetimes.moc"
