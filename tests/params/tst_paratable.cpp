// Known answers of the table arithmetic: NumbToStr, GetParaIdx, the header-row
// invariant with hidden rows, Pr.No parsing and the identification labels.
#include <QtTest>

#include "params/driveident.h"
#include "params/paratable.h"

namespace {

// Checks the parameter table's functions against fixed answers, without a window or a file. Most
// tests come in pairs: a `_data` slot fills a table of inputs and expected results, and Qt Test
// runs the slot of the same name once for each of its rows. Refusals are written as -1 in the
// expected column, because an absent result has no value to compare. This helper builds the small
// records from which the header-row test assembles its table, setting only the number and the
// attribute text.
ParaRecord row(int g, int f, const QString &att2 = QStringLiteral("0x0000")) {
    ParaRecord r;
    r.PR_NO = formatPrNo(g, f);
    r.PR_ATT2 = att2;
    return r;
}

}  // namespace

// Qt Test finds the tests as private slots through the meta-object, so a new test must be declared
// in that section to run.
class TestParaTable : public QObject {
    Q_OBJECT
  private slots:
    // The attribute word picks the format: bit 7 signed, bits 8-9 decimals, the rest ignored. The
    // number-to-text examples themselves are known answers of link/fixedpoint.
    void numbToStr_data() {
        // Values streamed into a row must follow the order and types of these columns, and QFETCH
        // later looks them up by the same names.
        QTest::addColumn<int>("numb");
        QTest::addColumn<int>("att");
        QTest::addColumn<QString>("text");
        QTest::newRow("2 decimals") << 1234 << 0x0200 << "12.34";
        // 65535 read as signed is -1, and one decimal makes it -0.1: the sign must survive
        // although the integer part is 0.
        QTest::newRow("signed -1 one decimal") << 65535 << 0x0180 << "-0.1";
        QTest::newRow("unsigned 65535 one decimal") << 65535 << 0x0100 << "6553.5";
        QTest::newRow("signed minimum") << 32768 << 0x0080 << "-32768";
        QTest::newRow("65535 unsigned") << 65535 << 0x0000 << "65535";
        // 0x820A also sets bits 15, 3 and 1; only the 2 in bits 8-9 matters here, and bit 7 is
        // clear.
        QTest::newRow("other bits ignored") << 1234 << 0x820A << "12.34";
        QTest::newRow("signed minimum 3 decimals") << 32768 << 0x0380 << "-32.768";
    }
    void numbToStr() {
        QFETCH(int, numb);
        QFETCH(int, att);
        QFETCH(QString, text);
        QCOMPARE(NumbToStr(UWORD(numb), UWORD(att)), text);
    }

    void getParaIdx_data() {
        QTest::addColumn<QList<int>>("funcNum");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("f");
        QTest::addColumn<int>("idx");
        // Each entry is the last function number of its group, so a group takes entry + 1 rows: (9
        // + 1) + (4 + 1) + 3 = 18.
        QTest::newRow("example") << QList<int>{9, 4, 30} << 2 << 3 << 18;
        QTest::newRow("origin") << QList<int>{9, 4, 30} << 0 << 0 << 0;
        QTest::newRow("group 0 ignores the array") << QList<int>{255, 255} << 0 << 7 << 7;
        QTest::newRow("one-parameter group") << QList<int>{0, 0, 5} << 2 << 0 << 2;
        // Group 200 must not read past the array: 21 groups of 1 + 1 rows give 42.
        QTest::newRow("group index beyond storage reads 21 entries") << QList<int>(21, 1) << 200 << 0 << 42;
    }
    void getParaIdx() {
        QFETCH(QList<int>, funcNum);
        QFETCH(int, g);
        QFETCH(int, f);
        QFETCH(int, idx);
        // Zero-filled, so groups the row doesn't list count as one parameter each. The copy below
        // is unchecked, so a list must not be longer than kMaxGroups.
        std::array<UBYTE, kMaxGroups> fn{};
        for (int i = 0; i < funcNum.size(); ++i) fn[size_t(i)] = UBYTE(funcNum[i]);
        QCOMPARE(int(GetParaIdx(UBYTE(g), UBYTE(f), fn)), idx);
    }

    // Invariant 4: header rows follow the shown rows; a fully hidden group takes only its header.
    void headerRows_data() {
        QTest::addColumn<QStringList>("att2");  // group 0 has 2 rows, group 1 has 1, group 2 has 1
        QTest::addColumn<QList<int>>("headers");
        QTest::addColumn<int>("shown");
        // Row 0 is the title. Header 1 is followed by rows 2-3, header 4 by row 5 and header 6 by
        // row 7, which makes 8 rows.
        QTest::newRow("none hidden") << QStringList{"0x0000", "0x0208", "0", "0"} << QList<int>{1, 4, 6} << 8;
        QTest::newRow("group 0 all hidden")
            << QStringList{"0x8000", "0x8008", "0", "0"} << QList<int>{1, 2, 4} << 6;
        // 32768 is 0x8000, the hidden bit written in decimal. Group 0 keeps one shown row, so the
        // later headers move up by one.
        QTest::newRow("hidden decimal attribute")
            << QStringList{"0", "32768", "0", "0"} << QList<int>{1, 3, 5} << 7;
    }
    void headerRows() {
        QFETCH(QStringList, att2);
        QFETCH(QList<int>, headers);
        QFETCH(int, shown);
        ParaTable t;
        t.GpsNum = 3;
        // Last function numbers, not counts: 2 + 1 + 1 rows, which must agree with the four
        // records below for expectedRows to match.
        t.FuncNum = {1, 0, 0};
        t.ParaArray = {row(0, 0, att2[0]), row(0, 1, att2[1]), row(1, 0, att2[2]), row(2, 0, att2[3])};
        t.computeHeaderRows();
        for (int g = 0; g < 3; ++g) QCOMPARE(int(t.GpDespRowIdx[size_t(g)]), headers[g]);
        QCOMPARE(t.shownRowCount(), shown);
        QCOMPARE(t.expectedRows(), t.rowCount());
        // rowOf gives the position in ParaArray, so hidden rows still count: 2 + 1 + 0 = 3 in
        // every data row. A function or group past the end gives -1.
        QCOMPARE(t.rowOf(2, 0), 3);
        QCOMPARE(t.rowOf(1, 1), -1);
        QCOMPARE(t.rowOf(3, 0), -1);
    }

    // An empty table has no rows and every loop over it runs zero times.
    void emptyTable() {
        ParaTable t;
        QCOMPARE(t.rowCount(), 0);
        QCOMPARE(t.expectedRows(), 0);
        t.computeHeaderRows();
        // The title row remains even without groups.
        QCOMPARE(t.shownRowCount(), 1);
        QCOMPARE(t.rowOf(0, 0), -1);
    }

    void generations() {
        ParaTables tables;
        QVERIFY(!tables.loaded(TABLE_F1));
        const quint64 before = tables.F1().generation;
        // A table without rows still counts as loaded; loading and closing each change the
        // generation, so a number kept from before can reveal that the contents were replaced.
        tables.load(TABLE_F1, ParaTable{});
        QVERIFY(tables.loaded(TABLE_F1));
        const quint64 loaded = tables.F1().generation;
        QVERIFY(loaded != before);
        tables.close(TABLE_F1);
        QVERIFY(!tables.loaded(TABLE_F1));
        QVERIFY(tables.F1().generation != loaded);
        tables.load(TABLE_F2, ParaTable{});
        // The two tables don't share a number either, so a generation also tells them apart.
        QVERIFY(tables.F2().generation != tables.F1().generation);
        QVERIFY(tables.table(3) == nullptr);
        tables.close(3);  // no table: nothing happens
    }

    void prNo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("f");  // -1: refused
        QTest::newRow("usual") << "03-12" << 3 << 12;
        QTest::newRow("three digits") << "00-120" << 0 << 120;
        QTest::newRow("single digits") << "3-2" << 3 << 2;
        QTest::newRow("no dash") << "0312" << 0 << -1;
        QTest::newRow("letters") << "0a-12" << 0 << -1;
        QTest::newRow("placeholder") << "-" << 0 << -1;
        QTest::newRow("two dashes") << "01-02-03" << 0 << -1;
        // QString::toInt would accept "+2", so successful conversion alone is not enough to accept
        // a number.
        QTest::newRow("sign") << "01-+2" << 0 << -1;
    }
    void prNo() {
        QFETCH(QString, text);
        QFETCH(int, g);
        QFETCH(int, f);
        const auto p = parsePrNo(text);
        QCOMPARE(p.has_value(), f >= 0);
        // The pair is compared only when there is one; for refused texts the group column is just
        // a filler.
        if (p) QCOMPARE(*p, std::make_pair(g, f));
    }

    void attribute_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");  // -1: not a word
        QTest::newRow("hex") << "0x0208" << 0x0208;
        QTest::newRow("decimal") << "32768" << 0x8000;
        // One more than the 16-bit maximum 0xFFFF.
        QTest::newRow("hex too big") << "0x10000" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("upper-case prefix is not hex") << "0X12" << -1;
    }
    void attribute() {
        QFETCH(QString, text);
        QFETCH(int, word);
        const auto w = attributeWord(text);
        // A valid word is 0 to 65535, so -1 can't be mistaken for one.
        QCOMPARE(w ? int(*w) : -1, word);
    }

    void identification_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("typeLabel");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("modelText");
        QTest::addColumn<QString>("hp");
        // The type byte splits into two digits: 1 picks the family, 2 the series letter B. The
        // model number alone decides the digits and the rating.
        QTest::newRow("family 1 series B") << 0x12 << 11 << "VHV(High-Performance Vector)"
                                           << "B"
                                           << "VHV-B-40037"
                                           << "3.7kW(5hp)";
        // The parts fall back separately: model 0 has a known rating although its model digits
        // show question marks.
        QTest::newRow("model 0") << 0x31 << 0 << "VEL(Lift)"
                                 << "A"
                                 << "VEL-A-2????"
                                 << "0.2kW(0.25hp)";
        QTest::newRow("type 0") << 0x00 << 15 << "?"
                                << "?"
                                << "?-?-40075"
                                << "7.5kW(10hp)";
        QTest::newRow("family 5") << 0x57 << 255 << "?"
                                  << "?"
                                  << "?-?-4????"
                                  << "?kW(?hp)";
    }
    void identification() {
        QFETCH(int, type);
        QFETCH(int, model);
        QFETCH(QString, typeLabel);
        QFETCH(QString, serial);
        QFETCH(QString, modelText);
        QFETCH(QString, hp);
        QCOMPARE(driveTypeLabel(UBYTE(type), 1), typeLabel);
        QCOMPARE(driveSerialLabel(UBYTE(type)), serial);
        QCOMPARE(driveModelText(UBYTE(type), UBYTE(model)), modelText);
        QCOMPARE(driveHpText(UBYTE(model)), hp);
    }

    void groupNames() {
        QCOMPARE(groupName(0), QStringLiteral("0 - System Parameter"));
        // Group 0 has a name of its own, whereas 16 and 20 repeat their number as "Group n".
        QCOMPARE(groupName(16), QStringLiteral("16 - Group 16"));
        QCOMPARE(groupName(20), QStringLiteral("20 - Group 20"));
    }
};

// No application object is created, so tests added here can't rely on widgets or an event loop.
QTEST_APPLESS_MAIN(TestParaTable)
#include "tst_paratable.moc"
