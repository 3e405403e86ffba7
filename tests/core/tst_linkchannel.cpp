// LinkChannel as a reusable class (two instances side by side), the session of an owner (activation
// takes the link over, a session's station, its end, sessions of two owners), the claim of the link
// (atomic, given back on every path, abandoned by a take-over), and the paced worker, over real
// pseudo-terminals.
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "link/linkchannel.h"
#include "link/modbus.h"
#include "link/pacedworker.h"
#include "tests/common/quietwait.h"
#include "tests/core/ptypeer.h"
#include "tests/core/rtuframes.h"

namespace {
using rtutest::frame;
const QByteArray bytesOf(const TAByte &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

constexpr std::chrono::milliseconds kTimeout{100};

// One channel with its own state and peer, and the session of owner 7.
struct Side {
    LinkState state;
    PtyPeer peer;
    std::unique_ptr<LinkChannel> channel;
    std::vector<SLONG> results;
    std::vector<LinkAnswer> answers;
    LinkSession session;

    explicit Side(std::chrono::milliseconds timeout, const char *name) {
        channel = std::make_unique<LinkChannel>(state, timeout, QString::fromLatin1(name));
    }
    void activate(std::optional<UBYTE> station = kStationPerRequest) {
        session = channel->activate(7, station, [this](SLONG cls, const LinkAnswer &a) {
            results.push_back(cls);
            answers.push_back(a);
        });
    }
    PortError open() {
        TStSwPr s;
        s.STRCOMPORT = peer.path();
        s.ENBAUDRATE = BDRT_115200;
        PortError e = channel->open(s);
        activate();
        return e;
    }
    bool idle() const { return state.CommIdleFlag.load(); }
};

// A session's exchanges, recorded.
struct Heard {
    std::vector<SLONG> results;
    std::vector<LinkAnswer> answers;
    OwnerRoutine routine() {
        return [this](SLONG cls, const LinkAnswer &a) {
            results.push_back(cls);
            answers.push_back(a);
        };
    }
};
}  // namespace

class TestLinkChannel : public QObject {
    Q_OBJECT
  private slots:
    // The shared port and the Parameters window's port are two instances: own port, own buffers,
    // own time-out, and an exchange on one never touches the other.
    void twoInstancesKeepTheirOwnStateAndTimeOut() {
        Side shared(std::chrono::milliseconds(100), "link");
        Side params(std::chrono::milliseconds(600), "params-link");
        QVERIFY(shared.open().ok());
        QVERIFY(params.open().ok());
        QElapsedTimer t;
        t.start();
        QCOMPARE(shared.session.sendIfIdle(buildRequest(1, 3, 0x2111, 1)), SendError::None);
        QCOMPARE(params.session.sendIfIdle(buildRequest(255, 3, 0x2504, 1)), SendError::None);
        QCOMPARE(shared.peer.read(8), frame({1, 3, 0x21, 0x11, 0, 1}));
        QCOMPARE(params.peer.read(8), frame({255, 3, 0x25, 0x04, 0, 1}));
        shared.peer.write(frame({1, 3, 2, 0, 9}));
        QTRY_COMPARE(shared.results.size(), size_t(1));
        QCOMPARE(shared.results[0], RX_CHK_PASS);
        QVERIFY(params.results.empty());
        QVERIFY(!params.idle());  // the other link still waits for its own answer
        QTRY_COMPARE_WITH_TIMEOUT(params.results.size(), size_t(1), 3000);
        QVERIFY2(t.elapsed() >= 590, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(params.results[0], RX_CHK_NULL);
        QCOMPARE(shared.results.size(), size_t(1));
        QCOMPARE(shared.state.TxBuf[0], UBYTE(1));
        QCOMPARE(params.state.TxBuf[0], UBYTE(255));
    }

    // A port another program holds is reported as busy, not as a permission problem.
    void portHeldElsewhereIsBusy() {
        Side first(std::chrono::milliseconds(100), "link");
        QVERIFY(first.open().ok());
        LinkState state;
        LinkChannel second(state, std::chrono::milliseconds(100), QStringLiteral("other"));
        TStSwPr s;
        s.STRCOMPORT = first.peer.path();
        const PortError e = second.open(s);
        QVERIFY(!e.ok());
        QVERIFY2(e.message().contains(QStringLiteral("in use by another program")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("group")), qPrintable(e.message()));
    }

    // One device opened under two names (a symlink, as /dev/serial/by-id gives, and the device itself)
    // has one owner: the second is told the port is in use, whichever name comes first.
    void oneOwnerWhateverTheName_data() {
        QTest::addColumn<bool>("firstByLink");
        QTest::addColumn<bool>("secondByLink");
        QTest::newRow("link, then device") << true << false;
        QTest::newRow("device, then link") << false << true;
        QTest::newRow("link, then the same link") << true << true;
    }
    void oneOwnerWhateverTheName() {
        QFETCH(bool, firstByLink);
        QFETCH(bool, secondByLink);
        Side first(std::chrono::milliseconds(100), "link");
        QVERIFY(first.peer.ok());
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("drive"));
        QVERIFY(QFile::link(first.peer.path(), link));
        TStSwPr s;
        s.ENBAUDRATE = BDRT_115200;
        s.STRCOMPORT = firstByLink ? link : first.peer.path();
        QVERIFY(first.channel->open(s).ok());
        LinkState state;
        LinkChannel second(state, std::chrono::milliseconds(100), QStringLiteral("other"));
        s.STRCOMPORT = secondByLink ? link : first.peer.path();
        const PortError e = second.open(s);
        QVERIFY(!e.ok());
        QVERIFY2(e.message().contains(QStringLiteral("in use by another program")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(s.STRCOMPORT), qPrintable(e.message()));  // the name the user gave
        // The terminal is held exclusively too: a program that takes no lock and is not root is
        // refused by the system.
        const int fd =
            ::open(QFile::encodeName(first.peer.path()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        int exclusive = 0;
        QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        ::close(fd);
        QCOMPARE(exclusive, 1);
        // Once the first lets go, the device is free under either name.
        first.channel->close();
        const PortError again = second.open(s);
        QVERIFY2(again.ok(), qPrintable(again.message()));
    }

    // `station`: the session's, -1 for a session that leaves it to each request. Each refusal is
    // the same through each kind of send.
    void sendRefusesWhatItCannotSend_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("error");
        const QByteArray good = frame({1, 3, 0, 0, 0, 1});
        QByteArray badCrc = good;
        badCrc[7] = char(badCrc[7] ^ 1);
        QTest::newRow("good") << good << true << -1 << int(SendError::None);
        QTest::newRow("seven bytes") << good.left(7) << true << -1 << int(SendError::BadFrame);
        QTest::newRow("nine bytes") << good + '\0' << true << -1 << int(SendError::BadFrame);
        QTest::newRow("wrong crc") << badCrc << true << -1 << int(SendError::BadFrame);
        QTest::newRow("port closed") << good << false << -1 << int(SendError::NotOpen);
        QTest::newRow("the session's station") << good << true << 1 << int(SendError::None);
        QTest::newRow("another station") << good << true << 2 << int(SendError::BadFrame);
        QTest::newRow("broadcast from a station's session")
            << frame({0, 6, 0, 0, 0, 1}) << true << 1 << int(SendError::BadFrame);
    }
    void sendRefusesWhatItCannotSend() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, open);
        QFETCH(int, station);
        QFETCH(int, error);
        const std::span<const UBYTE> f(reinterpret_cast<const UBYTE *>(bytes.constData()),
                                       size_t(bytes.size()));
        for (int send = 0; send < 3; ++send) {
            Side side(std::chrono::milliseconds(100), "link");
            if (open) QVERIFY(side.open().ok());
            side.activate(station < 0 ? kStationPerRequest : std::optional<UBYTE>(UBYTE(station)));
            const SendError sent = send == 0   ? side.session.sendIfIdle(f)
                                   : send == 1 ? side.session.tryClaim().send(f)
                                               : side.session.sendStep(f);
            QCOMPARE(int(sent), error);
            if (error != int(SendError::None)) {
                QVERIFY(side.idle());  // nothing claimed, nothing written
                if (open) QCOMPARE(side.peer.read(1, 100), QByteArray());
            }
        }
    }

    void secondRequestWhileBusyIsRefused() {
        Side side(std::chrono::milliseconds(100), "link");
        QVERIFY(side.open().ok());
        QCOMPARE(side.session.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        QCOMPARE(side.session.sendIfIdle(buildRequest(1, 3, 0, 2)), SendError::Busy);
        QCOMPARE(side.peer.read(16, 200).size(), 8);  // one request on the line
    }

    // Of many threads claiming at once through one session, exactly one wins each round. The claims
    // are held through the round; the take-over (another owner's activation) that starts the next one
    // leaves them nothing to give back.
    void claimIsAtomic() {
        LinkState state;
        LinkChannel channel(state, kTimeout, QStringLiteral("link"));
        const LinkSession claiming = channel.activate(1, kStationPerRequest, nullptr);
        LinkSession takingOver;
        constexpr int kThreads = 4;
        constexpr int kRounds = 2000;
        std::atomic<int> wins{0};
        std::atomic<int> arrived{0};
        std::atomic<int> round{-1};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                LinkClaim held;
                for (int r = 0; r < kRounds; ++r) {
                    while (round.load() < r) std::this_thread::yield();
                    held = claiming.tryClaim();
                    if (held) ++wins;
                    ++arrived;
                }
                // Held until the last round is over: given back earlier, it would let another win it.
                while (arrived.load() < kRounds * kThreads) std::this_thread::yield();
            });
        for (int r = 0; r < kRounds; ++r) {
            takingOver = channel.activate(2, kStationPerRequest, nullptr);
            round = r;
            while (arrived.load() < (r + 1) * kThreads) std::this_thread::yield();
        }
        for (std::thread &t : threads) t.join();
        QCOMPARE(wins.load(), kRounds);
    }

    // A claim gives the link back on every path: destroyed unsent, replaced by another, or used by a
    // send that fails; moving it hands it on without giving it back; it sends at most once.
    void claimIsGivenBackOnEveryPath() {
        Side side(kTimeout, "link");
        QVERIFY(side.open().ok());
        {
            LinkClaim claim = side.session.tryClaim();
            QVERIFY(claim);
            QVERIFY(!side.idle());
            QVERIFY(!side.session.tryClaim());  // one claim at a time
            LinkClaim moved = std::move(claim);
            QVERIFY(!claim);
            claim = LinkClaim();  // an empty claim gives nothing back
            QVERIFY(!side.idle());
        }
        QVERIFY(side.idle());

        LinkClaim replaced = side.session.tryClaim();
        replaced = LinkClaim();
        QVERIFY(side.idle());

        LinkClaim refused = side.session.tryClaim();
        QCOMPARE(refused.send(std::span<const UBYTE>()), SendError::BadFrame);
        QVERIFY(!refused);
        QVERIFY(side.idle());

        const TAByte request = buildRequest(1, 3, 0, 1);
        LinkClaim used = side.session.tryClaim();
        QCOMPARE(used.send(request), SendError::None);
        QCOMPARE(used.send(request), SendError::Busy);  // used up
        QCOMPARE(side.peer.read(8), bytesOf(request));
        side.peer.write(frame({1, 3, 2, 0, 5}));
        QTRY_COMPARE(side.results.size(), size_t(1));
        QTRY_VERIFY(side.idle());

        side.channel->close();
        LinkClaim closed = side.session.tryClaim();
        QCOMPARE(closed.send(request), SendError::NotOpen);
        QVERIFY(side.idle());
    }

    // Another owner's activation takes the link over and abandons the exchange in flight: its answer
    // reaches nobody, and its end does not free the link under the owner that took over, whose own
    // exchange then runs as usual.
    void activationAbandonsTheExchangeInFlight() {
        Side side(kTimeout, "link");
        QVERIFY(side.open().ok());
        const TAByte first = buildRequest(1, 3, 0x0001, 1);
        QCOMPARE(side.session.sendIfIdle(first), SendError::None);
        QCOMPARE(side.peer.read(8), bytesOf(first));
        Heard heard;
        const LinkSession other = side.channel->activate(8, kStationPerRequest, heard.routine());
        LinkClaim mine = other.tryClaim();
        QVERIFY(mine);
        side.peer.write(frame({1, 3, 2, 0, 1}));  // the first request's answer
        QVERIFY(quiet::nothingWithin(
            2, kTimeout, [&] { return !side.results.empty() || !heard.results.empty() || side.idle(); }));

        const TAByte second = buildRequest(1, 3, 0x0002, 1);
        QCOMPARE(mine.send(second), SendError::None);
        QCOMPARE(side.peer.read(8), bytesOf(second));
        side.peer.write(frame({1, 3, 2, 0, 2}));
        QTRY_COMPARE(heard.results.size(), size_t(1));
        QCOMPARE(heard.results[0], RX_CHK_PASS);
        QCOMPARE(heard.answers[0].word(0), UWORD(2));
        QTRY_VERIFY(side.idle());
        QVERIFY(side.results.empty());
    }

    // Two owners' sessions on one link, each for its own station: each hears only its own exchanges,
    // a frame to the other's station is refused, and one ending leaves the other as it was.
    void sessionsOfTwoOwners() {
        Side side(kTimeout, "link");
        QVERIFY(side.open().ok());
        Heard one, two;
        LinkSession station1 = side.channel->activate(7, UBYTE(1), one.routine());
        const LinkSession station2 = side.channel->activate(8, UBYTE(2), two.routine());
        QVERIFY(station1 && station2);
        // One exchange through `session`, answered with `value`.
        const auto exchange = [&](const LinkSession &session, const TAByte &request, UBYTE value) {
            QCOMPARE(session.sendIfIdle(request), SendError::None);
            QCOMPARE(side.peer.read(8), bytesOf(request));
            side.peer.write(frame({request[0], 3, 2, 0, value}));
            QTRY_VERIFY(side.idle());
        };

        const TAByte toOne = buildRequest(1, 3, 0x0001, 1);
        const TAByte toTwo = buildRequest(2, 3, 0x0001, 1);
        QCOMPARE(station2.sendIfIdle(toOne), SendError::BadFrame);
        QCOMPARE(station1.sendStep(toTwo), SendError::BadFrame);
        QVERIFY(side.idle());
        QCOMPARE(side.peer.read(1, 100), QByteArray());

        exchange(station1, toOne, 1);
        exchange(station2, toTwo, 2);
        QCOMPARE(one.results.size(), size_t(1));
        QCOMPARE(two.results.size(), size_t(1));
        QCOMPARE(two.answers[0].word(0), UWORD(2));

        station1.reset();
        QVERIFY(!station1 && station2);
        QCOMPARE(station1.sendIfIdle(toOne), SendError::NotOpen);  // an ended session sends nothing
        exchange(station2, toTwo, 3);
        QCOMPARE(two.results.size(), size_t(2));
        QCOMPARE(two.answers[1].word(0), UWORD(3));
        QCOMPARE(one.results.size(), size_t(1));
        QVERIFY(side.results.empty());
    }

    // One session per owner: the owner's next activation ends the session it still holds, which
    // then sends nothing and hears nothing.
    void laterActivationOfAnOwnerEndsItsEarlierSession() {
        Side side(kTimeout, "link");
        QVERIFY(side.open().ok());
        Heard earlier;
        const LinkSession first = side.channel->activate(7, kStationPerRequest, earlier.routine());
        side.activate();
        QVERIFY(!first && side.session);
        QCOMPARE(first.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::NotOpen);
        QVERIFY(!first.tryClaim());
        QCOMPARE(side.session.sendIfIdle(buildRequest(1, 3, 0, 2)), SendError::None);
        QCOMPARE(side.peer.read(8).size(), 8);
        side.peer.write(frame({1, 3, 2, 0, 4}));
        QTRY_COMPARE(side.results.size(), size_t(1));
        QVERIFY(earlier.results.empty());
    }

    // An overriding send goes out on a busy link; the answer that follows belongs to it, and only once.
    void overridingSendTakesTheAnswer() {
        Side side(kTimeout, "link");
        QVERIFY(side.open().ok());
        const TAByte first = buildRequest(1, 3, 0x0001, 1);
        const TAByte second = buildRequest(1, 6, 0x0002, 9);
        QCOMPARE(side.session.sendIfIdle(first), SendError::None);
        QCOMPARE(side.peer.read(8), bytesOf(first));
        QCOMPARE(side.session.sendIfIdle(second), SendError::Busy);
        QCOMPARE(side.session.sendStep(second), SendError::None);  // a step on the serial line
        QCOMPARE(side.peer.read(8), bytesOf(second));
        side.peer.write(bytesOf(second));  // a write is answered by its echo
        QTRY_COMPARE(side.results.size(), size_t(1));
        QCOMPARE(side.results[0], RX_CHK_PASS);
        QCOMPARE(side.answers[0].request[1], UBYTE(6));
        QTRY_VERIFY(side.idle());
        QVERIFY(quiet::nothingWithin(2, kTimeout, [&] { return side.results.size() > 1; }));
    }

    // An ended session sends nothing; an exchange of a session without routine still frees the link.
    void sessionEndsWhenItGoes() {
        Side side(std::chrono::milliseconds(50), "link");
        QVERIFY(side.open().ok());
        QVERIFY(side.session);
        side.session.reset();
        QVERIFY(!side.session);
        QCOMPARE(side.session.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::NotOpen);
        QCOMPARE(side.peer.read(1, 50), QByteArray());
        const LinkSession nobody = side.channel->activate(8, kStationPerRequest, nullptr);
        QCOMPARE(nobody.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        QTRY_VERIFY(side.idle());  // an exchange without routine still frees the link
        QVERIFY(
            quiet::nothingWithin(1, std::chrono::milliseconds(50), [&] { return !side.results.empty(); }));
    }

    // Ending the session while its routine runs on the link thread returns only after the call.
    void sessionWaitsOutACallInFlight() {
        Side side(std::chrono::milliseconds(50), "link");
        QVERIFY(side.open().ok());
        std::atomic<bool> entered{false}, finished{false};
        side.session = side.channel->activate(
            7, kStationPerRequest,
            [&](SLONG, const LinkAnswer &) {
                entered = true;
                std::this_thread::sleep_for(3 * kTimeout);  // a slow routine
                finished = true;
            },
            LinkChannel::OwnerThread::Link);
        QCOMPARE(side.session.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        QElapsedTimer t;
        t.start();
        while (!entered && t.elapsed() < 2000) std::this_thread::yield();
        QVERIFY(entered);
        side.session.reset();
        QVERIFY(finished);
    }

    void sessionMayOutliveTheChannel() {
        LinkSession session;
        {
            LinkState state;
            LinkChannel channel(state, std::chrono::milliseconds(100), QStringLiteral("link"));
            session = channel.activate(3, kStationPerRequest, [](SLONG, const LinkAnswer &) {});
        }
        QVERIFY(session);
        session.reset();
        QVERIFY(!session);
    }

    void pacedWorkerKeepsAbsoluteDueTimes_data() {
        QTest::addColumn<int>("spinAheadMs");
        QTest::newRow("sleeping to each due time") << 0;
        QTest::newRow("polling the last 5 ms") << 5;
    }

    void pacedWorkerKeepsAbsoluteDueTimes() {
        QFETCH(int, spinAheadMs);
        using Clock = PacedWorker::Clock;
        PacedWorker worker;
        std::vector<Clock::duration> lateness;
        std::vector<Clock::time_point> dues;
        std::mutex m;
        const auto period = std::chrono::milliseconds(20);
        const Clock::time_point t0 = Clock::now() + period;
        worker.start(
            t0,
            [&](Clock::time_point due) -> std::optional<Clock::time_point> {
                std::lock_guard lock(m);
                lateness.push_back(Clock::now() - due);
                dues.push_back(due);
                if (lateness.size() == 10) return std::nullopt;
                // A slow step does not shift the next due time.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return due + period;
            },
            std::chrono::milliseconds(spinAheadMs));
        QTRY_VERIFY_WITH_TIMEOUT((std::lock_guard(m), lateness.size() == 10), 3000);
        worker.stop();
        for (size_t i = 0; i < dues.size(); ++i) {
            QVERIFY(lateness[i] >= Clock::duration::zero());  // never early
            QVERIFY(dues[i] == t0 + int(i) * period);
        }
        QVERIFY(!worker.running());
    }

    void pacedWorkerStopsAtOnce_data() {
        QTest::addColumn<int>("spinAheadMs");
        QTest::newRow("asleep") << 0;
        QTest::newRow("polling the clock") << 2 * 3600 * 1000;
    }

    void pacedWorkerStopsAtOnce() {
        QFETCH(int, spinAheadMs);
        using Clock = PacedWorker::Clock;
        PacedWorker worker;
        std::atomic<int> steps{0};
        worker.start(
            Clock::now() + std::chrono::hours(1),
            [&](Clock::time_point) {
                ++steps;
                return std::optional<Clock::time_point>{};
            },
            std::chrono::milliseconds(spinAheadMs));
        if (spinAheadMs > 0) QTest::qWait(50);  // into the polling stretch
        QElapsedTimer t;
        t.start();
        worker.stop();
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(steps.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkChannel)
#include "tst_linkchannel.moc"
