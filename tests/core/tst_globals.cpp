// Constant tables and the two helpers of the shared declarations.
#include <QtTest>

#include "core/globals.h"

// Checks the shared tables and helper functions against literal values, so an edit that shifts an
// entry or changes a text fails here. Qt Test runs intToBinStr once for each row its _data
// function adds. The other slots read the tables directly, and no state passes between the slots.
class TestGlobals : public QObject {
    Q_OBJECT
  private slots:
    void intToBinStr_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("text");
        // Each group of four bits is followed by a space, the last one included, so 16 bits give
        // 20 characters.
        QTest::newRow("0x1234") << 0x1234 << QStringLiteral("0001 0010 0011 0100 ");
        QTest::newRow("0xFFFF") << 0xFFFF << QStringLiteral("1111 1111 1111 1111 ");
        QTest::newRow("0") << 0 << QStringLiteral("0000 0000 0000 0000 ");
        QTest::newRow("0x8001") << 0x8001 << QStringLiteral("1000 0000 0000 0001 ");
    }
    void intToBinStr() {
        QFETCH(int, word);
        QFETCH(QString, text);
        QCOMPARE(IntToBinStr(UWORD(word)), text);
    }

    void i2b() {
        QVERIFY(I2B(0x80));
        QVERIFY(!I2B(0));
        // Negative values count as true, so the conversion must compare with zero and not test for
        // greater than zero.
        QVERIFY(I2B(-1));
    }

    void monitorTable() {
        // These indexes must stay blank, and the remaining ones need at least 22 characters.
        const QSet<int> empty{9, 10, 11, 12, 13, 34, 38};
        for (int i = 0; i < 64; ++i) {
            if (empty.contains(i))
                QVERIFY2(CSTSTR1[i].isEmpty(), qPrintable(QString::number(i)));
            else
                QVERIFY2(CSTSTR1[i].size() >= 22, qPrintable(QString::number(i)));
        }
        QCOMPARE(CSTSTR1[0], QStringLiteral("Speed Reference       Hz"));
        QCOMPARE(CSTSTR1[3], QStringLiteral("Speed Unit            "));
        QCOMPARE(CSTSTR1[63], QStringLiteral("ABS(T1-T2) NTC        oC"));
        QCOMPARE(STAATTR[0], UWORD(0x1608));
        QCOMPARE(STAATTR[16], UWORD(0x0288));
        QCOMPARE(STAATTR[9], UWORD(0x8008));
        QCOMPARE(STAATTR[63], UWORD(0x0108));
    }

    void groupNames() {
        // Names are padded with spaces to 20 characters.
        for (const QString &g : GPDESP) QCOMPARE(g.size(), 20);
        QCOMPARE(GPDESP[13], QStringLiteral("13 - RAM Map        "));
    }

    void errorTexts() {
        QCOMPARE(BINSTR[5], QStringLiteral("0101"));
        QCOMPARE(SETERRDESP[SET_ERR_TB_SCOPE_1],
                 QStringLiteral("[TabSheet Scope Set Error]:Directory Specified Dose Not Exists."));
        QVERIFY(CMDCHKERRDESP[1].isEmpty());
        QCOMPARE(CMDCHKERRDESP[6], QStringLiteral("Delay Time Out Of Range (20ms < Delay < 12hour)"));
        QCOMPARE(commaListItems(STRLIST_CBB_PARITY), QStringList({"NONE", "ODD", "EVEN"}));
    }
};

QTEST_APPLESS_MAIN(TestGlobals)
#include "tst_globals.moc"
