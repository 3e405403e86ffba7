// The link over a network, against the simulated drive on the loopback address: Modbus TCP, RTU over
// TCP and RTU over UDP through the same LinkChannel, answers split over segments or merged with a
// late one, a lost or late datagram, a wrong transaction or unit id refused like a wrong station,
// and connections refused, dropped while idle (connected again) and dropped during an exchange (the
// link is lost).
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/linkchannel.h"
#include "link/modbus.h"
#include "link/registers.h"
#include "sim/drivesim.h"
#include "sim/tcpfront.h"
#include "sim/udpfront.h"

Q_DECLARE_METATYPE(sim::NetProtocol)

namespace {

constexpr std::chrono::milliseconds kTimeout{300};
constexpr UBYTE kTask = 7;

struct Rig {
    sim::DriveSim drive;
    std::unique_ptr<sim::NetFront> front;
    LinkState state;
    std::unique_ptr<LinkChannel> channel;
    std::vector<SLONG> results;
    std::vector<LinkAnswer> answers;
    LinkSession session;
    TStSwPr settings;

    explicit Rig(sim::NetProtocol protocol) : front(sim::makeNetFront(drive, protocol)) {
        channel = std::make_unique<LinkChannel>(state, std::chrono::milliseconds(100), QStringLiteral("net"));
        chooseTransport(settings, *transportForScheme(sim::netProtocolScheme(protocol)));
        settings.STRNETHOST = QStringLiteral("127.0.0.1");
        settings.SLNETTIMEOUT = int(kTimeout.count());
    }
    // The front of a TCP or a UDP protocol, for what only it does.
    sim::TcpFront &tcp() { return dynamic_cast<sim::TcpFront &>(*front); }
    sim::UdpFront &udp() { return dynamic_cast<sim::UdpFront &>(*front); }
    bool start() {
        if (!front->listen(QStringLiteral("127.0.0.1"), 0)) return false;
        settings.SLNETPORT = front->port();
        const PortError e = channel->open(settings);
        session = channel->activate(kTask, kStationPerRequest, [this](SLONG cls, const LinkAnswer &a) {
            results.push_back(cls);
            answers.push_back(a);
        });
        return e.ok();
    }
    // Sends a one-register read and waits for its exchange to end; its class.
    SLONG read(UBYTE station, UWORD address) {
        const size_t before = results.size();
        if (session.sendIfIdle(buildRequest(station, reg::FN_READ_HOLDING, address, 1)) != SendError::None)
            return -1;
        if (!QTest::qWaitFor([&] { return results.size() > before; }, int(3 * kTimeout.count()))) return -2;
        return results.back();
    }
};

}  // namespace

class TestNetLink : public QObject {
    Q_OBJECT
  private slots:
    void exchangesOverEveryProtocol_data() { protocols(true); }
    void exchangesOverEveryProtocol() {
        QFETCH(sim::NetProtocol, protocol);
        Rig rig(protocol);
        QVERIFY(rig.start());
        QCOMPARE(QLatin1String(rig.channel->transport().scheme), sim::netProtocolScheme(protocol));
        QCOMPARE(rig.channel->answerTimeout(), kTimeout);
        QVERIFY(rig.channel->describe().endsWith(QStringLiteral("://127.0.0.1:%1").arg(rig.front->port())));
        rig.drive.setReg(reg::GROUP_COUNT, 0x0107);
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_PASS);
        QCOMPARE(rig.answers.back().word(0), UWORD(0x0107));
        // Station 255 goes to the unit id of the settings (1) on Modbus TCP and is answered as itself.
        QCOMPARE(rig.read(kAnyStation, reg::GROUP_COUNT), RX_CHK_PASS);
        QCOMPARE(rig.channel->roundTrip().count, quint64(2));
        QVERIFY(rig.channel->roundTrip().last.count() > 0);
    }

    void answerInPiecesIsReassembled_data() { protocols(); }
    void answerInPiecesIsReassembled() {
        QFETCH(sim::NetProtocol, protocol);
        Rig rig(protocol);
        QVERIFY(rig.start());
        rig.drive.setFault(sim::Fault::Split, 1);
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_PASS);
    }

    // The answer of a timed-out request comes in one segment with the next answer: it is dropped,
    // never taken as the next one.
    void lateAnswerIsNeverTheNextOne_data() { protocols(); }
    void lateAnswerIsNeverTheNextOne() {
        QFETCH(sim::NetProtocol, protocol);
        Rig rig(protocol);
        QVERIFY(rig.start());
        rig.drive.setReg(reg::GROUP_COUNT, 0x0107);
        rig.drive.setReg(reg::DRIVE_TYPE, 0x1234);
        rig.drive.setFault(sim::Fault::Late, 1);
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_NULL);
        // Modbus TCP drops the late answer by its transaction id; RTU over TCP opened a clean
        // connection after the time-out, which the late answer never reaches.
        QCOMPARE(rig.read(1, reg::DRIVE_TYPE), RX_CHK_PASS);
        QCOMPARE(rig.answers.back().word(0), UWORD(0x1234));
        QCOMPARE(rig.tcp().accepted(), quint64(protocol == sim::NetProtocol::ModbusTcp ? 1 : 2));
    }

    // RTU over UDP: a request datagram lost on the way ends as a time-out, and the next exchange gets
    // its own answer. An answer that comes after its time-out goes to the port its request came
    // from, which the link has left: the next exchange, from a new port, never takes it for its own.
    void lostAndLateDatagramsAreTimeOuts() {
        Rig rig(sim::NetProtocol::RtuOverUdp);
        QVERIFY(rig.start());
        rig.drive.setReg(reg::GROUP_COUNT, 0x0107);
        rig.drive.setReg(reg::DRIVE_TYPE, 0x1234);
        rig.front->dropRequests(1);
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_NULL);
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_PASS);
        QCOMPARE(rig.answers.back().word(0), UWORD(0x0107));
        rig.drive.setFault(sim::Fault::Late, 1);
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_NULL);
        QCOMPARE(rig.read(1, reg::DRIVE_TYPE), RX_CHK_PASS);
        QCOMPARE(rig.answers.back().word(0), UWORD(0x1234));
        QCOMPARE(rig.udp().senders(), quint64(3));  // a port of its own after each time-out
        QCOMPARE(rig.results.size(), size_t(4));
    }

    // A request to any station goes to the unit id of the settings on Modbus TCP: the answer must come
    // from that unit, as a request to one station must come from that station.
    void wrongIdsAreRefused_data() {
        QTest::addColumn<sim::NetProtocol>("protocol");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("says");
        QTest::newRow("tcp, transaction")
            << sim::NetProtocol::ModbusTcp << 1 << int(sim::Fault::WrongTransaction)
            << int(AnswerFault::Transaction) << "the answer of another transaction";
        QTest::newRow("tcp, unit") << sim::NetProtocol::ModbusTcp << 1 << int(sim::Fault::WrongStation)
                                   << int(AnswerFault::Station) << "station 02, request to 01";
        QTest::newRow("tcp, unit of a request to any station")
            << sim::NetProtocol::ModbusTcp << int(kAnyStation) << int(sim::Fault::WrongStation)
            << int(AnswerFault::Station) << "station 02, request to 01";
        QTest::newRow("rtu-tcp, station")
            << sim::NetProtocol::RtuOverTcp << 1 << int(sim::Fault::WrongStation) << int(AnswerFault::Station)
            << "station 02, request to 01";
        QTest::newRow("rtu-udp, station")
            << sim::NetProtocol::RtuOverUdp << 1 << int(sim::Fault::WrongStation) << int(AnswerFault::Station)
            << "station 02, request to 01";
    }
    void wrongIdsAreRefused() {
        QFETCH(sim::NetProtocol, protocol);
        QFETCH(int, station);
        QFETCH(int, fault);
        QFETCH(int, found);
        QFETCH(QString, says);
        Rig rig(protocol);
        QVERIFY(rig.start());
        rig.drive.setFault(sim::Fault(fault), 1);
        QCOMPARE(rig.read(UBYTE(station), reg::GROUP_COUNT), kRxChkWrongAnswer);
        const LinkAnswer &a = rig.answers.back();
        QCOMPARE(int(a.fault), found);
        QCOMPARE(wrongAnswerText(a.fault, a.request, a.answer()), says);
        QCOMPARE(rig.read(UBYTE(station), reg::GROUP_COUNT), RX_CHK_PASS);
    }

    void refusedHostIsSaidInWords() {
        sim::DriveSim drive;
        quint16 freePort = 0;
        {
            sim::TcpFront probe(drive, sim::NetProtocol::ModbusTcp);
            QVERIFY(probe.listen(QStringLiteral("127.0.0.1"), 0));
            freePort = probe.port();
        }
        Rig rig(sim::NetProtocol::ModbusTcp);
        rig.settings.SLNETPORT = freePort;
        const PortError e = rig.channel->open(rig.settings);
        QVERIFY(!e.ok());
        QVERIFY2(e.message().contains(QLatin1String("refused")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("tcp://127.0.0.1:%1").arg(freePort)), qPrintable(e.message()));
        QVERIFY(!rig.channel->isOpen());
    }

    void idleDropIsConnectedAgain_data() { protocols(); }
    void idleDropIsConnectedAgain() {
        QFETCH(sim::NetProtocol, protocol);
        Rig rig(protocol);
        QVERIFY(rig.start());
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_PASS);
        rig.tcp().dropClients();
        QCOMPARE(rig.read(1, reg::GROUP_COUNT), RX_CHK_PASS);
        QCOMPARE(rig.tcp().accepted(), quint64(2));
    }

    void dropDuringAnExchangeLosesTheLink_data() { protocols(); }
    void dropDuringAnExchangeLosesTheLink() {
        QFETCH(sim::NetProtocol, protocol);
        Rig rig(protocol);
        // Long enough that the closes, not the time-out, end the exchange on a loaded machine.
        constexpr std::chrono::milliseconds kLongTimeout{5000};
        rig.settings.SLNETTIMEOUT = int(kLongTimeout.count());
        QVERIFY(rig.start());
        QSignalSpy lost(rig.channel.get(), &LinkChannel::portLost);
        rig.front->dropRequests(2);  // the request, and again on the new connection
        QVERIFY(rig.session.sendIfIdle(buildRequest(1, 3, reg::GROUP_COUNT, 1)) == SendError::None);
        // Emitted on the link thread, possibly before this thread gets to wait: counted, not waited for.
        QTRY_VERIFY_WITH_TIMEOUT(lost.size() > 0, int(kLongTimeout.count()));
        QVERIFY2(lost.at(0).at(0).toString().contains(QLatin1String("closed by the other end")),
                 qPrintable(lost.at(0).at(0).toString()));
        QVERIFY(!rig.channel->isOpen());
    }

    // Connections that come faster than the front serves them wait in its backlog, each taken at once:
    // none has to send its first packet again (a connect the listening socket dropped is sent again
    // only after a second).
    void quickConnectsAreAllTaken() {
        sim::DriveSim drive;
        sim::TcpFront front(drive, sim::NetProtocol::ModbusTcp);
        QVERIFY(front.listen(QStringLiteral("127.0.0.1"), 0));
        constexpr int kClients = 200;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(front.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> fds;
        for (int i = 0; i < kClients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            fds.push_back(fd);
            const int r = ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            QVERIFY(r == 0 || errno == EINPROGRESS);
        }
        QTRY_COMPARE_WITH_TIMEOUT(front.accepted(), quint64(kClients), 20000);
        int resent = 0;
        for (int fd : fds) {
            tcp_info info{};
            socklen_t len = sizeof info;
            QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
            QCOMPARE(int(info.tcpi_state), int(TCP_ESTABLISHED));
            if (info.tcpi_total_retrans > 0) ++resent;
            ::close(fd);
        }
        QCOMPARE(resent, 0);
    }

  private:
    // The TCP protocols, and RTU over UDP with `udp`.
    static void protocols(bool udp = false) {
        QTest::addColumn<sim::NetProtocol>("protocol");
        QTest::newRow("tcp") << sim::NetProtocol::ModbusTcp;
        QTest::newRow("rtu-tcp") << sim::NetProtocol::RtuOverTcp;
        if (udp) QTest::newRow("rtu-udp") << sim::NetProtocol::RtuOverUdp;
    }
};

QTEST_GUILESS_MAIN(TestNetLink)
#include "tst_netlink.moc"
