// Known answers of the fixed-point values every part of the program shares: register words shown
// with their decimals, signed and unsigned at the edges of both ranges; decimal texts read back
// exactly; the word a write sends; the powers of ten; the rounding of a typed value.
#include <QtTest>

#include <limits>

#include "link/fixedpoint.h"

// Nearly all tests here are tables: a _data function fills the rows, and the function of the same
// name runs once per row and compares one result with a known answer. Together they cover the way
// of a value in both directions, from register word to text and from typed text to the word sent.
// Expected numbers are written out by hand instead of being computed, so an error in the shared
// arithmetic cannot hide in the test.
class TestFixedPoint : public QObject {
    Q_OBJECT
  private slots:
    // The word is held as an int, so 0xFFFF stays 65535 in the table; the format alone decides
    // whether it is shown as 65535 or as -1.
    void wordText_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // The examples of the parameter table's number-to-text routine.
        QTest::newRow("1234, 2 decimals") << 1234 << false << 2 << "12.34";
        // The whole part is 5 / 100 = 0 and the rest 5 has to be padded to two digits, otherwise
        // the text would read 0.5.
        QTest::newRow("5 padded") << 5 << false << 2 << "0.05";
        QTest::newRow("100 is exactly the scale") << 100 << false << 2 << "1.00";
        QTest::newRow("50, 3 decimals padded") << 50 << false << 3 << "0.050";
        QTest::newRow("zero") << 0 << false << 0 << "0";
        // The word stands for -1, whose whole part at one decimal is 0. A zero carries no sign, so
        // the minus has to be written separately.
        QTest::newRow("0xFFFF signed, 1 decimal") << 0xFFFF << true << 1 << "-0.1";
        QTest::newRow("0xFFFF unsigned, 1 decimal") << 0xFFFF << false << 1 << "6553.5";
        // The magnitude 32768 does not fit a signed 16-bit number, so the sign cannot be removed
        // within 16 bits.
        QTest::newRow("0x8000 signed") << 0x8000 << true << 0 << "-32768";
        QTest::newRow("zero, 3 decimals") << 0 << false << 3 << "0.000";
        QTest::newRow("999, 3 decimals") << 999 << false << 3 << "0.999";
        QTest::newRow("1000, 3 decimals") << 1000 << false << 3 << "1.000";
        QTest::newRow("0xFFFF unsigned") << 0xFFFF << false << 0 << "65535";
        QTest::newRow("0xFFFF signed") << 0xFFFF << true << 0 << "-1";
        // The edges of both ranges at every number of decimals.
        QTest::newRow("0x7FFF signed, 3 decimals") << 0x7FFF << true << 3 << "32.767";
        QTest::newRow("0x8000 signed, 3 decimals") << 0x8000 << true << 3 << "-32.768";
        QTest::newRow("0x8000 unsigned, 2 decimals") << 0x8000 << false << 2 << "327.68";
        QTest::newRow("0xFFFF unsigned, 3 decimals") << 0xFFFF << false << 3 << "65.535";
        // 0xFFF6 is 65526 - 65536 = -10, so this row checks the sign before a zero whole part and
        // the kept trailing zero together.
        QTest::newRow("0xFFF6 signed, 2 decimals") << 0xFFF6 << true << 2 << "-0.10";
        QTest::newRow("0xFFF6 unsigned, 2 decimals") << 0xFFF6 << false << 2 << "655.26";
        QTest::newRow("0xFFFF signed, 3 decimals") << 0xFFFF << true << 3 << "-0.001";
        QTest::newRow("1 unsigned, 1 decimal") << 1 << false << 1 << "0.1";
    }
    void wordText() {
        QFETCH(int, word);
        QFETCH(bool, isSigned);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        // The leading :: is needed because the test functions bear the names of the functions they
        // test; without it the name would resolve to the member, which takes no arguments.
        QCOMPARE(::wordText(UWORD(word), {decimals, isSigned}), text);
        // A text read back at its decimals is the word's number again.
        QCOMPARE(::scaledInteger(text, decimals), std::optional<qint64>(wordValue(UWORD(word), isSigned)));
    }

    // Values past 16 bits (a sample times its gain) are written the same way, also at the ends of
    // the 64-bit range.
    void scaledTextBeyond16Bits_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // The product is -4161536, far outside a 16-bit word, and two decimals make it -41615.36.
        QTest::newRow("-32768 x 127, 2 decimals") << qint64(-32768) * 127 << 2 << "-41615.36";
        QTest::newRow("70000") << qint64(70000) << 0 << "70000";
        // The lowest 64-bit value has no positive counterpart in qint64, so code that simply
        // negates it to print the digits would overflow.
        QTest::newRow("lowest 64-bit") << std::numeric_limits<qint64>::min() << 3 << "-9223372036854775.808";
        // Formatting limits the decimals to 0 to 3, while scaledInteger() below refuses a number
        // of decimals outside that range.
        QTest::newRow("decimals above 3 count as 3") << qint64(12345) << 7 << "12.345";
        QTest::newRow("negative decimals count as 0") << qint64(-5) << -1 << "-5";
    }
    void scaledTextBeyond16Bits() {
        QFETCH(qint64, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(scaledText(value, decimals), text);
    }

    // Reading is strict: a text is either converted exactly or refused, and never rounded. In the
    // refused rows the value column is only a filler.
    void scaledInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("12.34/2") << "12.34" << 2 << true << qint64(1234);
        // Missing decimals are filled up: 12 at one decimal is 120 register units, the same as
        // 12.0.
        QTest::newRow("12/1 scaled") << "12" << 1 << true << qint64(120);
        QTest::newRow("12.0/1") << "12.0" << 1 << true << qint64(120);
        QTest::newRow("-1.5/1") << "-1.5" << 1 << true << qint64(-15);
        // Digits may be missing on one side of the point, as here and in "5." below, but not on
        // both: a lone point is refused.
        QTest::newRow("+.5/1") << "+.5" << 1 << true << qint64(5);
        QTest::newRow("5./0") << "5." << 0 << true << qint64(5);
        QTest::newRow("spaces") << " 7 " << 0 << true << qint64(7);
        // Sixteen digits pass here while thirteen are refused further down, so leading zeros do
        // not count towards the limit.
        QTest::newRow("leading zeros") << "0000000000000042" << 0 << true << qint64(42);
        QTest::newRow("40000 beyond 16 bits is still a number") << "40000" << 0 << true << qint64(40000);
        // The longest accepted number: twelve whole digits and three decimals make fifteen digits,
        // well inside the 64-bit range.
        QTest::newRow("twelve digits, 3 decimals")
            << "999999999999.999" << 3 << true << qint64(999999999999999);
        // The third decimal would be lost at this format, so the text is refused.
        QTest::newRow("too many decimals") << "1.234" << 2 << false << qint64(0);
        QTest::newRow("point with no decimals allowed") << "1.5" << 0 << false << qint64(0);
        QTest::newRow("letters") << "abc" << 1 << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << 0 << false << qint64(0);
        QTest::newRow("empty") << "" << 0 << false << qint64(0);
        QTest::newRow("lone sign") << "-" << 0 << false << qint64(0);
        QTest::newRow("lone point") << "." << 1 << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << 2 << false << qint64(0);
        QTest::newRow("comma") << "1,5" << 1 << false << qint64(0);
        QTest::newRow("thirteen digits") << "1234567890123" << 0 << false << qint64(0);
        QTest::newRow("decimals 4") << "1" << 4 << false << qint64(0);
        QTest::newRow("decimals -1") << "1" << -1 << false << qint64(0);
    }
    void scaledInteger() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const std::optional<qint64> got = ::scaledInteger(text, decimals);
        QCOMPARE(got.has_value(), ok);
        // Without a result there is nothing to dereference, so the value is compared only in the
        // accepted rows.
        if (ok) QCOMPARE(*got, value);
    }

    // A value a register of the format can hold, and nothing beyond its range.
    void registerValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<qint64>("value");  // -1000000: refused
        // Lies outside both register ranges, so it cannot be mistaken for an accepted value.
        // registerValue() repeats the number as its fallback, and the two must stay equal.
        constexpr qint64 kNo = -1000000;
        QTest::newRow("signed highest") << "3276.7" << 1 << true << qint64(32767);
        QTest::newRow("signed lowest") << "-3276.8" << 1 << true << qint64(-32768);
        // 3276.8 scales to 32768, one above the signed maximum; the unsigned format could hold it.
        QTest::newRow("signed above") << "3276.8" << 1 << true << kNo;
        QTest::newRow("signed below") << "-3276.9" << 1 << true << kNo;
        QTest::newRow("unsigned highest") << "65.535" << 3 << false << qint64(65535);
        QTest::newRow("unsigned above") << "65.536" << 3 << false << kNo;
        QTest::newRow("unsigned zero") << "0" << 0 << false << qint64(0);
        // Scales to -1, the nearest value below the unsigned range.
        QTest::newRow("unsigned negative") << "-0.01" << 2 << false << kNo;
        QTest::newRow("not a number") << "x" << 0 << false << kNo;
    }
    void registerValue() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(bool, isSigned);
        QFETCH(qint64, value);
        const std::optional<qint64> got = ::registerValue(text, {decimals, isSigned});
        QCOMPARE(got.value_or(-1000000), value);
    }

    // No signedness is given here, so the accepted range spans both kinds of register, from -32768
    // to 65535, and a negative number is sent as its two's complement.
    void rawFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("raw");  // -1: refused
        QTest::newRow("12.34/2") << "12.34" << 2 << 0x04D2;
        // -1.5 scales to -15, and 65536 - 15 = 65521 is 0xFFF1.
        QTest::newRow("-1.5/1") << "-1.5" << 1 << 0xFFF1;
        QTest::newRow("123/1 scaled") << "123" << 1 << 1230;
        QTest::newRow("50/2 scaled") << "50" << 2 << 5000;
        QTest::newRow("1.2/2 padded") << "1.2" << 2 << 120;
        QTest::newRow("-0.5/1") << "-0.5" << 1 << 0xFFFB;
        QTest::newRow("65535/0") << "65535" << 0 << 65535;
        QTest::newRow("-32768/0") << "-32768" << 0 << 0x8000;
        QTest::newRow("1.234/2 too many decimals") << "1.234" << 2 << -1;
        QTest::newRow("1.5/0") << "1.5" << 0 << -1;
        // The first value beyond the range has to be refused, since cutting it to 16 bits would
        // send 0.
        QTest::newRow("65536/0 too big") << "65536" << 0 << -1;
        QTest::newRow("-32769/0 too small") << "-32769" << 0 << -1;
        QTest::newRow("text") << "abc" << 0 << -1;
        QTest::newRow("empty") << "" << 0 << -1;
        QTest::newRow("lone point") << "." << 1 << -1;
        QTest::newRow("two points") << "1.2.3" << 2 << -1;
    }
    void rawFromText() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(int, raw);
        // When a word is expected, an empty result is replaced below by 0xDEAD, which is in none
        // of the rows, so a wrong refusal fails the comparison.
        const auto got = ::rawFromText(text, decimals);
        if (raw < 0)
            QVERIFY(!got);
        else
            QCOMPARE(got.value_or(0xDEAD), UWORD(raw));
    }

    // Bit 7 and bits 8-9 of an attribute word; the other bits are not part of the format.
    void formatOfAttribute_data() {
        QTest::addColumn<int>("att");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("isSigned");
        QTest::newRow("plain") << 0x0000 << 0 << false;
        QTest::newRow("2 decimals") << 0x0200 << 2 << false;
        // 0x0380 is 0x0300, both decimals bits set for 3, plus 0x0080, the sign bit.
        QTest::newRow("signed, 3 decimals") << 0x0380 << 3 << true;
        // 0x820A is 0x8000 + 0x0200 + 0x000A; only 0x0200 belongs to the format and gives 2
        // decimals.
        QTest::newRow("other bits ignored") << 0x820A << 2 << false;
        // 0xFC7F is the complement of 0x0380, so everything but the format bits is set and the
        // plain format must come out.
        QTest::newRow("every other bit set") << 0xFC7F << 0 << false;
    }
    void formatOfAttribute() {
        QFETCH(int, att);
        QFETCH(int, decimals);
        QFETCH(bool, isSigned);
        // The parentheses around the braced value keep the macro from taking its comma as an
        // argument separator.
        QCOMPARE(ValueFormat::ofAttribute(UWORD(att)), (ValueFormat{decimals, isSigned}));
    }

    // An index outside the table of powers is moved to its nearest end: 4 gives the entry for 3,
    // and -1 the entry for 0.
    void powersAndRanges() {
        QCOMPARE(powerOfTen(0), qint64(1));
        QCOMPARE(powerOfTen(3), qint64(1000));
        QCOMPARE(powerOfTen(4), qint64(1000));  // beyond the table: its last entry
        QCOMPARE(powerOfTen(-1), qint64(1));
        QCOMPARE(scaledToDouble(-15, 1), -1.5);
        // QCOMPARE compares doubles with a small relative tolerance, so 65.535 need not match to
        // the last bit.
        QCOMPARE(scaledToDouble(65535, 3), 65.535);
        // The order is decimals, then signedness. As constexpr objects they also require
        // ValueFormat to stay usable in constant expressions.
        constexpr ValueFormat kSigned{0, true}, kUnsigned{0, false};
        QCOMPARE(kSigned.lowest(), qint64(-32768));
        QCOMPARE(kSigned.highest(), qint64(32767));
        QCOMPARE(kUnsigned.lowest(), qint64(0));
        QCOMPARE(kUnsigned.highest(), qint64(65535));
        QCOMPARE(wordValue(0x8000, true), -32768);
        QCOMPARE(wordValue(0x8000, false), 32768);
    }

    // The rounding is not symmetric. A positive half goes up, 2.5 to 3, while the negative rows
    // lose their fraction: -2.5 and -2.7 both give -2, and -114.99999 gives -114. Replacing it by
    // a usual rounding function would change these results.
    void roundClassic_data() {
        QTest::addColumn<double>("r");
        QTest::addColumn<qint64>("result");
        QTest::newRow("2.5") << 2.5 << qint64(3);
        QTest::newRow("2.4999") << 2.4999 << qint64(2);
        QTest::newRow("114.99999") << 114.99999 << qint64(115);
        QTest::newRow("7.0") << 7.0 << qint64(7);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("-2.7") << -2.7 << qint64(-2);
        QTest::newRow("-114.99999") << -114.99999 << qint64(-114);
        QTest::newRow("0.5") << 0.5 << qint64(1);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        // NaN and infinity have no integer to stand for them and give 0, while a finite number
        // that is too large stops at the end of the 64-bit range.
        QTest::newRow("nan") << qQNaN() << qint64(0);
        QTest::newRow("infinity") << qInf() << qint64(0);
        QTest::newRow("huge") << 1e300 << std::numeric_limits<qint64>::max();
        QTest::newRow("-huge") << -1e300 << std::numeric_limits<qint64>::min();
    }
    void roundClassic() {
        QFETCH(double, r);
        QFETCH(qint64, result);
        QCOMPARE(RoundClassic(r), result);
    }

    // A typed value in register units, as an edit checks it against the row's limits.
    void scaledValue_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qint64>("scaled");
        // Unlike scaledInteger(), this path accepts surplus decimals: 50.004 becomes 5000.4 and
        // rounds to 5000, and 50.006 becomes 5000.6 and rounds to 5001.
        QTest::newRow("50.004 at 2 decimals") << "50.004" << 2 << qint64(5000);
        QTest::newRow("50.006 rounds up") << "50.006" << 2 << qint64(5001);
        QTest::newRow("-10.04 truncates") << "-10.04" << 1 << qint64(-100);
        // In binary, -0.29 * 100 is slightly above -29, about -28.999999999999996. Cutting off the
        // fraction directly would give -28, so a product this close to a whole number has to count
        // as that number.
        QTest::newRow("-0.29 is -29, not -28") << "-0.29" << 2 << qint64(-29);
        QTest::newRow("655.35 is the whole number") << "655.35" << 2 << qint64(65535);
        QTest::newRow("12.3 at 2 decimals") << "12.3" << 2 << qint64(1230);
        QTest::newRow(" 5 with spaces") << " 5 " << 1 << qint64(50);
    }
    void scaledValue() {
        QFETCH(QString, typed);
        QFETCH(int, decimals);
        QFETCH(qint64, scaled);
        const std::optional<double> v = decimalValue(typed);
        // Stops the row before the empty optional would be dereferenced in the next line.
        QVERIFY(v);
        QCOMPARE(::scaledValue(*v, decimals), scaled);
    }

    void decimalValueRefuses_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("infinity") << "inf";
        QTest::newRow("not a number") << "nan";
        QTest::newRow("comma") << "1,5";
    }
    void decimalValueRefuses() {
        QFETCH(QString, typed);
        QVERIFY(!decimalValue(typed));
    }
};

// No application object is created, so the tests here must not come to depend on an event loop.
QTEST_APPLESS_MAIN(TestFixedPoint)
#include "tst_fixedpoint.moc"
