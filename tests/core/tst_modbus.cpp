// Frames, CRC, expected answer length and the classification of a finished exchange.
#include <QtTest>

#include "core/modbus.h"

namespace {
TAByte withCrc(TAByte body) {
    appendCrc(body);
    return body;
}
QByteArray bytesOf(const TAByte &v) {
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}
}  // namespace

class TestModbus : public QObject {
    Q_OBJECT
  private slots:
    void crcKnownAnswer() {
        const QByteArray check("123456789");
        QCOMPARE(CrcCalc(UBYTE(check.size() - 1), reinterpret_cast<const UBYTE *>(check.constData())),
                 UWORD(0x4B37));
    }

    void requestOnTheWire() {
        // CRC goes on the wire low byte first.
        QCOMPARE(byteList(buildRequest(1, 3, 0x0000, 1)), QStringLiteral("01 03 00 00 00 01 84 0A "));
        QCOMPARE(byteList(buildRequest(1, 6, 0x2000, 0x0012)).left(18), QStringLiteral("01 06 20 00 00 12 "));
    }

    void expectedLength_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("expected");
        QTest::newRow("read 1") << QByteArray::fromHex("010300000001") << 7;
        QTest::newRow("read 10") << QByteArray::fromHex("01032400000a") << 25;
        QTest::newRow("byte 5 = 130 wraps") << QByteArray::fromHex("010300000082") << 9;
        QTest::newRow("byte 4 ignored") << QByteArray::fromHex("010300000101") << 7;
        QTest::newRow("write") << QByteArray::fromHex("010600000001") << 8;
        QTest::newRow("other function") << QByteArray::fromHex("011000000001") << 8;
    }
    void expectedLength() {
        QFETCH(QByteArray, request);
        QFETCH(int, expected);
        const TAByte r(request.begin(), request.end());
        QCOMPARE(int(expectedAnswerLength(r)), expected);
    }

    void classify_data() {
        QTest::addColumn<int>("sta");
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("expect");
        QTest::addColumn<int>("result");
        const QByteArray read1 = bytesOf(withCrc({1, 3, 2, 0x12, 0x34}));
        QTest::newRow("time-out, nothing") << int(RX_STA_OT) << QByteArray() << 7 << int(RX_CHK_NULL);
        QTest::newRow("complete read") << int(RX_STA_READY) << read1 << 7 << int(RX_CHK_PASS);
        QByteArray bad = read1;
        bad[6] = char(bad[6] ^ 1);
        QTest::newRow("complete, bad crc") << int(RX_STA_READY) << bad << 7 << int(RX_CHK_CRC_ERR);
        QTest::newRow("other slave, other function: still pass")
            << int(RX_STA_READY) << bytesOf(withCrc({9, 6, 2, 0, 0})) << 7 << int(RX_CHK_PASS);
        QTest::newRow("exception 2") << int(RX_STA_OT) << bytesOf(withCrc({1, 0x83, 2})) << 7
                                     << int(RX_CHK_MOD_ERR1);
        QTest::newRow("exception 3") << int(RX_STA_OT) << bytesOf(withCrc({1, 0x83, 3})) << 7
                                     << int(RX_CHK_MOD_ERR2);
        QTest::newRow("exception 1") << int(RX_STA_OT) << bytesOf(withCrc({1, 0x83, 1})) << 7
                                     << int(RX_CHK_OTHER_ERR);
        QTest::newRow("exception 4") << int(RX_STA_OT) << bytesOf(withCrc({1, 0x86, 4})) << 8
                                     << int(RX_CHK_OTHER_ERR);
        QByteArray badEx = bytesOf(withCrc({1, 0x83, 2}));
        badEx[4] = char(badEx[4] ^ 0x40);
        QTest::newRow("exception, bad crc") << int(RX_STA_OT) << badEx << 7 << int(RX_CHK_CRC_ERR);
        // The 5-byte rule comes before the length rule, even when 5 bytes were expected.
        QTest::newRow("5 bytes, bit 7 clear, expected 5")
            << int(RX_STA_READY) << bytesOf(withCrc({1, 3, 0})) << 5 << int(RX_CHK_OTHER_ERR);
        QTest::newRow("partial") << int(RX_STA_OT) << read1.left(3) << 7 << int(RX_CHK_OTHER_ERR);
        QTest::newRow("6 of 7") << int(RX_STA_OT) << read1.left(6) << 7 << int(RX_CHK_OTHER_ERR);
        QTest::newRow("overlong") << int(RX_STA_OT) << read1 + QByteArray("\x00\x01", 2) << 7
                                  << int(RX_CHK_OTHER_ERR);
        QTest::newRow("late answer after time-out still passes by count")
            << int(RX_STA_OT) << read1 << 7 << int(RX_CHK_PASS);
    }
    void classify() {
        QFETCH(int, sta);
        QFETCH(QByteArray, rx);
        QFETCH(int, expect);
        QFETCH(int, result);
        std::array<UBYTE, kRxBufSize> buf{};
        std::copy(rx.begin(), rx.end(), buf.begin());
        QCOMPARE(int(classifyExchange(sta, SLONG(rx.size()), UBYTE(expect), buf)), result);
    }

    void byteListFormat() {
        const TAByte b{0x00, 0x0a, 0xff};
        QCOMPARE(byteList(b), QStringLiteral("00 0A FF "));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$"))
                    .match(logTimeStamp())
                    .hasMatch());
    }
};

QTEST_APPLESS_MAIN(TestModbus)
#include "tst_modbus.moc"
