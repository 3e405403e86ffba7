// Compare modes against defaults and between tables (the Drive table filled by hand), values equal
// as numbers, rows paired by Pr.No with placeholders for rows only one table has, the drive-type
// requirement, check boxes carried into the tables only from a current result, and the listing of a
// result with its labels, differing cells, counts and hidden read-only differences.
#include <QtTest>

#include "parafixture.h"
#include "params/comparelisting.h"
#include "params/paracompare.h"

using namespace fixture;

namespace {

QStringList column(const CompareResult &r, int c) {
    QStringList out;
    for (const CompareRow &row : r.rows) out << row.cells[size_t(c)];
    return out;
}

// A table of `rows` rows in groups of at most 100.
ParaTable rowsTable(int rows, UBYTE driveType = 0x32) {
    QList<int> funcNum;
    for (int left = rows; left > 0; left -= 100) funcNum << qMin(left, 100) - 1;
    return table(funcNum, driveType);
}

}  // namespace

class TestParaCompare : public QObject {
    Q_OBJECT
  private slots:
    void againstDefaults() {
        ParaTables tables;
        ParaTable t = table({3, 1});
        t.ParaArray[1].PR_DATA = QStringLiteral("1.0");  // the same value as "1.00": not listed
        t.ParaArray[2].PR_DATA = QStringLiteral("1.01");
        t.ParaArray[4].PR_DATA = QStringLiteral("7.00");
        t.ParaArray[4].PR_ATT2 = QStringLiteral("0x8200");  // hidden rows are compared too
        t.ParaArray[4].PR_CHK = kChecked;
        tables.load(TABLE_F1, t);
        const auto r = ParaCompare(tables, CPMD_F1_DEF);
        QVERIFY(r);
        QCOMPARE(column(*r, COL_PRNO), (QStringList{"00-02", "01-00"}));
        QCOMPARE(column(*r, COL_DATA), (QStringList{"1.01", "7.00"}));
        QCOMPARE(column(*r, COL_CHK), (QStringList{"X", "V"}));
        QCOMPARE(column(*r, COL_NOTE), (QStringList{"File1", "File1"}));
        QCOMPARE(r->rows[0].cells[COL_DESP], t.ParaArray[2].PR_DESP);
        QCOMPARE(r->rows[0].cells[COL_ATT], kWritable);
        QVERIFY(r->differs());
    }

    // Every value equal to its default: a result with no rows, still a result (the page shows).
    void nothingDiffers() {
        ParaTables tables;
        tables.load(TABLE_F2, table({5}));
        const auto r = ParaCompare(tables, CPMD_F2_DEF);
        QVERIFY(r);
        QVERIFY(!r->differs());
    }

    void requirements_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("loaded");  // drive type per table, 0: not loaded
        QTest::addColumn<int>("check");
        QTest::newRow("file 1 not loaded") << 0 << QList<int>{0, 0x32, 0x32} << int(CompareCheck::NotLoaded);
        QTest::newRow("drive vs default") << 2 << QList<int>{0, 0, 0x32} << int(CompareCheck::Ok);
        QTest::newRow("files of two types")
            << 3 << QList<int>{0x32, 0x12, 0} << int(CompareCheck::DriveTypeDiffer);
        QTest::newRow("files of one type") << 3 << QList<int>{0x12, 0x12, 0} << int(CompareCheck::Ok);
        QTest::newRow("no drive") << 4 << QList<int>{0x32, 0x32, 0} << int(CompareCheck::NotLoaded);
        QTest::newRow("file 2 vs other drive")
            << 5 << QList<int>{0, 0x32, 0x33} << int(CompareCheck::DriveTypeDiffer);
        QTest::newRow("mode 6") << 6 << QList<int>{0x32, 0x32, 0x32} << int(CompareCheck::BadMode);
    }
    void requirements() {
        QFETCH(int, mode);
        QFETCH(QList<int>, loaded);
        QFETCH(int, check);
        ParaTables tables;
        for (UBYTE i = 0; i < 3; ++i)
            if (loaded[i]) tables.load(i, table({0}, UBYTE(loaded[i])));
        CompareCheck got = CompareCheck::Ok;
        const auto r = ParaCompare(tables, UBYTE(mode), &got);
        QCOMPARE(int(got), check);
        QCOMPARE(r.has_value(), check == int(CompareCheck::Ok));
    }

    // Three lines per pair; rows only the longer table has get a placeholder for the other one,
    // whichever of the two is longer, the first table's line on top.
    void twoTables_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("firstRows");
        QTest::addColumn<int>("secondRows");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("prNos");
        QTest::newRow("file 1 vs drive, drive longer")
            << 4 << 100 << 102
            << QStringList{"File1", "Drive", "", "File1", "Drive", "", "File1", "Drive", ""}
            << QStringList{"00-07", "00-07", "", "-", "01-00", "", "-", "01-01", ""};
        QTest::newRow("file 2 vs drive, file longer")
            << 5 << 101 << 100 << QStringList{"File2", "Drive", "", "File2", "Drive", ""}
            << QStringList{"00-07", "00-07", "", "01-00", "-", ""};
        QTest::newRow("file 1 vs file 2, same length")
            << 3 << 100 << 100 << QStringList{"File1", "File2", ""} << QStringList{"00-07", "00-07", ""};
    }
    void twoTables() {
        QFETCH(int, mode);
        QFETCH(int, firstRows);
        QFETCH(int, secondRows);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, prNos);
        ParaTables tables;
        const auto [a, b] = compareTables(UBYTE(mode));
        tables.load(a, rowsTable(firstRows));
        ParaTable second = rowsTable(secondRows);
        second.ParaArray[7].PR_DATA = QStringLiteral("10.0");  // the first table holds "1.00"
        tables.load(b, second);
        const auto r = ParaCompare(tables, UBYTE(mode));
        QVERIFY(r);
        QCOMPARE(column(*r, COL_NOTE), notes);
        QCOMPARE(column(*r, COL_PRNO), prNos);
        for (size_t i = 0; i < r->rows.size(); ++i) {
            const CompareRow &row = r->rows[i];
            const int gridRow = int(i) + 1;
            QCOMPARE(row.kind == CompareRow::Kind::Separator, gridRow % 3 == 0);
            QCOMPARE(row.cells[COL_CHK], kUnchecked);
            if (row.kind == CompareRow::Kind::Separator)
                for (int c = 1; c < kCompareColumns; ++c) QVERIFY(row.cells[size_t(c)].isEmpty());
            if (row.kind == CompareRow::Kind::Placeholder)
                for (int c = 1; c < COL_NOTE; ++c) QCOMPARE(row.cells[size_t(c)], QStringLiteral("-"));
        }
    }

    // Rows are paired by Pr.No: a row only one table has is shown against a placeholder where it
    // stands in parameter order, and the rows after it still meet their own numbers.
    void pairedByPrNo_data() {
        QTest::addColumn<QList<int>>("firstGroups");  // FuncNum per group
        QTest::addColumn<QList<int>>("secondGroups");
        QTest::addColumn<QStringList>("secondData");  // "gg-ff=value" set in the second table
        QTest::addColumn<QStringList>("prNos");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("File2 adds 00-02 and changes 01-00")
            << QList<int>{1, 0} << QList<int>{2, 0} << QStringList{"01-00=9.00"}
            << QStringList{"-", "00-02", "", "01-00", "01-00", ""}
            << QStringList{"File1", "File2", "", "File1", "File2", ""};
        QTest::newRow("File2 lacks 00-01, the same 01-00")
            << QList<int>{1, 0} << QList<int>{0, 0} << QStringList{} << QStringList{"00-01", "-", ""}
            << QStringList{"File1", "File2", ""};
        QTest::newRow("File2 lacks group 1 and changes 00-00")
            << QList<int>{0, 0} << QList<int>{0} << QStringList{"00-00=3.00"}
            << QStringList{"00-00", "00-00", "", "01-00", "-", ""}
            << QStringList{"File1", "File2", "", "File1", "File2", ""};
        QTest::newRow("1.00 and 1 are one value")
            << QList<int>{0} << QList<int>{0} << QStringList{"00-00=1"} << QStringList{} << QStringList{};
    }
    void pairedByPrNo() {
        QFETCH(QList<int>, firstGroups);
        QFETCH(QList<int>, secondGroups);
        QFETCH(QStringList, secondData);
        QFETCH(QStringList, prNos);
        QFETCH(QStringList, notes);
        ParaTables tables;
        tables.load(TABLE_F1, table(firstGroups));
        ParaTable second = table(secondGroups);
        for (const QString &set : secondData) {
            const auto no = parsePrNo(set.section(u'=', 0, 0));
            second.ParaArray[size_t(second.rowOf(no->first, no->second))].PR_DATA = set.section(u'=', 1);
        }
        tables.load(TABLE_F2, second);
        const auto r = ParaCompare(tables, CPMD_F1_F2);
        QVERIFY(r);
        QCOMPARE(column(*r, COL_PRNO), prNos);
        QCOMPARE(column(*r, COL_NOTE), notes);
        // Each data line shows its own table's row.
        for (const CompareRow &row : r->rows)
            if (row.kind == CompareRow::Kind::Data)
                QCOMPARE(row.cells[COL_DATA], tables.table(row.table)->ParaArray[size_t(row.row)].PR_DATA);
    }

    void togglesCarried_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("gridRow");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("shown");  // empty: nothing carried
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("row");
        QTest::newRow("defaults, tick") << 0 << 1 << true << "V" << 0 << 2;
        QTest::newRow("defaults, read-only springs back") << 0 << 2 << true << "X" << 0 << 3;
        QTest::newRow("defaults, untick") << 0 << 3 << false << "X" << 0 << 5;
        QTest::newRow("two tables, first") << 4 << 1 << true << "V" << 0 << 2;
        QTest::newRow("two tables, second") << 4 << 2 << true << "V" << 2 << 2;
        QTest::newRow("separator") << 4 << 3 << true << "" << 0 << 0;
        QTest::newRow("placeholder") << 4 << 10 << true << "" << 0 << 0;
        QTest::newRow("beyond the result") << 4 << 13 << true << "" << 0 << 0;
        QTest::newRow("title row") << 0 << 0 << true << "" << 0 << 0;
    }
    void togglesCarried() {
        QFETCH(int, mode);
        QFETCH(int, gridRow);
        QFETCH(bool, checked);
        QFETCH(QString, shown);
        QFETCH(int, table);
        QFETCH(int, row);
        ParaTables tables;
        ParaTable f1 = fixture::table({5});
        for (int i : {2, 3, 5}) f1.ParaArray[size_t(i)].PR_DATA = QStringLiteral("9.00");
        f1.ParaArray[3].PR_ATT = kReadOnly;
        f1.ParaArray[5].PR_CHK = kChecked;
        tables.load(TABLE_F1, f1);
        tables.load(TABLE_DR, fixture::table({6}));  // one row longer: a placeholder for File1
        auto r = ParaCompare(tables, UBYTE(mode));
        QVERIFY(r);
        QCOMPARE(int(r->rows.size()), mode == 0 ? 3 : 12);
        const ParaTables before = tables;
        const auto got = carryCompareToggle(*r, gridRow, checked, tables);
        QCOMPARE(got.value_or(QString()), shown);
        if (shown.isEmpty()) {
            for (UBYTE t = 0; t < 3; ++t) QCOMPARE(tables.table(t)->ParaArray, before.table(t)->ParaArray);
            return;
        }
        QCOMPARE(tables.table(UBYTE(table))->ParaArray[size_t(row)].PR_CHK, shown);
        QCOMPARE(r->rows[size_t(gridRow - 1)].cells[COL_CHK], shown);
    }

    // Closing or reloading a compared table makes the result stale: it no longer ticks rows.
    void staleResultCarriesNothing_data() {
        QTest::addColumn<bool>("reload");
        QTest::newRow("closed") << false;
        QTest::newRow("reloaded") << true;
    }
    void staleResultCarriesNothing() {
        QFETCH(bool, reload);
        ParaTables tables;
        ParaTable t = table({2});
        t.ParaArray[1].PR_DATA = QStringLiteral("3.00");
        tables.load(TABLE_F1, t);
        tables.load(TABLE_F2, table({2}));
        auto r = ParaCompare(tables, CPMD_F1_F2);
        QVERIFY(r && r->isCurrent(tables));
        tables.close(TABLE_F2);  // a table the result uses
        if (reload) tables.load(TABLE_F2, table({2}));
        QVERIFY(!r->isCurrent(tables));
        QVERIFY(!carryCompareToggle(*r, 2, true, tables));
        QCOMPARE(tables.F2().ParaArray[1].PR_CHK, kUnchecked);
        // A table outside the mode does not matter.
        auto own = ParaCompare(tables, CPMD_F1_DEF);
        QVERIFY(own);
        tables.load(TABLE_DR, table({0}));
        QVERIFY(own->isCurrent(tables));
        QCOMPARE(carryCompareToggle(*own, 1, true, tables).value_or(QString()), kChecked);
    }
    // File1 (100 rows) against the drive (102 rows): a writable pair, a read-only pair, a pair
    // read-only in only one table, and the drive's two extra rows against placeholders, one of
    // them read-only. Hiding read-only rows hides whole differences, never half a pair.
    void listingCountsAndHides_data() {
        QTest::addColumn<bool>("hide");
        QTest::addColumn<int>("shownLines");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("lastPrNo");
        QTest::newRow("all shown") << false << 15 << 0
                                   << QStringList{"File1", "Drive", "", "File1", "Drive", "", "File1", "Drive",
                                                  "", "File1", "Drive", "", "File1", "Drive", ""}
                                   << QStringLiteral("01-01");
        QTest::newRow("read-only hidden") << true << 9 << 2
                                          << QStringList{"File1", "Drive", "", "File1", "Drive", "",
                                                         "File1", "Drive", ""}
                                          << QStringLiteral("01-00");
    }
    void listingCountsAndHides() {
        QFETCH(bool, hide);
        QFETCH(int, shownLines);
        QFETCH(int, hidden);
        QFETCH(QStringList, labels);
        QFETCH(QString, lastPrNo);
        ParaTables tables;
        tables.load(TABLE_F1, rowsTable(100));
        ParaTable drive = rowsTable(102);
        drive.ParaArray[2].PR_DATA = QStringLiteral("3.00");  // writable in both
        drive.ParaArray[2].PR_UNIT = QStringLiteral("rpm");
        drive.ParaArray[5].PR_DATA = QStringLiteral("4.00");  // read-only in both
        drive.ParaArray[5].PR_ATT = kReadOnly;
        tables.table(TABLE_F1)->ParaArray[5].PR_ATT = kReadOnly;
        drive.ParaArray[6].PR_DATA = QStringLiteral("5.00");  // read-only in the drive only
        drive.ParaArray[6].PR_ATT = kReadOnly;
        drive.ParaArray[101].PR_ATT = kReadOnly;  // 01-01, only the drive has it
        tables.load(TABLE_DR, drive);
        const auto r = ParaCompare(tables, CPMD_F1_DR);
        QVERIFY(r);
        const CompareListing l(*r, hide);
        QCOMPARE(l.differences(), 5);
        QCOMPARE(l.hiddenDifferences(), hidden);
        QCOMPARE(l.shownDifferences(), 5 - hidden);
        QCOMPARE(l.rowCount(), shownLines);
        QStringList shownLabels;
        for (int line = 0; line < l.rowCount(); ++line) shownLabels << l.label(*r, line);
        QCOMPARE(shownLabels, labels);
        // The writable pair: Data differs, and so does the unit only the drive's row has.
        QVERIFY(l.cellDiffers(*r, 0, COL_DATA) && l.cellDiffers(*r, 1, COL_DATA));
        QVERIFY(l.cellDiffers(*r, 1, COL_UNIT));
        QVERIFY(!l.cellDiffers(*r, 0, COL_DESP) && !l.cellDiffers(*r, 0, COL_DEF));
        QVERIFY(!l.cellDiffers(*r, 2, COL_DATA));
        // Separators and placeholders carry no box; the last pair shown is one the drive alone has.
        QVERIFY(l.tickable(*r, 0) && !l.tickable(*r, 2));
        const int last = l.rowCount() - 3;
        QCOMPARE(r->rows[size_t(l.resultRow(last))].kind, CompareRow::Kind::Placeholder);
        QVERIFY(!l.tickable(*r, last) && l.tickable(*r, last + 1));
        QCOMPARE(r->rows[size_t(l.resultRow(last + 1))].cells[COL_PRNO], lastPrNo);
    }

    // Against defaults each row is one difference, its Data and Default cells the differing ones;
    // the read-only box is on by default only in the modes against the drive.
    void listingAgainstDefaults() {
        ParaTables tables;
        ParaTable t = rowsTable(10);
        t.ParaArray[1].PR_DATA = QStringLiteral("2.00");
        t.ParaArray[3].PR_DATA = QStringLiteral("2.00");
        t.ParaArray[3].PR_ATT = kReadOnly;
        tables.load(TABLE_DR, t);
        const auto r = ParaCompare(tables, CPMD_DR_DEF);
        QVERIFY(r);
        const CompareListing l(*r, true);
        QCOMPARE(l.differences(), 2);
        QCOMPARE(l.hiddenDifferences(), 1);
        QCOMPARE(l.rowCount(), 1);
        QCOMPARE(l.label(*r, 0), QStringLiteral("Drive"));
        QVERIFY(l.cellDiffers(*r, 0, COL_DATA) && l.cellDiffers(*r, 0, COL_DEF));
        QVERIFY(!l.cellDiffers(*r, 0, COL_MIN));
        for (UBYTE mode = 0; mode < kCompareModes; ++mode)
            QCOMPARE(hidesReadOnlyByDefault(mode), mode == CPMD_DR_DEF || mode == CPMD_F1_DR || mode == CPMD_F2_DR);
    }
};

QTEST_APPLESS_MAIN(TestParaCompare)
#include "tst_paracompare.moc"
