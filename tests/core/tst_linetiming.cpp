// The line's timing every owner paces itself by: the silence after a frame and a master's pause.
#include <QtTest>

#include "link/linetiming.h"

class TstLineTiming : public QObject {
    Q_OBJECT
  private slots:
    void requestPause_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<char>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<qint64>("pauseUs");
        // 3.5 characters, rounded up; never below 1.75 ms, also where 3.5 characters are shorter.
        QTest::newRow("9600 8N1") << 9600 << 8 << 'N' << 1 << qint64(3646);
        QTest::newRow("4800 8E2") << 4800 << 8 << 'E' << 2 << qint64(8750);
        QTest::newRow("19200 7N1") << 19200 << 7 << 'N' << 1 << qint64(1750);
        QTest::newRow("115200 8N1") << 115200 << 8 << 'N' << 1 << qint64(1750);
    }
    void requestPause() {
        QFETCH(int, baud);
        QFETCH(int, dataBits);
        QFETCH(char, parity);
        QFETCH(int, stopBits);
        QFETCH(qint64, pauseUs);
        QCOMPARE(::requestPause(LineFrame{baud, dataBits, parity, stopBits}).count(), pauseUs);
    }

    // Above 19200 baud the silence is fixed; at and below it, 3.5 characters.
    void frameSilence() {
        QCOMPARE(frameSilenceMicros(LineFrame{38400, 8, 'N', 1}), 1750.0);
        QCOMPARE(qRound(frameSilenceMicros(LineFrame{19200, 7, 'N', 1})), 1641);
    }
};

QTEST_APPLESS_MAIN(TstLineTiming)
#include "tst_linetiming.moc"
