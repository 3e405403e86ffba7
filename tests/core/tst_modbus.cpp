// Frames, CRC, expected answer length and the classification of a finished exchange.
#include <QtTest>

#include "link/modbus.h"
#include "tests/core/rtuframes.h"

namespace {
using rtutest::bytesOf;
// The body is taken by value, so appendCrc extends a copy and the caller's bytes stay as they
// were. A three-byte exception body such as {1, 0x83, 2} becomes a five-byte frame.
TAByte withCrc(TAByte body) {
    appendCrc(body);
    return body;
}
}  // namespace

class TestModbus : public QObject {
    Q_OBJECT
  private slots:
    // CrcCalc takes the index of the last byte, not the length: the nine characters are passed as
    // 8. 0x4B37 is the published check value of the Modbus CRC-16 for this string.
    void crcKnownAnswer() {
        const QByteArray check("123456789");
        QCOMPARE(CrcCalc(UBYTE(check.size() - 1), reinterpret_cast<const UBYTE *>(check.constData())),
                 UWORD(0x4B37));
    }

    void requestOnTheWire() {
        // CRC goes on the wire low byte first.
        QCOMPARE(byteList(buildRequest(1, 3, 0x0000, 1)), QStringLiteral("01 03 00 00 00 01 84 0A "));
        // byteList writes three characters for a byte, so left(18) keeps the six bytes before the
        // CRC and leaves the CRC out of the comparison.
        QCOMPARE(byteList(buildRequest(1, 6, 0x2000, 0x0012)).left(18), QStringLiteral("01 06 20 00 00 12 "));
    }

    // The requests are six bytes without a CRC, so the length has to follow from address, function
    // code and the last two bytes alone. A read answer has five bytes around its data: address,
    // function, byte count and two of CRC.
    void expectedLength_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("expected");
        QTest::newRow("read 1") << QByteArray::fromHex("010300000001") << 7;
        // Ten registers of two bytes and the five bytes around them: 10 * 2 + 5 = 25.
        QTest::newRow("read 10") << QByteArray::fromHex("01032400000a") << 25;
        QTest::newRow("read 125, the most one frame holds") << QByteArray::fromHex("01030000007d") << 255;
        // 0x82 is 130 registers, 130 * 2 + 5 = 265. The 260 data bytes are more than one byte can
        // hold, so the sum must be done in a wider type.
        QTest::newRow("byte 5 = 130 does not wrap") << QByteArray::fromHex("010300000082") << 265;
        // The quantity is 0x0101 = 257, high byte first, which gives 257 * 2 + 5 = 519. With the
        // low byte alone it would come out as 7.
        QTest::newRow("byte 4 counts") << QByteArray::fromHex("010300000101") << 519;
        QTest::newRow("write") << QByteArray::fromHex("010600000001") << 8;
        QTest::newRow("other function") << QByteArray::fromHex("011000000001") << 8;
        // Address 0 speaks to all stations at once and none replies, so the expected length is 0
        // although the function is a write.
        QTest::newRow("broadcast write: no answer") << QByteArray::fromHex("000600000001") << 0;
        // What a Command Sequence row of each standard function code waits for.
        QTest::newRow("01 read 10 coils: 2 data bytes") << QByteArray::fromHex("01010000000a") << 7;
        // Coils are packed eight to a byte and rounded up: 8 coils need 1 byte and give 6, while
        // the 10 coils above need 2 and give 7.
        QTest::newRow("01 read 8 coils: 1 data byte") << QByteArray::fromHex("010100000008") << 6;
        QTest::newRow("02 read 17 inputs: 3 data bytes") << QByteArray::fromHex("010200000011") << 8;
        QTest::newRow("04 read 3 input registers") << QByteArray::fromHex("010400000003") << 11;
        // FF00 is the coil's value here, not a quantity. Taking it for a count would give a length
        // in the thousands instead of the fixed 8 of an echo.
        QTest::newRow("05 write coil: echo") << QByteArray::fromHex("01050000ff00") << 8;
        QTest::newRow("0F write coils: address and quantity") << QByteArray::fromHex("010f0000000a") << 8;
    }
    void expectedLength() {
        QFETCH(QByteArray, request);
        QFETCH(int, expected);
        const TAByte r(request.begin(), request.end());
        QCOMPARE(expectedAnswerLength(r), expected);
    }

    // A row gives request, received bytes and time-out flag, then the class, the fault and whether
    // answerComplete would end the exchange. The fault stays None unless the class is
    // kRxChkWrongAnswer.
    void classify_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("endsEarly");  // answerComplete: the exchange ends before the time-out
        const int none = int(AnswerFault::None);
        const QByteArray read1 = bytesOf(buildRequest(1, 3, 0x2410, 1));
        const QByteArray write1 = bytesOf(buildRequest(1, 6, 0x0100, 0x1388));
        const QByteArray anyRead = bytesOf(buildRequest(255, 3, 0x2504, 1));
        const QByteArray ans1 = bytesOf(withCrc({1, 3, 2, 0x12, 0x34}));
        QTest::newRow("time-out, nothing")
            << read1 << QByteArray() << true << int(RX_CHK_NULL) << none << false;
        QTest::newRow("complete read") << read1 << ans1 << false << int(RX_CHK_PASS) << none << true;
        QByteArray bad = ans1;
        // Flipping one bit of the last CRC byte keeps the length at 7. The exchange therefore
        // still ends early, and the damage shows up in the class.
        bad[6] = char(bad[6] ^ 1);
        QTest::newRow("complete, bad crc") << read1 << bad << false << int(RX_CHK_CRC_ERR) << none << true;
        QTest::newRow("other station") << read1 << bytesOf(withCrc({2, 3, 2, 0x12, 0x34})) << false
                                       << int(kRxChkWrongAnswer) << int(AnswerFault::Station) << true;
        QTest::newRow("any-drive address, answered with the drive's own")
            << anyRead << bytesOf(withCrc({1, 3, 2, 0x31, 0x05})) << false << int(RX_CHK_PASS) << none
            << true;
        QTest::newRow("other function") << read1 << bytesOf(withCrc({1, 4, 2, 0x12, 0x34})) << false
                                        << int(kRxChkWrongAnswer) << int(AnswerFault::Function) << true;
        // The byte count says 4 but two data bytes follow, so the frame still has the expected 7
        // bytes and a valid CRC. Only the count field gives it away.
        QTest::newRow("wrong byte count") << read1 << bytesOf(withCrc({1, 3, 4, 0x12, 0x34})) << false
                                          << int(kRxChkWrongAnswer) << int(AnswerFault::ByteCount) << true;
        QTest::newRow("write echoed") << write1 << write1 << false << int(RX_CHK_PASS) << none << true;
        const QByteArray input2 = bytesOf(buildRequest(1, 4, 0x0000, 2));
        QTest::newRow("input registers")
            << input2 << bytesOf(withCrc({1, 4, 4, 0, 1, 0, 2})) << false << int(RX_CHK_PASS) << none << true;
        QTest::newRow("input registers, wrong byte count")
            << bytesOf(buildRequest(1, 4, 0x0000, 3)) << bytesOf(withCrc({1, 4, 4, 0, 1, 0, 2, 0, 3}))
            << false << int(kRxChkWrongAnswer) << int(AnswerFault::ByteCount) << true;
        QTest::newRow("coils") << bytesOf(buildRequest(1, 1, 0x0000, 10))
                               << bytesOf(withCrc({1, 1, 2, 0xFF, 3})) << false << int(RX_CHK_PASS) << none
                               << true;
        // buildRequest gives the altered echo a valid CRC of its own, so the comparison with the
        // request is what must catch it.
        QTest::newRow("write, other value echoed")
            << write1 << bytesOf(buildRequest(1, 6, 0x0100, 0x1389)) << false << int(kRxChkWrongAnswer)
            << int(AnswerFault::Echo) << true;
        QTest::newRow("write, other address echoed")
            << write1 << bytesOf(buildRequest(1, 6, 0x0101, 0x1388)) << false << int(kRxChkWrongAnswer)
            << int(AnswerFault::Echo) << true;
        QTest::newRow("exception 2, at once")
            << read1 << bytesOf(withCrc({1, 0x83, 2})) << false << int(RX_CHK_MOD_ERR1) << none << true;
        QTest::newRow("exception 3") << read1 << bytesOf(withCrc({1, 0x83, 3})) << true
                                     << int(RX_CHK_MOD_ERR2) << none << true;
        QTest::newRow("exception 1") << read1 << bytesOf(withCrc({1, 0x83, 1})) << true
                                     << int(RX_CHK_OTHER_ERR) << none << true;
        QTest::newRow("exception 4 to a write")
            << write1 << bytesOf(withCrc({1, 0x86, 4})) << true << int(RX_CHK_OTHER_ERR) << none << true;
        // An exception frame from the wrong station does not end the wait: the right station may
        // still answer. It is reported as a wrong answer once the time has run out.
        QTest::newRow("exception from another station")
            << read1 << bytesOf(withCrc({2, 0x83, 2})) << true << int(kRxChkWrongAnswer)
            << int(AnswerFault::Station) << false;
        QTest::newRow("exception to another function")
            << read1 << bytesOf(withCrc({1, 0x86, 2})) << true << int(kRxChkWrongAnswer)
            << int(AnswerFault::Function) << false;
        QByteArray badEx = bytesOf(withCrc({1, 0x83, 2}));
        // Byte 4 is the last of the five. A short frame with a bad CRC cannot be taken for an
        // exception, so waiting goes on, unlike the full-length frame with a bad CRC above.
        badEx[4] = char(badEx[4] ^ 0x40);
        QTest::newRow("exception, bad crc") << read1 << badEx << true << int(RX_CHK_CRC_ERR) << none << false;
        // The 5-byte rule comes before the length rule, even when 5 bytes were expected.
        QTest::newRow("5 bytes, bit 7 clear, expected 5")
            << bytesOf(buildRequest(1, 3, 0, 0)) << bytesOf(withCrc({1, 3, 0})) << false
            << int(RX_CHK_OTHER_ERR) << none << true;
        QTest::newRow("partial") << read1 << ans1.left(3) << true << int(RX_CHK_OTHER_ERR) << none << false;
        QTest::newRow("6 of 7") << read1 << ans1.left(6) << true << int(RX_CHK_OTHER_ERR) << none << false;
        // Nine bytes where seven were expected. The explicit length 2 is needed because the
        // literal starts with a NUL byte.
        QTest::newRow("overlong") << read1 << ans1 + QByteArray("\x00\x01", 2) << true
                                  << int(RX_CHK_OTHER_ERR) << none << false;
        // 3 header bytes, 250 data bytes and 2 of CRC make 255, the length expected for 125
        // registers.
        TAByte big{1, 3, 250};
        for (int i = 0; i < 250; ++i) big.push_back(UBYTE(i));
        QTest::newRow("read of 125 registers") << bytesOf(buildRequest(1, 3, 0, 125)) << bytesOf(withCrc(big))
                                               << false << int(RX_CHK_PASS) << none << true;
        QTest::newRow("broadcast write passes unanswered")
            << bytesOf(buildRequest(0, 6, 0x0100, 1)) << QByteArray() << false << int(RX_CHK_PASS) << none
            << false;
        // Four bytes hold no quantity, so no length can be worked out, and even a correct answer
        // is neither passed nor seen as complete.
        QTest::newRow("request too short")
            << read1.left(4) << ans1 << false << int(RX_CHK_OTHER_ERR) << none << false;
    }
    void classify() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, rx);
        QFETCH(bool, timedOut);
        QFETCH(int, result);
        QFETCH(int, fault);
        QFETCH(bool, endsEarly);
        const TAByte req(request.begin(), request.end());
        const TAByte ans(rx.begin(), rx.end());
        // The time-out flag goes to classifyAnswer alone. answerComplete judges by the bytes,
        // which is why a row may be timed out and still say that the exchange ends early.
        const AnswerCheck c = classifyAnswer(req, ans, timedOut);
        QCOMPARE(int(c.cls), result);
        QCOMPARE(int(c.fault), fault);
        QCOMPARE(answerComplete(req, ans), endsEarly);
    }

    void logTexts() {
        QCOMPARE(exceptionText(2), QStringLiteral("02 Illegal data address"));
        QCOMPARE(exceptionText(0x0B), QStringLiteral("0B Gateway target device failed to respond"));
        QCOMPARE(exceptionText(0x7F), QStringLiteral("7F Unknown exception"));
        const TAByte req = buildRequest(1, 3, 0, 1);
        QCOMPARE(wrongAnswerText(AnswerFault::Station, req, withCrc({2, 3, 2, 0, 0})),
                 QStringLiteral("station 02, request to 01"));
        // The expected 02 comes from the request: one register of two bytes. The 04 is the count
        // field of the answer.
        QCOMPARE(wrongAnswerText(AnswerFault::ByteCount, req, withCrc({1, 3, 4, 0, 0})),
                 QStringLiteral("byte count 04, expected 02"));
    }

    void byteListFormat() {
        const TAByte b{0x00, 0x0a, 0xff};
        // The time itself changes from run to run, so only its shape is checked, down to three
        // digits of milliseconds.
        QCOMPARE(byteList(b), QStringLiteral("00 0A FF "));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$"))
                    .match(logTimeStamp())
                    .hasMatch());
    }
};

QTEST_APPLESS_MAIN(TestModbus)
#include "tst_modbus.moc"
