// The fastest-interval rule: which intervals a line offers, and how a run is timed at each.
#include <QtTest>

#include "core/globals.h"
#include "scope/scopeformat.h"
#include "scope/scopepace.h"

using std::chrono::microseconds;
using std::chrono::milliseconds;

class TstScopePace : public QObject {
    Q_OBJECT
  private slots:
    void offeredIntervals_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<char>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("exchangeUs");  // both frames and their silences
        QTest::addColumn<QString>("offered");
        // Above 19200 baud the silences are 1.75 ms each.
        QTest::newRow("115200 8N1") << 115200 << 8 << 'N' << 1 << 6191 << "10ms 20ms 50ms 100ms 1s 10s";
        QTest::newRow("115200 8N2") << 115200 << 8 << 'N' << 2 << 6460 << "10ms 20ms 50ms 100ms 1s 10s";
        QTest::newRow("115200 8E2") << 115200 << 8 << 'E' << 2 << 6729 << "20ms 50ms 100ms 1s 10s";
        QTest::newRow("57600 8N1") << 57600 << 8 << 'N' << 1 << 8882 << "20ms 50ms 100ms 1s 10s";
        QTest::newRow("38400 7E1") << 38400 << 7 << 'E' << 1 << 11573 << "20ms 50ms 100ms 1s 10s";
        // At 19200 and below the silences are 3.5 characters.
        QTest::newRow("19200 8N1") << 19200 << 8 << 'N' << 1 << 19792 << "50ms 100ms 1s 10s";
        QTest::newRow("9600 8N1") << 9600 << 8 << 'N' << 1 << 39584 << "100ms 1s 10s";
        // Too slow even for 100 ms with the margin; the slow intervals are offered as they always were.
        QTest::newRow("4800 8E2") << 4800 << 8 << 'E' << 2 << 95000 << "100ms 1s 10s";
    }
    void offeredIntervals() {
        QFETCH(int, baud);
        QFETCH(int, dataBits);
        QFETCH(char, parity);
        QFETCH(int, stopBits);
        QFETCH(int, exchangeUs);
        QFETCH(QString, offered);
        const LineFrame line{baud, dataBits, parity, stopBits};
        const microseconds exchange = exchangeTimeOf(line);
        QCOMPARE(exchange.count(), qint64(exchangeUs));
        QStringList items;
        for (const UWORD ms : kScopeIntervals)
            if (intervalAllowed(ms, exchange)) items << intervalText(ms);
        QCOMPARE(items.join(QLatin1Char(' ')), offered);
        QCOMPARE(intervalText(fastestIntervalFor(exchange)), items.first());
        // A refused interval says why and names the fastest one the line allows.
        for (const UWORD ms : kScopeIntervals) {
            const QString why = intervalRefusal(ms, line, exchange);
            QCOMPARE(why.isEmpty(), intervalAllowed(ms, exchange));
            if (!why.isEmpty())
                QVERIFY2(why.contains(items.first()) && why.contains(line.text()), qPrintable(why));
        }
    }

    void networkRoundTripReplacesWireTime() {
        const LineFrame line{115200, 8, 'N', 1};
        QCOMPARE(exchangeTimeOf(line, std::nullopt), exchangeTimeOf(line));
        QCOMPARE(fastestIntervalFor(exchangeTimeOf(line, microseconds(25000))), UWORD(50));
    }

    void lineFrameOfSettings() {
        TStSwPr s;
        s.ENBAUDRATE = BDRT_115200;
        s.ENPARITY = 2;    // even
        s.ENDATABITS = 0;  // 8
        s.ENSTOPBITS = 1;  // 2
        QCOMPARE(lineFrameOf(s).text(), QStringLiteral("115200 8E2"));
    }

    void runTiming_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("spinUs");
        // A lost answer costs one tick at the fast intervals; the stretch is at most a tenth.
        QTest::newRow("10ms") << 10 << 8 << 1000;
        QTest::newRow("20ms") << 20 << 16 << 2000;
        QTest::newRow("50ms") << 50 << 40 << 2000;
        QTest::newRow("100ms") << 100 << 100 << 2000;
        QTest::newRow("10s") << 10000 << 100 << 2000;
    }
    void runTiming() {
        QFETCH(int, interval);
        QFETCH(int, timeoutMs);
        QFETCH(int, spinUs);
        QCOMPARE(answerTimeoutFor(UWORD(interval)), milliseconds(timeoutMs));
        QCOMPARE(spinAheadFor(UWORD(interval)), microseconds(spinUs));
    }

    void intervalTexts() {
        for (size_t i = 0; i < kScopeIntervals.size(); ++i) {
            QCOMPARE(intervalOfItem(int(i)), kScopeIntervals[i]);
            QCOMPARE(itemOfInterval(kScopeIntervals[i]), int(i));
            QCOMPARE(intervalOfText(kIntervalItems[i]), std::optional<UWORD>(kScopeIntervals[i]));
        }
        QCOMPARE(intervalOfItem(-1), kDefaultIntervalMs);
        QCOMPARE(itemOfInterval(250), -1);
        QCOMPARE(intervalOfText(QStringLiteral("10")), std::optional<UWORD>(10));
        QCOMPARE(intervalOfText(QStringLiteral("5ms")), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TstScopePace)
#include "tst_scope_pace.moc"
