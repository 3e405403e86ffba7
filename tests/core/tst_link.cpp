// The shared port and the receive path, over a real pseudo-terminal through QSerialPort.
#include <QAbstractEventDispatcher>
#include <QtTest>

#include <thread>

#include "link/modbus.h"
#include "link/tfmpublic.h"
#include "tests/common/quietwait.h"
#include "tests/core/ptypeer.h"
#include "tests/core/rtuframes.h"

namespace {
using rtutest::frame;
struct Call {
    SLONG cls;
    LinkAnswer answer;
    bool onUiThread;
};

constexpr std::chrono::milliseconds kTimeout = TfmPublic::kAnswerTimeout;
}  // namespace

class TestLink : public QObject {
    Q_OBJECT
    std::unique_ptr<Globals> g_;
    std::unique_ptr<TfmPublic> pub_;
    std::unique_ptr<PtyPeer> peer_;
    std::vector<Call> calls_;
    LinkSession session_;

    // As a window does on activation.
    void activate() {
        session_ = pub_->link().activate(
            TASK_CMD_SINGLE, kStationPerRequest, [this](SLONG cls, const LinkAnswer &a) {
                calls_.push_back({cls, a, QThread::currentThread() == qApp->thread()});
            });
    }
    void sendRead(int count) {
        const TAByte req = buildRequest(1, 3, 0x2410, UWORD(count));
        QCOMPARE(session_.sendIfIdle(req), SendError::None);
        QCOMPARE(peer_->read(8), frame({1, 3, 0x24, 0x10, 0, UBYTE(count)}));
    }
    // Exchanges that ended by their answer's bytes, not by the time-out.
    quint64 answered() const { return pub_->link().roundTrip().count; }

  private slots:
    void init() {
        g_ = std::make_unique<Globals>();
        peer_ = std::make_unique<PtyPeer>();
        QVERIFY(peer_->ok());
        g_->StSwPr.STRCOMPORT = peer_->path();
        pub_ = std::make_unique<TfmPublic>(*g_);
        calls_.clear();
        QVERIFY(pub_->OpenComPort().ok());
        QVERIFY(pub_->isOpen());
        activate();
    }
    void cleanup() {
        session_.reset();
        pub_.reset();
        peer_.reset();
        g_.reset();
    }

    void openMissingDevice() {
        g_->StSwPr.STRCOMPORT = QStringLiteral("/dev/velmora-no-such-port");
        const PortError e = pub_->OpenComPort();
        QVERIFY(!e.ok());
        QVERIFY(e.message().contains(QStringLiteral("/dev/velmora-no-such-port")));
        QVERIFY(!pub_->isOpen());
        pub_->CloseComPort();  // closing a closed port does nothing
        QVERIFY(!pub_->isOpen());
    }

    void openTwiceKeepsOnePortWithCurrentSettings() {
        g_->StSwPr.ENBAUDRATE = BDRT_115200;
        g_->StSwPr.ENSTOPBITS = 1;
        QVERIFY(pub_->OpenComPort().ok());
        QVERIFY(pub_->isOpen());
        activate();
        sendRead(1);
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QVERIFY(calls_[0].onUiThread);
        QVERIFY(pub_->linkState().CommIdleFlag);
        QCOMPARE(peer_->read(1, 50), QByteArray());  // the request went out once
    }

    void answerInSeveralChunks() {
        sendRead(3);
        const QByteArray answer = frame({1, 3, 6, 0, 1, 0, 2, 0, 3});
        // Each part is in before the next is written: three reports of the port. The link thread
        // counts them without this thread, which only watches: all three must come within the
        // answer time-out, so no event loop turn (and its polling step) stands between them.
        const auto countReaches = [this](int n) {
            QDeadlineTimer bound(kTimeout);
            while (pub_->linkState().RxdCnt.load() < n && !bound.hasExpired()) std::this_thread::yield();
            return pub_->linkState().RxdCnt.load() == n;
        };
        peer_->write(answer.left(2));
        QVERIFY(countReaches(2));
        peer_->write(answer.mid(2, 5));
        QVERIFY(countReaches(7));
        peer_->write(answer.mid(7));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(calls_[0].answer.RxBuf.data()), answer.size()),
                 answer);
        // A complete answer ends the exchange, not the time-out, and it is dispatched once.
        QCOMPARE(answered(), quint64(1));
        QVERIFY(quiet::nothingWithin(2, kTimeout, [&] { return calls_.size() > 1; }));
    }

    // An exception answer ends the exchange as soon as its five bytes are in, not at the time-out.
    void exceptionEndsAsSoonAsItIsIn() {
        sendRead(1);
        peer_->write(frame({1, 0x83, 2}));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_MOD_ERR1);
        QCOMPARE(calls_[0].answer.exceptionCode, 2);
        // Ended by its bytes, not by the time-out, and dispatched once.
        QCOMPARE(answered(), quint64(1));
        QVERIFY(quiet::nothingWithin(2, kTimeout, [&] { return calls_.size() > 1; }));
    }

    // A slave that answers with well-formed frames that do not answer the request never passes.
    void misbehavingSlaveNeverPasses_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("fault");
        const TAByte read = buildRequest(1, 3, 0x2410, 1);
        const TAByte write = buildRequest(1, 6, 0x0100, 0x1388);
        const auto bytes = [](const TAByte &b) {
            return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
        };
        QTest::newRow("wrong station") << bytes(read) << frame({2, 3, 2, 0, 1}) << int(AnswerFault::Station);
        QTest::newRow("wrong function")
            << bytes(read) << frame({1, 4, 2, 0, 1}) << int(AnswerFault::Function);
        QTest::newRow("wrong byte count")
            << bytes(read) << frame({1, 3, 4, 0, 1}) << int(AnswerFault::ByteCount);
        QTest::newRow("wrong echo") << bytes(write) << frame({1, 6, 1, 0, 0x13, 0x89})
                                    << int(AnswerFault::Echo);
    }
    void misbehavingSlaveNeverPasses() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(int, fault);
        const std::span<const UBYTE> req(reinterpret_cast<const UBYTE *>(request.constData()), 8);
        QCOMPARE(session_.sendIfIdle(req), SendError::None);
        QCOMPARE(peer_->read(8), request);
        peer_->write(answer);
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, kRxChkWrongAnswer);
        QCOMPARE(int(calls_[0].answer.fault), fault);
    }

    void broadcastWriteIsNeverATimeOut() {
        QCOMPARE(session_.sendIfIdle(buildRequest(0, 6, 0x0100, 1)), SendError::None);
        QCOMPARE(peer_->read(8).size(), 8);
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QVERIFY(pub_->linkState().CommIdleFlag);
        QVERIFY(quiet::nothingWithin(2, kTimeout, [&] { return calls_.size() > 1; }));
    }

    void silentPeerTimesOutOnce() {
        sendRead(1);
        QVERIFY(!pub_->linkState().CommIdleFlag);
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_NULL);
        QCOMPARE(answered(), quint64(0));
        QVERIFY(quiet::nothingWithin(2, kTimeout, [&] { return calls_.size() > 1; }));
        QVERIFY(pub_->linkState().CommIdleFlag);
    }

    // A link thread held up past the time-out has not watched the line: the answer that comes as it
    // wakes is taken, and a peer that stays silent times out once, a time-out after the wake-up.
    void heldUpLinkThreadWatchesOnceMore() {
        std::atomic<QThread *> linkThread{nullptr};
        {
            const LinkSession probe = pub_->link().activate(
                TASK_SEQUENCE, kStationPerRequest,
                [&](SLONG, const LinkAnswer &) { linkThread = QThread::currentThread(); },
                LinkChannel::OwnerThread::Link);
            QCOMPARE(probe.sendIfIdle(buildRequest(1, 3, 0x2410, 1)), SendError::None);
            QCOMPARE(peer_->read(8).size(), 8);
            peer_->write(frame({1, 3, 2, 0, 0}));
            QTRY_VERIFY(linkThread.load() != nullptr && pub_->linkState().CommIdleFlag.load());
        }
        const quint64 answeredBefore = answered();
        QObject *const dispatcher = QAbstractEventDispatcher::instance(linkThread.load());
        QVERIFY(dispatcher);
        std::atomic<bool> woke{false};
        const auto holdUp = [&] {
            woke = false;
            QMetaObject::invokeMethod(
                dispatcher,
                [&] {
                    std::this_thread::sleep_for(3 * kTimeout);
                    woke = true;
                },
                Qt::QueuedConnection);
        };
        sendRead(1);  // the request is on the line: its time-out runs
        holdUp();
        while (!woke.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QCOMPARE(calls_[0].answer.RxBuf[3], UBYTE(0x12));
        QCOMPARE(answered(), answeredBefore + 1);  // by its bytes, not by the time-out

        QElapsedTimer elapsed;
        elapsed.start();
        sendRead(1);
        holdUp();
        QTRY_COMPARE_WITH_TIMEOUT(calls_.size(), size_t(2), 10'000);
        QCOMPARE(calls_[1].cls, RX_CHK_NULL);
        QCOMPARE(answered(), answeredBefore + 1);
        QVERIFY(elapsed.elapsed() >= 4 * kTimeout.count());
    }

    // Bytes that come while no request is outstanding are noise: a late answer after a time-out is
    // not dispatched, and noise before a request does not shift its answer.
    void noiseBetweenExchangesIsDropped() {
        sendRead(1);
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_NULL);
        peer_->write(frame({1, 3, 2, 0xAB, 0xCD}));
        peer_->write(QByteArray("\x55\xAA\x00", 3));
        QVERIFY(quiet::nothingWithin(2, kTimeout, [&] { return calls_.size() > 1; }));
        sendRead(1);
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(calls_.size(), size_t(2));
        QCOMPARE(calls_[1].cls, RX_CHK_PASS);
        QCOMPARE(calls_[1].answer.RxBuf[3], UBYTE(0x12));
    }

    // The bytes after a whole answer are no part of it: the answer passes, and they are dropped.
    void overlongAnswerPassesWithoutItsTail() {
        sendRead(1);
        peer_->write(frame({1, 3, 2, 0x12, 0x34}) + QByteArray("\x55\x66", 2));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QCOMPARE(calls_[0].answer.received, 7);
        QTRY_COMPARE(pub_->link().lineStats().strayBytes, quint64(2));
    }

    void readOf100RegistersPasses() {
        sendRead(100);
        TAByte body{1, 3, 200};
        for (int i = 0; i < 200; ++i) body.push_back(UBYTE(i));
        peer_->write(frame(body));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QCOMPARE(calls_[0].answer.RxCntExpect, 205);
        QCOMPARE(calls_[0].answer.RxBuf[204 - 2], UBYTE(199));
    }

    void answerLongerThanRxBufIsNeverStoredBeyondIt() {
        sendRead(125);  // 255 bytes expected; the slave sends 300
        peer_->write(QByteArray(300, '\x01'));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_OTHER_ERR);
        QCOMPARE(calls_[0].answer.received, SLONG(kRxBufSize));
        QCOMPARE(calls_[0].answer.RxCntExpect, 255);
    }

    // A session that ends with its request on the line (a stopped sequence): the answer ends the
    // exchange and is dropped, and the link stays busy until the next activation takes it over.
    void endedSessionDropsTheExchange() {
        LinkSession ending =
            pub_->link().activate(TASK_SEQUENCE, kStationPerRequest, [this](SLONG cls, const LinkAnswer &a) {
                calls_.push_back({cls, a, true});
            });
        QCOMPARE(ending.sendIfIdle(buildRequest(1, 3, 0x2410, 1)), SendError::None);
        QCOMPARE(peer_->read(8).size(), 8);
        ending.reset();
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(pub_->linkState().RxdCnt.load(), 7);
        QVERIFY(quiet::nothingWithin(
            2, kTimeout, [&] { return !calls_.empty() || pub_->linkState().CommIdleFlag.load(); }));
        QCOMPARE(pub_->linkState().RxdCnt.load(), 7);
        QCOMPARE(answered(), quint64(1));  // its bytes ended it, not the time-out
        // The link stays busy until an owner takes it over, as an activation does.
        QCOMPARE(session_.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::Busy);
        activate();
        QVERIFY(pub_->linkState().CommIdleFlag);
    }

    void noRoutineMakesTheLinkIdle() {
        const LinkSession nobody = pub_->link().activate(0, kStationPerRequest, nullptr);
        QCOMPARE(nobody.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        QCOMPARE(peer_->read(8).size(), 8);
        QVERIFY(!pub_->linkState().CommIdleFlag);
        QTRY_VERIFY(pub_->linkState().CommIdleFlag.load());
        QVERIFY(calls_.empty());
    }

    void sendFromWorkerThreadOwnerRunsOnUiThread() {
        std::thread worker([this] { session_.sendIfIdle(buildRequest(1, 6, 0x0102, 0x0304)); });
        worker.join();
        const QByteArray req = peer_->read(8);
        QCOMPARE(req.size(), 8);
        peer_->write(req);  // a write is answered by its echo
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QVERIFY(calls_[0].onUiThread);
    }

    void linkThreadOwnerSetsIdleWithoutUiThread() {
        std::atomic<int> seen{-1};
        const LinkSession session = pub_->link().activate(
            TASK_SEQUENCE, kStationPerRequest, [&](SLONG cls, const LinkAnswer &) { seen = cls; },
            LinkChannel::OwnerThread::Link);
        QCOMPARE(session.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        QCOMPARE(peer_->read(8).size(), 8);
        peer_->write(frame({1, 3, 2, 0, 7}));
        // Without spinning the UI event loop the link still becomes idle.
        QDeadlineTimer bound(20 * kTimeout);
        while (!pub_->linkState().CommIdleFlag && !bound.hasExpired()) std::this_thread::yield();
        QVERIFY(pub_->linkState().CommIdleFlag);
        QCOMPARE(seen.load(), RX_CHK_PASS);
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
