// The simulator's parameter set: the committed data file and the TSV reader's checks.
#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include "sim/paramset.h"

using sim::Param;
using sim::ParamSet;

class TestSimParams : public QObject {
    Q_OBJECT

  private slots:
    void builtInIsTheCommittedFile() {
        QFile resource(QString::fromLatin1(ParamSet::kBuiltInPath));
        QFile source(QStringLiteral(VELMORA_SOURCE_DIR "/sim/data/drive_params.tsv"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(resource.readAll(), source.readAll());
    }

    void groupsAndCounts() {
        QString error;
        const auto set = ParamSet::builtIn(&error);
        QVERIFY2(set, qPrintable(error));
        QCOMPARE(set->groupCount(), 16);
        QVERIFY(set->size() >= 500 && set->size() <= 700);
        int total = 0;
        for (int g = 0; g < set->groupCount(); ++g) {
            QVERIFY2(set->highestIndex(g) >= 9, qPrintable(QString::number(g)));
            total += set->highestIndex(g) + 1;
            for (int f = 0; f <= set->highestIndex(g); ++f) {
                const Param *p = set->find(quint16(g * 256 + f));
                QVERIFY(p);
                QCOMPARE(p->group, g);
                QCOMPARE(p->index, f);
            }
            QVERIFY(!set->find(quint16(g * 256 + set->highestIndex(g) + 1)));
        }
        QCOMPARE(total, set->size());
    }

    void textsFitTheirRegisters() {
        const auto set = ParamSet::builtIn();
        QVERIFY(set);
        int chinese = 0;
        for (const Param &p : set->params()) {
            const QByteArray gbk = QStringEncoder("GBK").encode(p.description);
            QVERIFY2(gbk.size() <= 22 && !gbk.isEmpty(), qPrintable(p.description));
            QCOMPARE(p.descriptionBytes, gbk);
            QVERIFY2(p.unitBytes.size() <= 8, qPrintable(p.unit));
            if (gbk.size() != p.description.size()) ++chinese;
        }
        QVERIFY(chinese >= 20);
    }

    void attributesInUse() {
        const auto set = ParamSet::builtIn();
        QVERIFY(set);
        int readOnly = 0, hidden = 0, isSigned = 0;
        QList<int> decimals(4, 0);
        for (const Param &p : set->params()) {
            readOnly += p.isReadOnly();
            hidden += (p.attr & 0x8000) != 0;
            isSigned += p.isSigned();
            ++decimals[(p.attr >> 8) & 3];
            QVERIFY(p.accepts(p.value));
            QVERIFY(p.accepts(p.defaultValue));
        }
        QVERIFY(readOnly >= 40);
        QVERIFY(hidden >= 10);
        QVERIFY(isSigned >= 10);
        for (int d = 0; d < 4; ++d) QVERIFY2(decimals[d] > 0, qPrintable(QString::number(d)));
        // Every fault record is read-only.
        for (int f = 0; f <= set->highestIndex(12); ++f) {
            const Param *p = set->find(quint16(0x0C00 + f));
            if (p->key.startsWith(QLatin1String("fault_")) && p->key != QLatin1String("fault_clear"))
                QVERIFY(p->isReadOnly());
        }
    }

    void fixedRows() {
        const auto set = ParamSet::builtIn();
        QVERIFY(set);
        QCOMPARE(set->find(0x0001)->key, QStringLiteral("rated_current"));
        QCOMPARE(set->find(0x0007)->key, QStringLiteral("version"));
        QCOMPARE(set->find(0x0007)->value, quint16(125));
        const Param *sw = set->find(0x0D00);
        QCOMPARE(sw->key, QStringLiteral("map_switch"));
        QCOMPARE(sw->min, quint16(0));
        QCOMPARE(sw->max, quint16(1));
        // The map group ends with the nine map registers, preset to monitor variables 0..8.
        QCOMPARE(set->mapAddress(0), quint16(0x0D00 + set->highestIndex(13) - 8));
        for (int k = 0; k < 9; ++k) {
            const Param *p = set->find(set->mapAddress(k));
            QVERIFY(set->isMapRegister(p->address()));
            QCOMPARE(p->min, quint16(0x2410));
            QCOMPARE(p->max, quint16(0x244F));
            QCOMPARE(p->defaultValue, quint16(0x2410 + k));
            QVERIFY(p->isReadOnly());
        }
        QVERIFY(!set->isMapRegister(quint16(set->mapAddress(0) - 1)));
    }

    void malformed_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray ok = "0\t0\t\t0\t0\t0\t10\t0x0000\t\tFirst\n";
        QTest::newRow("too few fields") << QByteArray("0\t0\t\t0\t0\t0\t10\t0x0000\tFirst\n") << "line 2";
        QTest::newRow("not a number") << QByteArray("0\t0\t\tx\t0\t0\t10\t0x0000\t\tFirst\n") << "value";
        QTest::newRow("value above max")
            << QByteArray("0\t0\t\t11\t0\t0\t10\t0x0000\t\tFirst\n") << "min..max";
        QTest::newRow("negative, unsigned")
            << QByteArray("0\t0\t\t-1\t0\t-5\t10\t0x0000\t\tFirst\n") << "unsigned";
        QTest::newRow("gap in indexes") << ok + "0\t2\t\t0\t0\t0\t10\t0x0000\t\tThird\n"
                                        << "out of order";
        QTest::newRow("group skipped") << ok + "2\t0\t\t0\t0\t0\t10\t0x0000\t\tOther\n"
                                       << "out of order";
        QTest::newRow("description too long")
            << QByteArray("0\t0\t\t0\t0\t0\t10\t0x0000\t\t最大输出频率最大输出频率\n") << "22 bytes";
        QTest::newRow("unit too long")
            << QByteArray("0\t0\t\t0\t0\t0\t10\t0x0000\tnanometre\tFirst\n") << "unit";
        QTest::newRow("duplicate key")
            << QByteArray("0\t0\tk\t0\t0\t0\t10\t0x0000\t\tFirst\n0\t1\tk\t0\t0\t0\t10\t0x0000\t\tSecond\n")
            << "duplicate key";
        QTest::newRow("no map group") << ok << "group 13";
    }
    void malformed() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const QByteArray header = "group\tindex\tkey\tvalue\tdefault\tmin\tmax\tattr\tunit\tdescription\n";
        QString error;
        QVERIFY(!ParamSet::fromTsv(header + body, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void wrongHeader() {
        QString error;
        QVERIFY(!ParamSet::fromTsv("group\tindex\tvalue\n", &error));
        QVERIFY(error.contains(QLatin1String("header")));
    }

    void signedRangeComparesSigned() {
        Param p;
        p.attr = 0x0080;
        p.min = quint16(-100);
        p.max = 100;
        QVERIFY(p.accepts(quint16(-100)));
        QVERIFY(p.accepts(0));
        QVERIFY(!p.accepts(quint16(-101)));
        QVERIFY(!p.accepts(101));
        p.attr = 0;
        p.min = 0;
        p.max = 60000;
        QVERIFY(p.accepts(60000));
        QVERIFY(!p.accepts(60001));
    }
};

QTEST_GUILESS_MAIN(TestSimParams)
#include "tst_simparams.moc"
