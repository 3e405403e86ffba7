// The link's rules on the serial line, against a raw pseudo-terminal peer that timestamps what it
// gets: the end-of-frame silence kept after an answer, after noise and after a late answer; stray
// bytes and other stations' frames around an answer dropped and counted; the adapter's echo
// stripped; the line statistics.
#include <QtTest>

#include <atomic>
#include <thread>

#include "link/linetiming.h"
#include "link/modbus.h"
#include "link/tfmpublic.h"
#include "tests/core/ptypeer.h"
#include "tests/core/rtuframes.h"

namespace {
using rtutest::bytesOf;
using rtutest::frame;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

qint64 us(Clock::duration d) {
    return std::chrono::duration_cast<microseconds>(d).count();
}

struct Call {
    SLONG cls;
    LinkAnswer answer;
};
}  // namespace

class TestLineRules : public QObject {
    Q_OBJECT
    std::unique_ptr<Globals> g_;
    std::unique_ptr<TfmPublic> pub_;
    std::unique_ptr<PtyPeer> peer_;
    LinkSession session_;
    std::mutex callsMutex_;
    std::vector<Call> calls_;  // guarded by callsMutex_

    // Results are taken on the link thread, so that the link is idle again the moment an answer has
    // been handled: a second sender then meets the line's silence, not a busy link.
    void open() {
        QVERIFY(pub_->OpenComPort().ok());
        session_ = pub_->link().activate(
            TASK_SEQUENCE, kStationPerRequest,
            [this](SLONG cls, const LinkAnswer &a) {
                std::lock_guard lock(callsMutex_);
                calls_.push_back({cls, a});
            },
            LinkChannel::OwnerThread::Link);
    }
    size_t callCount() {
        std::lock_guard lock(callsMutex_);
        return calls_.size();
    }
    Call call(size_t i) {
        std::lock_guard lock(callsMutex_);
        return calls_.at(i);
    }
    microseconds silence() const { return frameSilenceOf(g_->StSwPr); }
    LineStats::Counts stats() const { return pub_->link().lineStats(); }

  private slots:
    void init() {
        g_ = std::make_unique<Globals>();
        peer_ = std::make_unique<PtyPeer>();
        QVERIFY(peer_->ok());
        g_->StSwPr.STRCOMPORT = peer_->path();
        g_->StSwPr.ENBAUDRATE = BDRT_9600;  // 8N2: t3.5 is 4.0 ms
        pub_ = std::make_unique<TfmPublic>(*g_);
        calls_.clear();
        open();
    }
    void cleanup() {
        session_.reset();
        pub_.reset();
        peer_.reset();
        g_.reset();
    }

    void silenceOfTheLine() { QCOMPARE(silence(), microseconds(4011)); }

    // A sender that takes the link the moment the answer has been handled still leaves the line
    // silent for t3.5 after the answer's last byte.
    void silenceKeptAfterAnAnswer() {
        const TAByte request = buildRequest(1, 3, 0x2410, 1);
        QCOMPARE(session_.sendIfIdle(request), SendError::None);
        QCOMPARE(peer_->read(8), bytesOf(request));
        std::thread next([&] {
            QDeadlineTimer bound(5000);
            LinkClaim claim;
            while (!(claim = session_.tryClaim()) && !bound.hasExpired()) std::this_thread::yield();
            if (claim) claim.send(request);
        });
        const Clock::time_point answered = Clock::now();  // before the write: the earliest it can be
        peer_->write(frame({1, 3, 2, 0, 1}));
        Clock::time_point requested;
        const QByteArray second = peer_->readStamped(8, &requested);
        next.join();
        QCOMPARE(second, bytesOf(request));
        QVERIFY2(requested - answered >= silence(), qPrintable(QString::number(us(requested - answered))));
        QCOMPARE(call(0).cls, RX_CHK_PASS);
        QVERIFY(stats().silenceWaits >= 1);
    }

    // Noise on an idle line puts the next request off as an answer does, and is dropped and counted.
    void silenceKeptAfterNoise() {
        const TAByte request = buildRequest(1, 3, 0x2410, 1);
        const Clock::time_point noise = Clock::now();
        peer_->write(QByteArray("\x00\x55", 2));
        QCOMPARE(session_.sendIfIdle(request), SendError::None);
        Clock::time_point requested;
        QCOMPARE(peer_->readStamped(8, &requested), bytesOf(request));
        QVERIFY2(requested - noise >= silence(), qPrintable(QString::number(us(requested - noise))));
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(callCount(), size_t(1));
        QCOMPARE(call(0).cls, RX_CHK_PASS);
        QCOMPARE(call(0).answer.RxBuf[3], UBYTE(0x12));
        QCOMPARE(stats().strayBytes, quint64(2));
    }

    // An answer that comes after its time-out is let finish; the next request waits out the silence
    // after it, and the late bytes reach no answer.
    void lateAnswerLetFinishAndDropped() {
        const TAByte request = buildRequest(1, 3, 0x2410, 1);
        QCOMPARE(session_.sendIfIdle(request), SendError::None);
        QCOMPARE(peer_->read(8), bytesOf(request));
        QTRY_COMPARE(callCount(), size_t(1));
        QCOMPARE(call(0).cls, RX_CHK_NULL);
        const Clock::time_point late = Clock::now();
        peer_->write(frame({1, 3, 2, 0xAB, 0xCD}));
        QCOMPARE(session_.sendIfIdle(request), SendError::None);
        Clock::time_point requested;
        QCOMPARE(peer_->readStamped(8, &requested), bytesOf(request));
        QVERIFY2(requested - late >= silence(), qPrintable(QString::number(us(requested - late))));
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(callCount(), size_t(2));
        QCOMPARE(call(1).cls, RX_CHK_PASS);
        QCOMPARE(call(1).answer.RxBuf[3], UBYTE(0x12));
        QCOMPARE(stats().strayBytes, quint64(7));
    }

    // No request goes out while bytes are arriving: bytes 1 ms apart keep the line busy, and the
    // request follows the last of them by t3.5. A loaded machine may leave a longer gap between two
    // of them, in which the request rightly goes out: such a run proves nothing and is tried again.
    void noRequestWhileBytesArrive() {
        const TAByte request = buildRequest(1, 3, 0x2410, 1);
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::vector<Clock::time_point> written;
            std::atomic<bool> started{false};
            std::thread trickle([&] {
                for (int i = 0; i < 12; ++i) {
                    written.push_back(Clock::now());
                    peer_->write(QByteArray(1, '\0'));
                    started = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            while (!started.load()) std::this_thread::yield();
            const SendError sent = session_.sendIfIdle(request);
            Clock::time_point requested;
            const QByteArray got = peer_->readStamped(8, &requested);
            trickle.join();
            QCOMPARE(sent, SendError::None);
            QCOMPARE(got.right(8), bytesOf(request));
            peer_->write(frame({1, 3, 2, 0, 1}));
            QTRY_COMPARE(callCount(), size_t(attempt + 1));
            bool conclusive = true;
            for (size_t i = 1; i < written.size(); ++i)
                conclusive = conclusive && written[i] - written[i - 1] < silence();
            if (!conclusive) continue;
            QVERIFY2(requested - written.back() >= silence(),
                     qPrintable(QString::number(us(requested - written.back()))));
            return;
        }
        QSKIP("the machine never kept the bytes closer together than the silence");
    }

    // What lies around the answer is dropped and counted: a glitch byte, another station's frame.
    void answerFoundAmongStrayBytes_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("cls");
        const QByteArray read = bytesOf(buildRequest(1, 3, 0x2410, 1));
        const QByteArray answer = frame({1, 3, 2, 0x12, 0x34});
        const QByteArray refusal = frame({1, 0x83, 2});
        QTest::newRow("a glitch before")
            << read << QByteArray(1, '\0') + answer << answer << int(RX_CHK_PASS);
        QTest::newRow("a glitch after") << read << answer + QByteArray(1, '\0') << answer << int(RX_CHK_PASS);
        QTest::newRow("around it") << read << QByteArray("\x00\xFF", 2) + answer + QByteArray(1, '\0')
                                   << answer << int(RX_CHK_PASS);
        QTest::newRow("another station's frame first")
            << read << frame({2, 3, 2, 0x55, 0x55}) + answer << answer << int(RX_CHK_PASS);
        QTest::newRow("a glitch before an exception")
            << read << QByteArray(1, '\0') + refusal << refusal << int(RX_CHK_MOD_ERR1);
        const QByteArray anyRead = bytesOf(buildRequest(255, 3, 0x2504, 1));
        const QByteArray own = frame({7, 3, 2, 0x31, 0x05});
        QTest::newRow("station 255, answered as 7 after a glitch")
            << anyRead << QByteArray(1, '\0') + own << own << int(RX_CHK_PASS);
        const QByteArray coils = bytesOf(buildRequest(1, 1, 0x0000, 10));
        const QByteArray coilAnswer = frame({1, 1, 2, 0xFF, 0x03});
        QTest::newRow("coils, a glitch after")
            << coils << coilAnswer + QByteArray(1, '\0') << coilAnswer << int(RX_CHK_PASS);
    }
    void answerFoundAmongStrayBytes() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, answer);
        QFETCH(int, cls);
        const std::span<const UBYTE> req(reinterpret_cast<const UBYTE *>(request.constData()), 8);
        QCOMPARE(session_.sendIfIdle(req), SendError::None);
        QCOMPARE(peer_->read(8), request);
        peer_->write(received);
        QTRY_COMPARE(callCount(), size_t(1));
        const Call c = call(0);
        QCOMPARE(c.cls, SLONG(cls));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(c.answer.RxBuf.data()), c.answer.received),
                 answer);
        QTRY_COMPARE(stats().strayBytes, quint64(received.size() - answer.size()));
    }

    // Another station's frame alone answers nothing: the exchange waits for its own answer, and at
    // the time-out says what came.
    void otherStationAloneIsAWrongAnswer() {
        QCOMPARE(session_.sendIfIdle(buildRequest(1, 3, 0x2410, 1)), SendError::None);
        QCOMPARE(peer_->read(8).size(), 8);
        peer_->write(frame({2, 3, 2, 0, 1}));
        QTRY_COMPARE(callCount(), size_t(1));
        QCOMPARE(call(0).cls, kRxChkWrongAnswer);
        QCOMPARE(call(0).answer.fault, AnswerFault::Station);
    }

    // With Echo set the adapter's echo of the request comes first: it is stripped; an echo that is
    // not the request ends the exchange as a wrong answer.
    void echoStripped_data() {
        QTest::addColumn<bool>("echoMatches");
        QTest::newRow("echo of the request") << true;
        QTest::newRow("garbled echo") << false;
    }
    void echoStripped() {
        QFETCH(bool, echoMatches);
        g_->StSwPr.BLECHO = true;
        open();
        const TAByte request = buildRequest(1, 3, 0x2410, 1);
        QCOMPARE(session_.sendIfIdle(request), SendError::None);
        QByteArray echo = peer_->read(8);
        QCOMPARE(echo, bytesOf(request));
        if (!echoMatches) echo[5] = char(echo[5] ^ 0x01);
        const QByteArray answer = frame({1, 3, 2, 0x12, 0x34});
        peer_->write(echo + answer);
        QTRY_COMPARE(callCount(), size_t(1));
        const Call c = call(0);
        if (echoMatches) {
            QCOMPARE(c.cls, RX_CHK_PASS);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(c.answer.RxBuf.data()), c.answer.received),
                     answer);
        } else {
            QCOMPARE(c.cls, kRxChkWrongAnswer);
            QCOMPARE(c.answer.fault, AnswerFault::Echo);
        }
    }

    // Each exchange is counted by how it ended, with its round trip; owners add their busy retries.
    void statsCounted() {
        const TAByte request = buildRequest(1, 3, 0x2410, 1);
        QByteArray corrupted = frame({1, 3, 2, 0, 1});
        corrupted[6] = char(corrupted[6] ^ 0x40);
        const QList<QByteArray> answers = {frame({1, 3, 2, 0, 1}), frame({1, 0x83, 2}), QByteArray(),
                                           corrupted};
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QTRY_VERIFY(pub_->linkState().CommIdleFlag.load());
            QCOMPARE(session_.sendIfIdle(request), SendError::None);
            QCOMPARE(peer_->read(8), bytesOf(request));
            peer_->write(answers[i]);
            QTRY_COMPARE(callCount(), size_t(i + 1));
        }
        pub_->link().countBusyRetry();
        QTRY_COMPARE(stats().requests, quint64(4));
        const LineStats::Counts c = stats();
        QCOMPARE(c.answers, quint64(1));
        QCOMPARE(c.exceptions, quint64(1));
        QCOMPARE(c.timeouts, quint64(1));
        QCOMPARE(c.crcErrors, quint64(1));
        QCOMPARE(c.busyRetries, quint64(1));
        QVERIFY(c.roundTripP50 && c.roundTripP99 && *c.roundTripP50 <= *c.roundTripP99);
        QVERIFY(*c.roundTripP50 > microseconds::zero());
        // Opened again, the line starts afresh.
        open();
        QCOMPARE(stats().requests, quint64(0));
        QVERIFY(!stats().roundTripP50);
    }
};

QTEST_GUILESS_MAIN(TestLineRules)
#include "tst_linerules.moc"
