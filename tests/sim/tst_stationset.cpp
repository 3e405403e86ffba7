// The simulated drive's station list as its command line gives it.
#include <QTest>

#include "sim/stationset.h"

// Checks, one table row at a time, that a station list in text becomes a sorted vector without
// repeats, or is refused with an error that quotes the text and shows a valid example. The vector
// travels through the test data as a QVariant, which is why its type is declared to the meta-type
// system first.
Q_DECLARE_METATYPE(std::vector<int>)

class TestStationSet : public QObject {
    Q_OBJECT
  private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::vector<int>>("stations");
        QTest::newRow("one") << "1" << true << std::vector<int>{1};
        QTest::newRow("list and range") << "1,5-7,255" << true << std::vector<int>{1, 5, 6, 7, 255};
        // 9, then 2 and 3 from the range, then a second 3: sorted and with the repeat dropped, 2,
        // 3, 9.
        QTest::newRow("unsorted, repeated, spaced") << " 9, 2-3 ,3" << true << std::vector<int>{2, 3, 9};
        QTest::newRow("range of one") << "4-4" << true << std::vector<int>{4};
        QTest::newRow("empty") << "" << false << std::vector<int>{};
        QTest::newRow("empty item") << "1,,2" << false << std::vector<int>{};
        QTest::newRow("broadcast") << "0" << false << std::vector<int>{};
        QTest::newRow("above 255") << "256" << false << std::vector<int>{};
        QTest::newRow("backwards") << "7-5" << false << std::vector<int>{};
        QTest::newRow("open range") << "5-" << false << std::vector<int>{};
        QTest::newRow("two dashes") << "1-2-3" << false << std::vector<int>{};
        QTest::newRow("word") << "all" << false << std::vector<int>{};
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(std::vector<int>, stations);
        QString error;
        const std::optional<std::vector<int>> got = sim::parseStationList(text, &error);
        QCOMPARE(bool(got), ok);
        // A refused list gives no vector, so got is read only when ok.
        if (ok)
            QCOMPARE(*got, stations);
        else
            QVERIFY2(error.contains(text) && error.contains(QStringLiteral("1,5-7,255")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestStationSet)
#include "tst_stationset.moc"
