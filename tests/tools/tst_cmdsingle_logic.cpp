// Command Single's rules without a link: the typed address, value and length, the log texts and the
// value rows of a read answer.
#include <QtTest>

#include "link/modbus.h"
#include "tools/cmdsingle_logic.h"

using namespace cmdsingle;

namespace {
// Copies the frame into a QByteArray, so a failed QCOMPARE can print both frames byte by byte.
QByteArray bytes(const TAByte &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}
// Takes the body by value because appendCrc extends its argument. Expected frames get their CRC
// from this helper, so rows built with it check the bytes before the CRC; the literal frames
// further down pin the CRC bytes themselves.
QByteArray withCrc(TAByte body) {
    appendCrc(body);
    return bytes(body);
}
}  // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once per row.
// QFETCH finds its column by name and type, so the two must change together.
class TestCmdSingleLogic : public QObject {
    Q_OBJECT
  private slots:
    // In parameter mode the text is decimal and splits at the hundreds: 1203 gives 12 and 3, sent
    // as 0C 03. Otherwise it is up to four hex digits: 2400 gives 24 00. In refused rows hi and lo
    // are fillers that the test never reads.
    void address_data() {
        QTest::addColumn<bool>("paraMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("lo");
        QTest::newRow("para 2400") << true << "2400" << true << 0x18 << 0x00;
        QTest::newRow("para 1203") << true << "1203" << true << 0x0C << 0x03;
        QTest::newRow("para 99") << true << "99" << true << 0x00 << 0x63;
        QTest::newRow("para 9999") << true << "9999" << true << 99 << 99;
        QTest::newRow("para 10000") << true << "10000" << false << 0 << 0;
        QTest::newRow("para -1") << true << "-1" << false << 0 << 0;
        QTest::newRow("para abc") << true << "abc" << false << 0 << 0;
        QTest::newRow("para empty") << true << "" << false << 0 << 0;
        QTest::newRow("comm 2400") << false << "2400" << true << 0x24 << 0x00;
        QTest::newRow("comm FFFF") << false << "FFFF" << true << 0xFF << 0xFF;
        QTest::newRow("comm ffff") << false << "ffff" << true << 0xFF << 0xFF;
        QTest::newRow("comm 12345") << false << "12345" << false << 0 << 0;
        QTest::newRow("comm empty") << false << "" << false << 0 << 0;
        QTest::newRow("comm 12G4") << false << "12G4" << false << 0 << 0;
        QTest::newRow("comm -1") << false << "-1" << false << 0 << 0;
        // C3 A9 is the UTF-8 form of one character, so the text is two characters long and fails
        // on its content, not its length.
        QTest::newRow("comm non-latin") << false << QString::fromUtf8("1\xC3\xA9") << false << 0 << 0;
    }
    void address() {
        QFETCH(bool, paraMode);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        CmdInput in;
        in.paraMode = paraMode;
        in.addr = text;
        TAByte buf;
        QCOMPARE(CmdVrf(MD_READ, in, buf), valid);
        if (!valid) return;
        QFETCH(int, hi);
        QFETCH(int, lo);
        // The station 1 and the count 1 are CmdInput's defaults, which this test leaves alone.
        QCOMPARE(bytes(buf), withCrc({1, 3, UBYTE(hi), UBYTE(lo), 0, 1}));
    }

    void writeValue_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("dec");
        QTest::addColumn<int>("value");  // -1: nothing is sent
        QTest::newRow("hex wins") << "1A"
                                  << "999" << 0x001A;
        QTest::newRow("dec 65535") << ""
                                   << "65535" << 0xFFFF;
        QTest::newRow("dec 0") << ""
                               << "0" << 0;
        QTest::newRow("dec 65536") << ""
                                   << "65536" << -1;
        QTest::newRow("dec 123456") << ""
                                    << "123456" << -1;
        QTest::newRow("dec -1") << ""
                                << "-1" << -1;
        // Hex text that is short enough but malformed refuses the write; the valid decimal 5 is
        // not used in its place.
        QTest::newRow("hex not hex") << "1G"
                                     << "5" << -1;
        // Five hex characters count as no hex entry at all, so the decimal field decides, unlike
        // the malformed text above.
        QTest::newRow("hex too long falls to dec") << "12345"
                                                   << "7" << 7;
        QTest::newRow("both empty") << ""
                                    << "" << -1;
        QTest::newRow("hex FFFF") << "FFFF"
                                  << "" << 0xFFFF;
    }
    void writeValue() {
        QFETCH(QString, hex);
        QFETCH(QString, dec);
        QFETCH(int, value);
        CmdInput in;
        in.addr = QStringLiteral("2000");
        in.wrDatHex = hex;
        in.wrDatDec = dec;
        TAByte buf;
        // A register value is never negative, so -1 can stand for a refusal while 0 stays a valid
        // value to send.
        QCOMPARE(CmdVrf(MD_WRITE, in, buf), value >= 0);
        // The high byte goes first: 0x001A is sent as 00 1A. Address 2000 is read as hex here,
        // hence 20 00.
        if (value >= 0) QCOMPARE(bytes(buf), withCrc({1, 6, 0x20, 0x00, UBYTE(value >> 8), UBYTE(value)}));
    }

    void lengthAndId_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("valid");
        QTest::newRow("1 of 1") << 1 << 1 << true;
        QTest::newRow("10 registers") << 1 << 10 << true;
        QTest::newRow("0 registers") << 1 << 0 << false;
        QTest::newRow("11 registers") << 1 << 11 << false;
        QTest::newRow("id 255") << 255 << 3 << true;
        QTest::newRow("id 0") << 0 << 3 << false;
        QTest::newRow("id 256") << 256 << 3 << false;
    }
    void lengthAndId() {
        QFETCH(int, id);
        QFETCH(int, length);
        QFETCH(bool, valid);
        CmdInput in;
        in.id = id;
        in.addr = QStringLiteral("2410");
        in.rdDatLen = length;
        TAByte buf;
        QCOMPARE(CmdVrf(MD_READ, in, buf), valid);
        if (valid) {
            QCOMPARE(bytes(buf), withCrc({UBYTE(id), 3, 0x24, 0x10, 0, UBYTE(length)}));
            // Station, function, byte count and two CRC bytes make 5, plus two bytes per register:
            // 10 registers give 25.
            QCOMPARE(int(expectedAnswerLength(buf)), 5 + 2 * length);
        }
    }

    // The time stamp is passed in, which keeps the line reproducible. The CRC 8E FA is written out
    // here, not computed.
    void sendLineFormat() {
        const TAByte req = buildRequest(1, 3, 0x2400, 1);
        QCOMPARE(sendLine(req, QStringLiteral("2024-01-05 09:15:02:045")),
                 QStringLiteral("[2024-01-05 09:15:02:045]  Send 01 03 24 00 00 01 8E FA ........."));
    }

    void responseTexts_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("text");
        const QByteArray read = QByteArray::fromHex("010300000001840a");
        const QByteArray ans = QByteArray::fromHex("0103021234b533");
        QByteArray badCrc = ans;
        // Changes only the last CRC byte, from 33 to 34, so the station, function and data still
        // match the request.
        badCrc[6] = char(0x34);
        QTest::newRow("pass") << read << ans << false << "Receive 01 03 02 12 34 B5 33 ";
        QTest::newRow("crc") << read << badCrc << false << "Receive 01 03 02 12 34 B5 34  (CRC Error)";
        QTest::newRow("exception 2") << read << QByteArray::fromHex("018302c0f1") << false
                                     << "Receive 01 83 02 C0 F1  (Modbus Error) 02 Illegal data address";
        // The time-out flag is set, yet a complete exception frame is still named by its code.
        QTest::newRow("exception 1 named too")
            << read << QByteArray::fromHex("01830180f0") << true
            << "Receive 01 83 01 80 F0  (Modbus Error) 01 Illegal function";
        QTest::newRow("other station")
            << read << QByteArray::fromHex("0203021234f133") << false
            << "Receive 02 03 02 12 34 F1 33  (Wrong Answer) station 02, request to 01";
        QTest::newRow("none") << read << QByteArray() << true << "No Response. Time Out";
        // Three bytes and a time-out give an empty text: neither the fragment nor the time-out
        // message appears.
        QTest::newRow("partial") << read << ans.left(3) << true << "";
    }
    void responseTexts() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, rx);
        QFETCH(bool, timedOut);
        QFETCH(QString, text);
        LinkAnswer a;
        // std::copy does not enlarge its target, so request and RxBuf must already have room for
        // the bytes.
        std::copy(request.begin(), request.end(), a.request.begin());
        std::copy(rx.begin(), rx.end(), a.RxBuf.begin());
        a.received = SLONG(rx.size());
        // Computed from the request, so the request has to be copied in first.
        a.RxCntExpect = expectedAnswerLength(a.request);
        const AnswerCheck c = classifyAnswer(a.request, a.answer(), timedOut);
        // responseText reads the verdict from the answer as well as from the class, so both fields
        // are carried over before the call.
        a.fault = c.fault;
        a.exceptionCode = c.exceptionCode;
        QCOMPARE(responseText(c.cls, a), text);
    }

    void fillGridRows() {
        const TAByte req = buildRequest(1, 3, 0xFFFF, 2);
        TAByte ans{1, 3, 4, 0x12, 0x34, 0xFF, 0xFF};
        appendCrc(ans);
        const QVector<GridRow> rows = FillGrid(req, ans);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].address, QStringLiteral("FFFFH"));
        QCOMPARE(rows[1].address, QStringLiteral("10000H"));  // start + i is not reduced to 16 bits
        QCOMPARE(rows[0].hex, QStringLiteral("1234H"));
        QCOMPARE(rows[0].dec, QStringLiteral("4660"));
        // Each group of four bits is followed by a space, the last one included.
        QCOMPARE(rows[0].bin, QStringLiteral("0001 0010 0011 0100 "));
        // Values are shown unsigned: FFFF is 65535, not -1.
        QCOMPARE(rows[1].dec, QStringLiteral("65535"));
        QCOMPARE(rows[1].hex, QStringLiteral("FFFFH"));
    }

    // The row count is the smaller of the registers asked for and half the byte count, rounded
    // down: 3 bytes give 1 row, and 4 bytes with 1 register asked also give 1.
    void fillGridLimits_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("byteCount");
        QTest::addColumn<int>("rows");
        QTest::newRow("byte count 0") << 1 << 0 << 0;
        QTest::newRow("byte count 1") << 1 << 1 << 0;
        QTest::newRow("byte count 3 gives 1") << 2 << 3 << 1;
        QTest::newRow("never more than asked") << 1 << 4 << 1;
        QTest::newRow("ten") << 10 << 20 << 10;
    }
    void fillGridLimits() {
        QFETCH(int, asked);
        QFETCH(int, byteCount);
        QFETCH(int, rows);
        const TAByte req = buildRequest(1, 3, 0x0100, UWORD(asked));
        TAByte ans{1, 3, UBYTE(byteCount)};
        // Pads the data to the larger of the stated and the requested size, so the byte count
        // field sets the limit and not a short frame.
        ans.resize(3 + size_t(std::max(byteCount, 2 * asked)), 0x11);
        appendCrc(ans);
        QCOMPARE(FillGrid(req, ans).size(), rows);
    }
};

// Needs no display, since only the logic is exercised and no widget is created.
QTEST_GUILESS_MAIN(TestCmdSingleLogic)
#include "tst_cmdsingle_logic.moc"
