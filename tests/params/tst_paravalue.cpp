// Values of parameter rows as the drive holds them: the check a write makes of every ticked row
// before anything is sent (its decimals, its own Min ... Max, its register's sign), and the numeric
// equality that compare and the grid colour use. The decimal reading itself is link/fixedpoint's.
#include <QtTest>

#include "parafixture.h"
#include "params/paravalue.h"

namespace {

// Row 00-00 with the texts given; PR_DOT follows the attribute word's decimals unless given.
ParaRecord row(const QString &data, const QString &min, const QString &max, const QString &att2,
               const QString &dot = {}) {
    // The value text is passed for both text arguments of the fixture, so a case has one value to
    // reason about; the limits are then overwritten with the case's own.
    ParaRecord p = fixture::para(0, 0, data, data, att2);
    p.PR_MIN = min;
    p.PR_MAX = max;
    // Tests for null, not empty: leaving the argument out gives a null QString and keeps the
    // fixture's PR_DOT, while "" would replace it with an empty text.
    if (!dot.isNull()) p.PR_DOT = dot;
    return p;
}

}  // namespace

// Lets addColumn and QFETCH store a ParaRecord as test data. The macro must stand at global scope
// and before the first use of the type in the class below.
Q_DECLARE_METATYPE(ParaRecord)

class TestParaValue : public QObject {
    Q_OBJECT
  private slots:
    // A row is written only when its value is a number at its decimals within its own limits and
    // its register's sign; the reason names the row, the value and the range.
    void writeProblem_data() {
        QTest::addColumn<ParaRecord>("rec");
        // Fragments that must each occur in the reason, so its remaining wording can change
        // without breaking the case.
        QTest::addColumn<QStringList>("says");  // empty: can be written
        QTest::newRow("within range") << row("12.5", "0.0", "999.9", "0x0100") << QStringList{};
        // The limits themselves are allowed. With one decimal, -3276.8 is held as -32768, the
        // lowest value of a signed 16-bit register.
        QTest::newRow("at Min") << row("-3276.8", "-3276.8", "3276.7", "0x0180") << QStringList{};
        QTest::newRow("fewer decimals than allowed") << row("12", "0.0", "999.9", "0x0100") << QStringList{};
        // 40000 would fit an unsigned 16-bit register; the signed attribute and the row's Max both
        // rule it out.
        QTest::newRow("40000 above signed Max 32767")
            << row("40000", "-32768", "32767", "0x0080")
            << QStringList{"00-00", "\"40000\"", "outside its range -32768 to 32767"};
        QTest::newRow("-1 below unsigned Min 0")
            << row("-1", "0", "65535", "0x0000") << QStringList{"00-00", "\"-1\"", "range 0 to 65535"};
        // Counted in tenths, 3300.0 is 33000, which is over 32767.
        QTest::newRow("3300.0 above one-decimal Max 3276.7")
            << row("3300.0", "-3276.8", "3276.7", "0x0180") << QStringList{"\"3300.0\"", "-3276.8 to 3276.7"};
        QTest::newRow("not a number")
            << row("abc", "0.0", "999.9", "0x0100")
            << QStringList{"\"abc\"", "not a number with at most 1 decimal", "0.0 to 999.9"};
        // 12.34 lies inside 0.0 to 999.9, so only its second decimal can cause the refusal.
        QTest::newRow("more decimals than the row has")
            << row("12.34", "0.0", "999.9", "0x0100") << QStringList{"\"12.34\"", "at most 1 decimal"};
        QTest::newRow("a point in a whole-number row")
            << row("1.5", "0", "10", "0x0000") << QStringList{"not a whole number"};
        // Hand-made limits wider than the register: the register's sign narrows them.
        QTest::newRow("negative in an unsigned register")
            << row("-5", "-10", "100", "0x0000")
            << QStringList{"\"-5\"", "range 0 to 100 (Min -10, Max 100, held in an unsigned register)"};
        // The upper bound is the smaller of Max 50000 and the signed register's 32767, and the
        // reason gives that narrowed range.
        QTest::newRow("40000 in a signed register with Max 50000")
            << row("40000", "0", "50000", "0x0080") << QStringList{"0 to 32767", "signed register"};
        // A limit that cannot be read refuses the row, even though 5 is below the readable Max;
        // the reason quotes both limits as they stand.
        QTest::newRow("limit not a number")
            << row("5", "low", "10", "0x0000") << QStringList{"\"5\"", "range \"low\" to \"10\""};
        // Value, limits and attribute word are all usable here; only the overridden PR_DOT stops
        // the write.
        QTest::newRow("Dot not a digit")
            << row("5", "0", "10", "0x0000", "x") << QStringList{"\"5\"", "Dot (\"x\")"};
    }
    void writeProblem() {
        QFETCH(ParaRecord, rec);
        QFETCH(QStringList, says);
        // The :: is needed because the slot of the same name hides the free function. Row 7 is
        // unrelated to parameter 00-00, so the check below shows that the row number is passed
        // through.
        const std::optional<WriteProblem> p = ::writeProblem(rec, 7);
        QCOMPARE(p.has_value(), !says.isEmpty());
        // An accepted row has no problem to inspect, and the optional must not be dereferenced.
        if (!p) return;
        QCOMPARE(p->row, 7);
        QCOMPARE(p->prNo, rec.PR_NO);
        QCOMPARE(p->value, rec.PR_DATA);
        for (const QString &s : says) QVERIFY2(p->reason.contains(s), qPrintable(p->reason));
    }

    // Only the rows a write would send are checked: ticked and writable.
    void writeProblemsOfATable() {
        // All rows get a value that is too high, so the tick and the read-only attribute alone
        // decide which are reported: row 1 is ticked but read-only, and rows 0 and 3 remain.
        ParaTable t = fixture::table({3});
        for (ParaRecord &r : t.ParaArray) r.PR_DATA = QStringLiteral("99.00");  // above Max 50.00
        t.ParaArray[0].PR_CHK = kChecked;
        t.ParaArray[1].PR_CHK = kChecked;
        t.ParaArray[1].PR_ATT = kReadOnly;
        t.ParaArray[3].PR_CHK = kChecked;
        const std::vector<WriteProblem> p = writeProblems(t);
        // A wrong count ends the test here, before p[0] and p[1] are indexed.
        QCOMPARE(int(p.size()), 2);
        QCOMPARE(p[0].row, 0);
        // The row is its index in the table, not its place among the problems: the second problem
        // is row 3.
        QCOMPARE(p[1].row, 3);
        const QString text = writeRefusalText(p);
        QVERIFY2(text.startsWith(QStringLiteral("2 ticked parameters cannot be written")), qPrintable(text));
        QVERIFY(text.contains(p[0].reason) && text.contains(p[1].reason));
    }

    void sameValue_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("attA");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("attB");
        QTest::addColumn<bool>("same");
        QTest::newRow("12 and 12.0, one decimal") << "12"
                                                  << "0x0100"
                                                  << "12.0"
                                                  << "0x0100" << true;
        QTest::newRow("1.0 and 1.00, two decimals") << "1.0"
                                                    << "0x0200"
                                                    << "1.00"
                                                    << "0x0200" << true;
        QTest::newRow("-0 and 0") << "-0"
                                  << "0x0080"
                                  << "0"
                                  << "0x0080" << true;
        QTest::newRow("10 and 10.1") << "10"
                                     << "0x0100"
                                     << "10.1"
                                     << "0x0100" << false;
        // Both texts would be the 16-bit word 0xFFFF, but equality goes by the number, not the bit
        // pattern.
        QTest::newRow("-1 and 65535, signed") << "-1"
                                              << "0x0080"
                                              << "65535"
                                              << "0x0080" << false;
        QTest::newRow("-1 and 65535, unsigned") << "-1"
                                                << "0x0000"
                                                << "65535"
                                                << "0x0000" << false;
        // Each value is valid in its own register and both are held as 0xFFFF, yet they differ as
        // numbers.
        QTest::newRow("-1 signed and 65535 unsigned") << "-1"
                                                      << "0x0080"
                                                      << "65535"
                                                      << "0x0000" << false;
        // Held as 15 tenths and 150 hundredths: comparing the raw words would call these
        // different.
        QTest::newRow("rows of other decimals") << "1.5"
                                                << "0x0100"
                                                << "1.50"
                                                << "0x0200" << true;
        QTest::newRow("text, equal") << "abc"
                                     << "0x0100"
                                     << "abc"
                                     << "0x0100" << true;
        QTest::newRow("text and number") << "abc"
                                         << "0x0100"
                                         << "1.0"
                                         << "0x0100" << false;
        // Equal as numbers, but neither can be read at one decimal, so the texts are compared, and
        // they differ.
        QTest::newRow("more decimals than the row: as text") << "1.25"
                                                             << "0x0100"
                                                             << "1.250"
                                                             << "0x0100" << false;
        QTest::newRow("beyond the register: as text") << "70000"
                                                      << "0x0000"
                                                      << "70000.0"
                                                      << "0x0000" << false;
    }
    void sameValue() {
        QFETCH(QString, a);
        QFETCH(QString, attA);
        QFETCH(QString, b);
        QFETCH(QString, attB);
        QFETCH(bool, same);
        const ParaRecord ra = fixture::para(0, 0, a, a, attA), rb = fixture::para(0, 0, b, b, attB);
        QCOMPARE(::sameValue(a, ra, b, rb), same);
        // Swapping the sides, each with its own record, must not change the answer.
        QCOMPARE(::sameValue(b, rb, a, ra), same);
    }
};

// No application object is created; these checks need no event loop.
QTEST_APPLESS_MAIN(TestParaValue)
#include "tst_paravalue.moc"
