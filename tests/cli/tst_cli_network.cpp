// velmora-cli through a network link: the drive simulator's network front on the loopback address,
// reached as tcp://HOST:PORT (Modbus TCP), rtu-tcp://HOST:PORT (RTU over TCP) and rtu-udp://HOST:PORT
// (RTU over UDP). Every job the CLI has (single read and write, parameters fast read-all and write,
// scope record), a connection the far end closes mid-run, and a port nobody listens on.
#include <QtTest>

#include "cli/exitcodes.h"
#include "params/parafile_reader.h"
#include "scope/datfile.h"
#include "sim/drivesim.h"
#include "sim/netfront.h"
#include "sim/paramset.h"
#include "tests/common/clirun.h"
#include "tests/params/simtable.h"

Q_DECLARE_METATYPE(sim::NetProtocol)

namespace {

const QString kChanged = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params_changed.xml");
constexpr int kFinishMs = 60000;

QString scheme(sim::NetProtocol p) {
    return sim::netProtocolScheme(p);
}

// A drive and its network front on 127.0.0.1, on a free port.
struct NetDrive {
    sim::DriveSim drive;
    std::unique_ptr<sim::NetFront> front;
    explicit NetDrive(sim::NetProtocol p) : front(sim::makeNetFront(drive, p)), protocol(p) {}
    NetDrive(sim::NetProtocol p, const sim::ParamSet &set)
        : drive(set), front(sim::makeNetFront(drive, p)), protocol(p) {}
    bool listen() { return front->listen(QStringLiteral("127.0.0.1"), 0); }
    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme(protocol)).arg(front->port());
    }
    sim::NetProtocol protocol;
};

sim::ParamSet smallSet() {
    QString error;
    const auto set = sim::ParamSet::fromTable(simtable::smallTable({4, 3}), &error);
    if (!set) qFatal("%s", qPrintable(error));
    return *set;
}

// The TCP protocols, and with `udp` RTU over UDP, which has no connection to refuse or close.
void addProtocolRows(bool udp = false) {
    QTest::addColumn<sim::NetProtocol>("protocol");
    QTest::newRow("tcp") << sim::NetProtocol::ModbusTcp;
    QTest::newRow("rtu-tcp") << sim::NetProtocol::RtuOverTcp;
    if (udp) QTest::newRow("rtu-udp") << sim::NetProtocol::RtuOverUdp;
}

}  // namespace

class TstCliNetwork : public QObject {
    Q_OBJECT
    QTemporaryDir cwd_;

    clitest::Run run(const QStringList &args) { return clitest::runQuickCli(args, cwd_.path(), kFinishMs); }
    QString path(const QString &name) const { return cwd_.filePath(name); }

  private slots:
    void initTestCase() {
        // A folder with config/config.ini is the working folder of a command run there: the scope's
        // recording files land in its dat/temp, and no setting of the user's applies.
        QVERIFY(QDir().mkpath(path(QStringLiteral("config"))));
        QFile cfg(path(QStringLiteral("config/config.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
    }

    void commandSingle_data() { addProtocolRows(true); }
    void commandSingle() {
        QFETCH(sim::NetProtocol, protocol);
        NetDrive net(protocol);
        QVERIFY(net.listen());
        const clitest::Run read = run({"read", "--port", net.url(), "--addr", "2111"});
        QVERIFY2(read.code == kExitPass, qPrintable(read.err + read.out));
        QVERIFY2(read.out.contains(QStringLiteral("2111H\t0010H\t16\t")), qPrintable(read.out));
        const clitest::Run write =
            run({"write", "--port", net.url(), "--para", "100", "--value-hex", "1388"});
        QVERIFY2(write.code == kExitPass, qPrintable(write.err + write.out));
        QCOMPARE(net.drive.reg(0x0100), quint16(0x1388));
        // A value outside the parameter's limits: the drive's exception comes back through the link.
        const clitest::Run refused = run({"write", "--port", net.url(), "--para", "100", "--value", "65535"});
        QCOMPARE(refused.code, int(kExitModbus));
    }

    void parametersReadAllAndWrite_data() { addProtocolRows(true); }
    void parametersReadAllAndWrite() {
        QFETCH(sim::NetProtocol, protocol);
        NetDrive small(protocol, smallSet());
        QVERIFY(small.listen());
        const QString out = path(QStringLiteral("small-%1.xml").arg(scheme(protocol)));
        const clitest::Run all = run({"params", "read-all", "--port", small.url(), "--out", out, "--fast"});
        QVERIFY2(all.code == kExitPass, qPrintable(all.err));
        const ParaFileRead back = readParaFile(out);
        QCOMPARE(back.status, ParaFileRead::Status::Ok);
        QCOMPARE(back.table.rowCount(), 7);

        NetDrive full(protocol);
        QVERIFY(full.listen());
        const clitest::Run write = run({"params", "write", "--port", full.url(), kChanged});
        QVERIFY2(write.code == kExitPass, qPrintable(write.err));
        QVERIFY2(write.out.contains(QStringLiteral("wrote 5 of 5")), qPrintable(write.out));
        QCOMPARE(full.drive.reg(0x0504), quint16(6000));  // 05-04 "60.00" with two decimals
    }

    // RTU over UDP records for 10 s: a hundred polls, each its own datagram and its own answer.
    void scopeRecord_data() {
        QTest::addColumn<sim::NetProtocol>("protocol");
        QTest::addColumn<int>("seconds");
        QTest::newRow("tcp") << sim::NetProtocol::ModbusTcp << 2;
        QTest::newRow("rtu-tcp") << sim::NetProtocol::RtuOverTcp << 2;
        QTest::newRow("rtu-udp") << sim::NetProtocol::RtuOverUdp << 10;
    }
    void scopeRecord() {
        QFETCH(sim::NetProtocol, protocol);
        QFETCH(int, seconds);
        NetDrive net(protocol);
        QVERIFY(net.listen());
        const QString out = QStringLiteral("net-%1.dat").arg(scheme(protocol));
        const clitest::Run r = run({"scope", "record", "--port", net.url(), "--vars", "0,16", "--interval",
                                    "100ms", "--duration", QString::number(seconds), "--out", out});
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("failed=0")), qPrintable(r.out));
        QString error;
        const auto rec = loadDat(path(out), &error);
        QVERIFY2(rec, qPrintable(error));
        QVERIFY(int(rec->status.size()) >= 5 * seconds);
    }

    // Over a network the round trips measured at Connect decide the fastest interval, not the serial
    // settings of config.ini (9600 8N2 by default, where a line carries nothing under 100 ms).
    void scopeAtTenMs_data() { addProtocolRows(true); }
    void scopeAtTenMs() {
        QFETCH(sim::NetProtocol, protocol);
        NetDrive net(protocol);
        QVERIFY(net.listen());
        const QString out = QStringLiteral("fast-%1.dat").arg(scheme(protocol));
        const clitest::Run r = run({"scope", "record", "--port", net.url(), "--vars", "0", "--interval",
                                    "10ms", "--duration", "1", "--out", out});
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QString error;
        const auto rec = loadDat(path(out), &error);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(rec->interval, UWORD(10));
        QVERIFY(rec->status.size() >= 50);
    }

    // The far end goes away during a long job (the gateway switched off): the job stops with exit 7
    // and a sentence that names the link, as for an unplugged adapter.
    void closedMidRun_data() {
        QTest::addColumn<sim::NetProtocol>("protocol");
        QTest::addColumn<QStringList>("job");
        QTest::addColumn<QString>("said");  // what the job says beside the link's words
        const QStringList readAll{"params", "read-all", "--out", "lost.xml", "--fast"};
        const QStringList record{"scope", "record",     "--vars", "0",     "--interval",
                                 "100ms", "--duration", "30",     "--out", "lost.dat"};
        for (const auto p : {sim::NetProtocol::ModbusTcp, sim::NetProtocol::RtuOverTcp}) {
            QTest::addRow("%s read-all", qPrintable(scheme(p))) << p << readAll << "parameters were read";
            QTest::addRow("%s scope record", qPrintable(scheme(p))) << p << record << "The run was stopped.";
        }
    }
    void closedMidRun() {
        QFETCH(sim::NetProtocol, protocol);
        QFETCH(QStringList, job);
        QFETCH(QString, said);
        auto net = std::make_unique<NetDrive>(protocol);
        QVERIFY(net->listen());
        const QString url = net->url();
        // Paced as a 9600 baud line behind a gateway, so that the job is still running when it goes.
        net->drive.setPacing(true, sim::LineOptions{9600, 'N', 8, 1}, 0);
        QProcess p;
        p.setWorkingDirectory(cwd_.path());
        p.start(clitest::kQuickCli, job + QStringList{"--port", url});
        QVERIFY(QTest::qWaitFor([&] { return net->drive.requestsServed() >= 30; }, kFinishMs));
        net->front->stop();
        QVERIFY(p.waitForFinished(kFinishMs));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), int(kExitPortLost));
        QVERIFY2(err.contains(QStringLiteral("The connection to %1 was closed").arg(url)), qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));
    }

    // params compare --port takes the network settings (unit id, time-outs) from the working folder
    // named by --workdir, as every other command does, not from the current folder.
    void compareTakesTheWorkingFoldersSettings() {
        NetDrive net(sim::NetProtocol::ModbusTcp, smallSet());
        net.drive.setStations({7});
        QVERIFY(net.listen());
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("config")));
        QFile cfg(work.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[NETWORK]\nUnitId=7\nParamsTimeout=500\n");
        cfg.close();
        const clitest::Run r =
            run({"--workdir", work.path(), "params", "compare", "--port", net.url(), "--defaults", "--fast"});
        QVERIFY2(r.code == kExitPass || r.code == kExitDiffer, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("Chk\tPr.No")), qPrintable(r.out));
    }

    // Nothing listens on the port: a sentence that says so and what to check, nothing else happens.
    void refusedPort_data() { addProtocolRows(); }
    void refusedPort() {
        QFETCH(sim::NetProtocol, protocol);
        QString url;
        {
            NetDrive probe(protocol);
            QVERIFY(probe.listen());
            url = probe.url();
        }
        const clitest::Run r = run({"read", "--port", url, "--addr", "2111"});
        QCOMPARE(r.code, int(kExitUsage));
        QVERIFY2(r.err.contains(QStringLiteral("Cannot connect to %1: the connection was refused").arg(url)),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // UDP has no connection to refuse: a port nobody serves leaves the request unanswered.
    void unservedDatagramPortIsNoAnswer() {
        QString url;
        {
            NetDrive probe(sim::NetProtocol::RtuOverUdp);
            QVERIFY(probe.listen());
            url = probe.url();
        }
        const clitest::Run r = run({"read", "--port", url, "--addr", "2111"});
        QCOMPARE(r.code, int(kExitNoAnswer));
    }
};

QTEST_MAIN(TstCliNetwork)
#include "tst_cli_network.moc"
