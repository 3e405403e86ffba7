// The pure rules under the link's line: the end-of-frame silence of each line setting, where the
// answer lies among the bytes received, Modbus TCP's transaction ids over their wrap, and the line
// statistics' counting and wording.
#include <QtTest>

#include "link/answersearch.h"
#include "link/linestats.h"
#include "link/linetiming.h"
#include "link/linkstream.h"
#include "link/linktransport.h"
#include "link/modbus.h"
#include "tests/core/rtuframes.h"

namespace {
using rtutest::frame;
using std::chrono::microseconds;

// Views the array's bytes without copying them, so the array must outlive the span and stay
// unchanged while it is in use.
std::span<const UBYTE> span(const QByteArray &b) {
    return {reinterpret_cast<const UBYTE *>(b.constData()), size_t(b.size())};
}

// A stream that keeps what is written to it, for the framing above it to be watched.
std::vector<QByteArray> *gWritten = nullptr;
// Opening succeeds and reading yields no bytes, so a transport above it can be watched by its
// writes alone.
class RecordingStream : public LinkStream {
  public:
    PortError open() override { return {}; }
    void close() override {}
    bool isOpen() const override { return true; }
    QString prepare() override { return {}; }
    // The pointer is not checked: gWritten must point to a live vector whenever a transport
    // writes.
    void write(const QByteArray &bytes) override { gWritten->push_back(bytes); }
    QByteArray read() override { return {}; }
};
// Ignores the settings, the time and the parent. A factory with these parameters has no way to
// receive the vector, which is why the stream reaches it through gWritten.
std::unique_ptr<LinkStream> makeRecordingStream(const TStSwPr &, std::chrono::milliseconds, QObject *) {
    return std::make_unique<RecordingStream>();
}
}  // namespace

// Slots with a _data partner run once per row, with QFETCH picking up the columns by name. The
// others build their own objects, so the order of the slots does not matter.
class TestLineFrames : public QObject {
    Q_OBJECT
  private slots:
    void frameSilence_data() {
        QTest::addColumn<int>("baud");  // a TSimpleBaudRate code
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");  // the setting: 0 one, 1 two
        QTest::addColumn<qint64>("silenceUs");
        // The bits are start, eight data and two stop: 3.5 x 11 / 9600 s is 4010.4 us, and the
        // expected 4011 shows that fractions round up.
        QTest::newRow("9600 8N2: 3.5 x 11 bits") << int(BDRT_9600) << 0 << 1 << qint64(4011);
        QTest::newRow("9600 8N1") << int(BDRT_9600) << 0 << 0 << qint64(3646);
        // The parity bit counts as a bit of the character, so 8E1 has 11 bits like 8N2: 38.5 /
        // 4800 s is 8020.8 us, rounded up to 8021.
        QTest::newRow("4800 8E1") << int(BDRT_4800) << 2 << 0 << qint64(8021);
        QTest::newRow("19200 8N1: still counted") << int(BDRT_19200) << 0 << 0 << qint64(1823);
        // Counting 3.5 characters would give about 1003 us here; above 19200 baud the fixed 1750
        // us applies instead.
        QTest::newRow("38400: fixed") << int(BDRT_38400) << 0 << 1 << qint64(1750);
        QTest::newRow("115200: fixed") << int(BDRT_115200) << 0 << 0 << qint64(1750);
    }
    void frameSilence() {
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(qint64, silenceUs);
        TStSwPr s;
        s.ENBAUDRATE = TSimpleBaudRate(baud);
        s.ENPARITY = parity;
        s.ENSTOPBITS = stopBits;
        QCOMPARE(frameSilenceOf(s).count(), silenceUs);
    }

    void noSilenceOnANetwork() {
        TStSwPr s;
        QVERIFY(parseLinkUrl(QStringLiteral("tcp://127.0.0.1:502"), s));
        // A network link has no character times to wait out, so the silence must be exactly zero
        // once the URL has been parsed into the settings.
        QCOMPARE(frameSilenceOf(s), microseconds::zero());
    }

    void findAnswer_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        const int nothing = int(AnswerSearch::Found::Nothing);
        const int answer = int(AnswerSearch::Found::Answer);
        const int damaged = int(AnswerSearch::Found::Damaged);
        const QByteArray read = frame({1, 3, 0x24, 0x10, 0, 1});
        // One register makes seven bytes: station, function, byte count, two data bytes and two of
        // CRC. That is the length expected in most rows below.
        const QByteArray good = frame({1, 3, 2, 0x12, 0x34});
        QByteArray bad = good;
        // Flips one bit in the last CRC byte. The header stays intact, so the frame still looks
        // like the answer and fails on its checksum alone.
        bad[6] = char(bad[6] ^ 1);
        QTest::newRow("the answer alone") << read << good << answer << 0 << 7;
        QTest::newRow("glitch before") << read << QByteArray(1, '\0') + good << answer << 1 << 7;
        QTest::newRow("glitch after") << read << good + QByteArray(1, '\0') << answer << 0 << 7;
        QTest::newRow("half of it") << read << good.left(4) << nothing << 0 << 0;
        // Six of the seven bytes are in, so the search must report nothing yet and leave the
        // caller to wait for the last one.
        QTest::newRow("glitch, then half") << read << QByteArray(1, '\0') + good.left(6) << nothing << 0 << 0;
        // The foreign frame is seven bytes long, so the answer starts at offset 7.
        QTest::newRow("other station skipped") << read << frame({2, 3, 2, 0, 0}) + good << answer << 7 << 7;
        QTest::newRow("other station alone") << read << frame({2, 3, 2, 0, 0}) << nothing << 0 << 0;
        QTest::newRow("other function alone") << read << frame({1, 4, 2, 0, 0}) << nothing << 0 << 0;
        // An exception has the function code with its top bit set and takes five bytes, whatever
        // length a normal answer would have.
        QTest::newRow("exception") << read << QByteArray(1, '\xFF') + frame({1, 0x83, 2}) << answer << 1 << 5;
        QTest::newRow("corrupted, from the first byte") << read << bad << damaged << 0 << 7;
        // The same damaged frame is reported as damaged when it starts at the first byte, but not
        // behind a stray byte.
        QTest::newRow("corrupted after a glitch: waits")
            << read << QByteArray(1, '\0') + bad << nothing << 0 << 0;
        QTest::newRow("station 255: any drive but 0")
            << frame({255, 3, 0x25, 0x04, 0, 1}) << QByteArray(1, '\0') + frame({9, 3, 2, 0, 0}) << answer
            << 1 << 7;
        // Station 0 is never answered, so even bytes identical to the request must not be taken
        // for an answer.
        QTest::newRow("broadcast: none")
            << frame({0, 6, 0, 1, 0, 1}) << frame({0, 6, 0, 1, 0, 1}) << nothing << 0 << 0;
        QTest::newRow("write echo after junk")
            << frame({1, 6, 1, 0, 0x13, 0x88}) << QByteArray("\x00\x00", 2) + frame({1, 6, 1, 0, 0x13, 0x88})
            << answer << 2 << 8;
        // Nine inputs need two data bytes, one bit each, which again makes seven bytes in all.
        QTest::newRow("discrete inputs")
            << frame({1, 2, 0, 0, 0, 9}) << frame({1, 2, 2, 0xFF, 1}) << answer << 0 << 7;
    }
    void findAnswer() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, received);
        QFETCH(int, found);
        QFETCH(int, offset);
        QFETCH(int, length);
        // The leading :: is needed because this slot has the same name and would hide the function
        // under test.
        const AnswerSearch s = ::findAnswer(span(request), span(received));
        QCOMPARE(int(s.found), found);
        // Offset and length are compared only when a frame was found; the zeros in the rows that
        // expect nothing are placeholders.
        if (s.found == AnswerSearch::Found::Nothing) return;
        QCOMPARE(s.offset, offset);
        QCOMPARE(s.length, length);
    }

    // Transaction id 0 is never sent: after 65535 the count goes on from 1.
    void transactionIdsSkipZero() {
        std::vector<QByteArray> written;
        // Must be set before the first send, since the stream writes through this pointer.
        gWritten = &written;
        const TransportKind recorded{.scheme = "test",
                                     .title = "Recorded Modbus TCP",
                                     .fields = {.host = true, .port = true},
                                     .lineSilences = false,
                                     .pipelined = true,
                                     .framing = Framing::Mbap,
                                     .storedLink = TransportKind::kNotStored,
                                     .storedProtocol = TransportKind::kNotStored,
                                     .makeStream = makeRecordingStream};
        const std::unique_ptr<LinkTransport> t =
            makeTransport(recorded, TStSwPr{}, std::chrono::seconds(1), nullptr);
        QVERIFY(t->open().ok());
        // The array holds exactly the eight bytes of a read request, CRC included; a longer
        // request would overrun it in the copy below.
        std::array<UBYTE, 8> request{};
        const TAByte r = buildRequest(1, 3, 0, 1);
        std::copy(r.begin(), r.end(), request.begin());
        // The id is the first two bytes, high byte first. The casts to quint8 keep a byte such as
        // 0xFF from being sign-extended before the two are joined.
        const auto tid = [](const QByteArray &adu) { return quint16(quint8(adu[0]) << 8 | quint8(adu[1])); };
        // Ids 1 to 65535 use up the first 65535 sends, and two more show the wrap: index 65534
        // carries 65535, index 65535 carries 1 and index 65536 carries 2.
        for (int i = 0; i < 65537; ++i) t->send(request);
        gWritten = nullptr;
        // Each send must reach the stream as one write, or the indexes below would not match the
        // ids.
        QCOMPARE(written.size(), size_t(65537));
        QCOMPARE(tid(written.front()), quint16(1));
        QCOMPARE(tid(written[65534]), quint16(65535));
        QCOMPARE(tid(written[65535]), quint16(1));
        QCOMPARE(tid(written[65536]), quint16(2));
    }

    void statsPercentiles() {
        LineStats stats;
        // With no round trip noted, the percentile is an empty optional, not zero.
        QVERIFY(!stats.counts().roundTripP50);
        for (int i = 1; i <= 100; ++i) stats.noteRoundTrip(microseconds(i * 100));
        const LineStats::Counts c = stats.counts();
        // The samples run from 100 to 10000 us, and the 50th of them is expected, not the 5050 us
        // that averaging the middle two would give.
        QCOMPARE(*c.roundTripP50, microseconds(5000));
        QCOMPARE(*c.roundTripP99, microseconds(9900));
    }

    void statsResults() {
        LineStats stats;
        stats.countRequest();
        stats.countResult(RX_CHK_PASS, -1);
        stats.countResult(RX_CHK_NULL, -1);
        // Without an exception code (-1) this result counts as a time-out, like RX_CHK_NULL. With
        // code 6 further down, the same result counts as an exception, so both totals come to 2.
        stats.countResult(RX_CHK_OTHER_ERR, -1);
        stats.countResult(RX_CHK_CRC_ERR, -1);
        stats.countResult(RX_CHK_MOD_ERR1, 2);
        stats.countResult(RX_CHK_OTHER_ERR, 6);
        stats.countResult(kRxChkWrongAnswer, -1);
        stats.countStrayBytes(3);
        stats.countSilenceWait();
        stats.countBusyRetry();
        // A single sample serves as both percentiles, and 4100 us is worded as 4.1 ms.
        stats.noteRoundTrip(microseconds(4100));
        QCOMPARE(
            lineStatsLine(stats.counts()),
            QStringLiteral("requests=1 answers=1 timeouts=2 crc_errors=1 exceptions=2 wrong_answers=1 "
                           "busy_retries=1 stray_bytes=3 silence_waits=1 rtt_p50_ms=4.1 rtt_p99_ms=4.1"));
        // Round trips are cleared along with the counters, so the percentiles read "-" again.
        stats.reset();
        QCOMPARE(lineStatsLine(stats.counts()),
                 QStringLiteral("requests=0 answers=0 timeouts=0 crc_errors=0 exceptions=0 wrong_answers=0 "
                                "busy_retries=0 stray_bytes=0 silence_waits=0 rtt_p50_ms=- rtt_p99_ms=-"));
        QVERIFY(lineStatsTip(stats.counts(), nullptr).contains(QStringLiteral("0 requests")));
    }
};

QTEST_GUILESS_MAIN(TestLineFrames)
#include "tst_lineframes.moc"
