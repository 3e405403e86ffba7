// The fastest-interval rule: which intervals a line offers, and how a run is timed at each.
#include <QtTest>

#include "core/globals.h"
#include "link/usbserial.h"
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

    // The rule as a table: line settings × the drive's answer time × the adapter's latency timer (or a
    // network link's round trip) → the intervals offered, and what the refusals name.
    void offeredForTheLink_data() {
        QTest::addColumn<QString>("line");  // empty: a network link
        QTest::addColumn<int>("answerUs");  // serial: the drive's answer time; -1 not yet measured
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("roundTripUs");  // network: -1 not yet measured
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("limit");  // PaceLimit
        const int line = int(PaceLimit::Line), drive = int(PaceLimit::Drive),
                  adapter = int(PaceLimit::Adapter);
        const QString all = QStringLiteral("10ms 20ms 50ms 100ms 1s 10s");
        QTest::newRow("115200 8N1, not measured") << "115200 8N1" << -1 << 0 << -1 << all << line;
        QTest::newRow("115200 8N1, answers at once") << "115200 8N1" << 20 << 0 << -1 << all << line;
        // Up to half the wire time (3.1 ms) the margin holds the answer time and the scheduling.
        QTest::newRow("115200 8N1, answers in 2 ms") << "115200 8N1" << 2000 << 0 << -1 << all << drive;
        QTest::newRow("115200 8N1, answers in 3 ms")
            << "115200 8N1" << 3000 << 0 << -1 << "20ms 50ms 100ms 1s 10s" << drive;
        QTest::newRow("115200 8N1, answers in 7 ms")
            << "115200 8N1" << 7000 << 0 << -1 << "20ms 50ms 100ms 1s 10s" << drive;
        QTest::newRow("115200 8E2, answers in 15 ms")
            << "115200 8E2" << 15000 << 0 << -1 << "50ms 100ms 1s 10s" << drive;
        // At 50 ms the poll would fit, but its answer would come after the 40 ms answer time-out.
        QTest::newRow("19200 8N1, answers in 25 ms")
            << "19200 8N1" << 25000 << 0 << -1 << "100ms 1s 10s" << drive;
        // Too slow for the line whatever the drive: said as the line's.
        QTest::newRow("9600 8N2, answers in 7 ms")
            << "9600 8N2" << 7000 << 0 << -1 << "100ms 1s 10s" << drive;
        // An FTDI adapter at its default 16 ms holds each answer back; lowered to 1 ms it costs nothing.
        QTest::newRow("115200 8N1, adapter at 16 ms")
            << "115200 8N1" << -1 << 16 << -1 << "50ms 100ms 1s 10s" << adapter;
        QTest::newRow("115200 8N1, adapter at 1 ms") << "115200 8N1" << -1 << 1 << -1 << all << line;
        // The answer measured through the adapter holds its delay: the longer of the two counts.
        QTest::newRow("115200 8N1, adapter at 2 ms, answers in 7 ms")
            << "115200 8N1" << 7000 << 2 << -1 << "20ms 50ms 100ms 1s 10s" << drive;
        QTest::newRow("115200 8N1, adapter at 16 ms, answers in 9 ms")
            << "115200 8N1" << 9000 << 16 << -1 << "50ms 100ms 1s 10s" << adapter;
        // A network link: its round trip, never the serial settings.
        QTest::newRow("network, not measured") << "" << -1 << 0 << -1 << all << int(PaceLimit::Unmeasured);
        QTest::newRow("network, 0.4 ms") << "" << -1 << 0 << 400 << all << int(PaceLimit::Network);
        QTest::newRow("network, 25 ms")
            << "" << -1 << 0 << 25000 << "50ms 100ms 1s 10s" << int(PaceLimit::Network);
    }
    void offeredForTheLink() {
        QFETCH(QString, line);
        QFETCH(int, answerUs);
        QFETCH(int, latencyMs);
        QFETCH(int, roundTripUs);
        QFETCH(QString, offered);
        QFETCH(int, limit);
        LinkPace pace;
        pace.link = line.isEmpty() ? QStringLiteral("tcp://192.0.2.7:502") : QStringLiteral("/dev/ttyUSB0");
        if (!line.isEmpty()) {
            const QStringList parts = line.split(QLatin1Char(' '));
            const QString frame = parts.at(1);
            pace.line = LineFrame{parts.at(0).toInt(), frame.left(1).toInt(), frame.at(1).toLatin1(),
                                  frame.right(1).toInt()};
            QCOMPARE(pace.line->text(), line);
        }
        if (answerUs >= 0) pace.answerTime = microseconds(answerUs);
        if (roundTripUs >= 0) pace.roundTrip = microseconds(roundTripUs);
        pace.adapterLatency = milliseconds(latencyMs);
        pace.adapterDevice = QStringLiteral("ttyUSB0");
        pace.adapterDriver = QStringLiteral("ftdi_sio");

        QStringList items;
        for (const UWORD ms : kScopeIntervals)
            if (intervalAllowed(ms, pace)) items << intervalText(ms);
        QCOMPARE(items.join(QLatin1Char(' ')), offered);
        QCOMPARE(intervalText(fastestIntervalFor(pace)), items.first());
        QCOMPARE(int(pollTimeOf(pace).limit), limit);
        const QString note = fastestIntervalText(pace);
        QVERIFY2(note.contains(line.isEmpty() ? pace.link : line), qPrintable(note));
        // Before its first answer a network link cannot say: Connect measures it.
        if (limit != int(PaceLimit::Unmeasured)) QVERIFY2(note.contains(items.first()), qPrintable(note));
        // The adapter's advice, with the udev rule, wherever its timer is above 1 ms.
        const QString advice = adapterLatencyAdvice(pace);
        QCOMPARE(advice.isEmpty(), line.isEmpty() || latencyMs <= 1);
        if (!advice.isEmpty())
            QVERIFY2(advice.contains(latencyUdevRule(QStringLiteral("ftdi_sio"))), qPrintable(advice));

        // A refused interval names what refuses it and the fastest the link can keep.
        for (const UWORD ms : kScopeIntervals) {
            const QString why = intervalRefusal(ms, pace);
            QCOMPARE(why.isEmpty(), intervalAllowed(ms, pace));
            if (why.isEmpty()) continue;
            QVERIFY2(why.contains(items.first()), qPrintable(why));
            const bool lineAlone = !line.isEmpty() && !intervalAllowed(ms, exchangeTimeOf(*pace.line));
            if (line.isEmpty())
                QVERIFY2(why.contains(pace.link), qPrintable(why));
            else if (lineAlone)  // as the line's own refusal says it, up to the fastest interval
                QCOMPARE(why.section(QLatin1Char(';'), 0, 0),
                         intervalRefusal(ms, *pace.line, exchangeTimeOf(*pace.line))
                             .section(QLatin1Char(';'), 0, 0));
            else if (limit == int(PaceLimit::Drive))
                QVERIFY2(why.contains(QStringLiteral("answers %1 ms").arg(answerUs / 1000.0, 0, 'f', 1)),
                         qPrintable(why));
            else
                QVERIFY2(why.contains(QStringLiteral("%1 ms (its latency timer)").arg(latencyMs)) &&
                             why.contains(advice),
                         qPrintable(why));
        }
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
