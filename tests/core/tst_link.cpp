// The shared port and the receive path, over a real pseudo-terminal through QSerialPort.
#include <QtTest>

#include <thread>

#include "core/modbus.h"
#include "core/tfmpublic.h"
#include "tests/core/ptypeer.h"

namespace {
struct Call {
    SLONG cls;
    LinkAnswer answer;
    bool onUiThread;
};

QByteArray frame(TAByte body) {
    appendCrc(body);
    return QByteArray(reinterpret_cast<const char *>(body.data()), qsizetype(body.size()));
}
}  // namespace

class TestLink : public QObject {
    Q_OBJECT
    std::unique_ptr<Globals> g_;
    std::unique_ptr<TfmPublic> pub_;
    std::unique_ptr<PtyPeer> peer_;
    std::vector<Call> calls_;
    LinkOwner owner_;

    void sendRead(int count) {
        const TAByte req = buildRequest(1, 3, 0x2410, UWORD(count));
        QCOMPARE(pub_->link().sendIfIdle(TASK_CMD_SINGLE, req), SendError::None);
        QCOMPARE(peer_->read(8), frame({1, 3, 0x24, 0x10, 0, UBYTE(count)}));
    }

  private slots:
    void init() {
        g_ = std::make_unique<Globals>();
        g_->link.WorkFlag = true;
        peer_ = std::make_unique<PtyPeer>();
        QVERIFY(peer_->ok());
        g_->StSwPr.STRCOMPORT = peer_->path();
        pub_ = std::make_unique<TfmPublic>(*g_);
        owner_ = pub_->link().registerOwner(TASK_CMD_SINGLE, [this](SLONG cls, const LinkAnswer &a) {
            calls_.push_back({cls, a, QThread::currentThread() == qApp->thread()});
        });
        calls_.clear();
        QVERIFY(pub_->OpenComPort().ok());
        QVERIFY(pub_->isOpen());
        pub_->link().markIdle();
    }
    void cleanup() {
        owner_.reset();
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
        pub_->link().markIdle();
        sendRead(1);
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QVERIFY(calls_[0].onUiThread);
        QVERIFY(g_->link.CommIdleFlag);
        QCOMPARE(peer_->read(1, 50), QByteArray());  // the request went out once
    }

    void answerInSeveralChunks() {
        sendRead(3);
        const QByteArray answer = frame({1, 3, 6, 0, 1, 0, 2, 0, 3});
        QSignalSpy timeouts(&pub_->link(), &LinkChannel::answerTimedOut);
        peer_->write(answer.left(2));
        QTest::qWait(5);
        peer_->write(answer.mid(2, 5));
        QTest::qWait(5);
        peer_->write(answer.mid(7));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_PASS);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(calls_[0].answer.RxBuf.data()), answer.size()),
                 answer);
        QTest::qWait(150);
        QCOMPARE(timeouts.count(), 0);  // a complete answer stops the time-out
        QCOMPARE(calls_.size(), size_t(1));
    }

    void exceptionEndsAtTimeOutOnce() {
        QElapsedTimer t;
        t.start();
        QSignalSpy timeouts(&pub_->link(), &LinkChannel::answerTimedOut);
        sendRead(1);
        peer_->write(frame({1, 0x83, 2}));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QVERIFY(t.elapsed() >= 95);
        QCOMPARE(calls_[0].cls, RX_CHK_MOD_ERR1);
        QTest::qWait(200);
        QCOMPARE(timeouts.count(), 1);
        QCOMPARE(calls_.size(), size_t(1));
    }

    void silentPeerTimesOutOnce() {
        QSignalSpy timeouts(&pub_->link(), &LinkChannel::answerTimedOut);
        sendRead(1);
        QVERIFY(!g_->link.CommIdleFlag);
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_NULL);
        QTest::qWait(250);
        QCOMPARE(timeouts.count(), 1);
        QVERIFY(g_->link.CommIdleFlag);
    }

    void lateAnswerIsCountedFromZero() {
        sendRead(1);
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_NULL);
        peer_->write(frame({1, 3, 2, 0xAB, 0xCD}));
        QTRY_COMPARE(calls_.size(), size_t(2));
        QCOMPARE(calls_[1].cls, RX_CHK_PASS);
    }

    void overlongAnswerEndsAsOtherError() {
        sendRead(1);
        peer_->write(frame({1, 3, 2, 0x12, 0x34}) + QByteArray("\x55\x66", 2));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_OTHER_ERR);
    }

    void answerLongerThanRxBufIsNeverStoredBeyondIt() {
        sendRead(40);  // expects 85 bytes, more than RxBuf holds
        TAByte body{1, 3, 80};
        for (int i = 0; i < 80; ++i) body.push_back(UBYTE(i));
        peer_->write(frame(body));
        QTRY_COMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].cls, RX_CHK_OTHER_ERR);
        QCOMPARE(calls_[0].answer.received, SLONG(kRxBufSize));
        QCOMPARE(int(calls_[0].answer.RxCntExpect), 85);
    }

    void workFlagClearDropsTheExchange() {
        g_->link.WorkFlag = false;
        QSignalSpy timeouts(&pub_->link(), &LinkChannel::answerTimedOut);
        sendRead(1);
        peer_->write(frame({1, 3, 2, 0x12, 0x34}));
        QTest::qWait(250);
        QCOMPARE(timeouts.count(), 0);
        QVERIFY(calls_.empty());
        QVERIFY(!g_->link.CommIdleFlag);
        QCOMPARE(g_->link.RxdCnt.load(), 7);
    }

    void noOwnerMakesTheLinkIdle() {
        QCOMPARE(pub_->link().sendIfIdle(0, buildRequest(1, 3, 0, 1)), SendError::None);
        QCOMPARE(peer_->read(8).size(), 8);
        QVERIFY(!g_->link.CommIdleFlag);
        QTRY_VERIFY(g_->link.CommIdleFlag.load());
        QVERIFY(calls_.empty());
    }

    void sendFromWorkerThreadOwnerRunsOnUiThread() {
        std::thread worker(
            [this] { pub_->link().send(TASK_CMD_SINGLE, buildRequest(1, 6, 0x0102, 0x0304)); });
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
        const LinkOwner owner = pub_->link().registerOwner(
            TASK_SEQUENCE, [&](SLONG cls, const LinkAnswer &) { seen = cls; },
            LinkChannel::OwnerThread::Link);
        pub_->link().send(TASK_SEQUENCE, buildRequest(1, 3, 0, 1));
        QCOMPARE(peer_->read(8).size(), 8);
        peer_->write(frame({1, 3, 2, 0, 7}));
        // Without spinning the UI event loop the link still becomes idle.
        QElapsedTimer t;
        t.start();
        while (!g_->link.CommIdleFlag && t.elapsed() < 2000) QThread::msleep(1);
        QVERIFY(g_->link.CommIdleFlag);
        QCOMPARE(seen.load(), RX_CHK_PASS);
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
