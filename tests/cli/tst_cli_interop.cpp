// velmora-cli and the drive simulator against Modbus programs no one here wrote: a libmodbus slave on
// a pseudo-terminal and as a Modbus TCP server, a pymodbus Modbus TCP server, mbpoll as a Modbus TCP
// master, and socat forwarding a TCP port to a pseudo-terminal as a serial device server does.
#include <QtTest>

#include <QRegularExpression>

#include "sim/drivesim.h"
#include "tests/common/clirun.h"

namespace {
const QString kSlave = QStringLiteral(VELMORA_BINARY_DIR "/tests/cli/velmora_ref_slave");
const QString kDriveSim = QStringLiteral(VELMORA_BINARY_DIR "/sim/velmora-drive-sim");
const QString kPymodbusServer = QStringLiteral(VELMORA_SOURCE_DIR "/tests/cli/pymodbus_server.py");
const QString kPeerSeconds = QStringLiteral("60");  // a peer ends itself after this, whatever happens
constexpr int kPeerReadyMs = 10000;                 // a peer says where it serves within this once started

// Names of the slave rows: each serves the same registers (tests/cli/ref_slave.c).
const QString kLibmodbusRtu = QStringLiteral("libmodbus RTU, pseudo-terminal");
const QString kLibmodbusTcp = QStringLiteral("libmodbus Modbus TCP");
const QString kPymodbusTcp = QStringLiteral("pymodbus Modbus TCP");

using clitest::Run;

Run runCli(const QStringList &args) {
    return clitest::runCli(args, QDir::tempPath());
}

// A peer program, ended (SIGTERM, then SIGKILL) when it goes out of scope.
class Peer : public QProcess {
  public:
    ~Peer() override {
        if (state() == NotRunning) return;
        terminate();
        if (!waitForFinished(kPeerReadyMs)) {
            kill();
            waitForFinished();
        }
    }
    // Starts `program` and returns the first capture of `where` in a line of its output (standard
    // output and error), which the peer prints once it serves; empty when it ends or prints no such
    // line in time.
    QString start(const QString &program, const QStringList &args, const QRegularExpression &where) {
        setProcessChannelMode(MergedChannels);
        QProcess::start(program, args);
        if (!waitForStarted(kPeerReadyMs)) return {};
        QDeadlineTimer deadline(kPeerReadyMs);
        while (!deadline.hasExpired()) {
            while (canReadLine()) {
                const QRegularExpressionMatch m = where.match(QString::fromUtf8(readLine()).trimmed());
                if (m.hasMatch()) return m.captured(1);
            }
            if (state() != Running) return {};
            waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return {};
    }
};

const QRegularExpression kDevicePath(QStringLiteral("^(/dev/\\S+)$"));
const QRegularExpression kTcpAddress(QStringLiteral("^(tcp://127\\.0\\.0\\.1:\\d+)$"));

// The interpreter Debian's python3-pymodbus is installed for, if it can load the server; empty if not.
QString pymodbusPython() {
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return {};
    const Run probe =
        clitest::runProgram(python, {QStringLiteral("-c"), QStringLiteral("import pymodbus.server")},
                            QDir::tempPath(), kPeerReadyMs);
    return probe.code == 0 ? python : QString();
}

// The simulated drive's values of `count` registers from `first`, as a drive of the built-in set has
// them before any write.
QList<quint16> simulatorValues(quint16 first, int count) {
    const sim::DriveSim drive;
    QList<quint16> values;
    for (int i = 0; i < count; ++i) values.append(drive.reg(quint16(first + i)));
    return values;
}

// The simulator's registers that the network peers read: the first parameters of group 0, which
// differ from each other, and the drive type.
constexpr quint16 kFirstParameter = 0x0000;
constexpr int kParameterCount = 8;
constexpr quint16 kDriveType = 0x2504;
}  // namespace

class TestCliInterop : public QObject {
    Q_OBJECT
    Peer rtuSlave_;
    Peer tcpSlave_;
    Peer pySlave_;
    QHash<QString, QString> ports_;  // --port of each slave row
    QString pymodbusMissing_;        // why the pymodbus row is skipped; empty when it runs

    void slaves() {
        QTest::addColumn<QString>("slave");
        for (const QString &s : {kLibmodbusRtu, kLibmodbusTcp, kPymodbusTcp})
            QTest::newRow(qPrintable(s)) << s;
    }
    // The --port of the row's slave; skips the row when its peer is not installed.
    QString slavePort() {
        QFETCH(QString, slave);
        if (slave == kPymodbusTcp && !pymodbusMissing_.isEmpty()) return {};
        return ports_.value(slave);
    }

  private slots:
    void initTestCase() {
        ports_[kLibmodbusRtu] = rtuSlave_.start(kSlave, {kPeerSeconds}, kDevicePath);
        QVERIFY2(!ports_[kLibmodbusRtu].isEmpty(), "the libmodbus RTU slave did not start");
        ports_[kLibmodbusTcp] = tcpSlave_.start(kSlave, {kPeerSeconds, QStringLiteral("tcp")}, kTcpAddress);
        QVERIFY2(!ports_[kLibmodbusTcp].isEmpty(), "the libmodbus Modbus TCP server did not start");
        const QString python = pymodbusPython();
        if (python.isEmpty()) {
            pymodbusMissing_ = QStringLiteral(
                "python3 cannot load pymodbus's server: scripts/setup.sh installs python3-pymodbus and "
                "python3-serial-asyncio");
        } else {
            ports_[kPymodbusTcp] = pySlave_.start(python, {kPymodbusServer, kPeerSeconds}, kTcpAddress);
            QVERIFY2(!ports_[kPymodbusTcp].isEmpty(), "the pymodbus server did not start");
        }
    }

    void readThreeRegisters_data() { slaves(); }
    void readThreeRegisters() {
        const QString port = slavePort();
        if (port.isEmpty()) QSKIP(qPrintable(pymodbusMissing_));
        const Run r = runCli({"read", "--port", port, "--addr", "2400", "--count", "3"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        // The link shows RTU frames whatever carries them.
        QVERIFY2(lines[0].contains(QStringLiteral(
                     "]  Send 01 03 24 00 00 03 0F 3B .........Receive 01 03 06 12 34 12 35 12 36 ")),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("2400H\t1234H\t4660\t0001 0010 0011 0100 "));
        QCOMPARE(lines[3], QStringLiteral("2402H\t1236H\t4662\t0001 0010 0011 0110 "));
    }

    void writeThenReadBack_data() { slaves(); }
    void writeThenReadBack() {
        const QString port = slavePort();
        if (port.isEmpty()) QSKIP(qPrintable(pymodbusMissing_));
        const Run w = runCli({"write", "--port", port, "--addr", "0010", "--value", "4660"});
        QCOMPARE(w.code, 0);
        QVERIFY(w.out.contains(QStringLiteral("Send 01 06 00 10 12 34 ")));
        QVERIFY(w.out.contains(QStringLiteral("Receive 01 06 00 10 12 34 ")));
        const Run r = runCli({"read", "--port", port, "--para", "16"});  // parameter 00-16 = 0x0010
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("0010H\t1234H\t4660\t")));
    }

    void exceptionAnswer_data() { slaves(); }
    void exceptionAnswer() {
        const QString port = slavePort();
        if (port.isEmpty()) QSKIP(qPrintable(pymodbusMissing_));
        const Run r = runCli({"read", "--port", port, "--addr", "1000"});
        QCOMPARE(r.code, 5);
        QVERIFY(r.out.contains(QStringLiteral("Receive 01 83 02 ")));
        QVERIFY(r.out.trimmed().endsWith(QStringLiteral(" (Modbus Error) 02 Illegal data address")));
    }

    // On a serial line a slave keeps silent to another station's request (a Modbus TCP server
    // answers any unit id).
    void otherStationTimesOut() {
        const Run r = runCli({"read", "--port", ports_[kLibmodbusRtu], "--id", "7", "--addr", "2400"});
        QCOMPARE(r.code, 3);
        QVERIFY(r.out.trimmed().endsWith(QStringLiteral(".........No Response. Time Out")));
    }

    // mbpoll, a Modbus TCP master, reads the simulator's Modbus TCP port: the simulator's values.
    void mbpollReadsSimulatorOverModbusTcp() {
        const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        if (mbpoll.isEmpty()) QSKIP("mbpoll is not installed (scripts/setup.sh installs it)");
        Peer drive;
        const QString url =
            drive.start(kDriveSim, {"--listen", "127.0.0.1:0", "--protocol", "tcp"}, kTcpAddress);
        QVERIFY2(!url.isEmpty(), "the simulator did not listen");
        const QString tcpPort = url.section(u':', -1);

        const auto poll = [&](quint16 first, int count) {
            // -0: register numbers as on the wire; -1: one poll; holding registers in hexadecimal.
            const Run r =
                clitest::runProgram(mbpoll,
                                    {"-m", "tcp", "-a", "1", "-p", tcpPort, "-0", "-1", "-t", "4:hex", "-r",
                                     QString::number(first), "-c", QString::number(count), "127.0.0.1"},
                                    QDir::tempPath(), kPeerReadyMs);
            QList<quint16> values;
            static const QRegularExpression kValue(QStringLiteral("^\\[(\\d+)\\]:\\s+0x([0-9A-Fa-f]{4})$"));
            for (const QString &line : r.out.split(u'\n')) {
                const QRegularExpressionMatch m = kValue.match(line.trimmed());
                if (m.hasMatch() && m.captured(1).toInt() == first + values.size())
                    values.append(quint16(m.captured(2).toUInt(nullptr, 16)));
            }
            return std::pair{r, values};
        };
        const auto [params, paramValues] = poll(kFirstParameter, kParameterCount);
        QVERIFY2(params.code == 0, qPrintable(params.out + params.err));
        QCOMPARE(paramValues, simulatorValues(kFirstParameter, kParameterCount));
        const auto [type, typeValue] = poll(kDriveType, 1);
        QVERIFY2(type.code == 0, qPrintable(type.out + type.err));
        QCOMPARE(typeValue, simulatorValues(kDriveType, 1));
    }

    // RTU over TCP: socat forwards a TCP port to the simulator's pseudo-terminal byte for byte, as a
    // serial device server forwards its RS-485 line; velmora-cli reads the simulator through it.
    void cliReadsSimulatorThroughSocat() {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty()) QSKIP("socat is not installed (scripts/setup.sh installs it)");
        Peer drive;
        const QString pty = drive.start(kDriveSim, {}, kDevicePath);
        QVERIFY2(!pty.isEmpty(), "the simulator did not start");

        // One socat per connection, as a device server serves one client on its line: a forking
        // socat would let the child of the last connection, still closing, read the next answer.
        const auto read = [&](quint16 first, int count, QList<quint16> *values) {
            // Port 0: socat takes a free port and names it in its notice (-d -d) once it listens.
            Peer server;
            const QString tcpPort = server.start(
                socat, {"-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr", "FILE:" + pty + ",raw,echo=0"},
                QRegularExpression(QStringLiteral("listening on .*127\\.0\\.0\\.1:(\\d+)$")));
            if (tcpPort.isEmpty()) return Run{-1, {}, QStringLiteral("socat did not listen")};
            const Run r = runCli({"read", "--port", "rtu-tcp://127.0.0.1:" + tcpPort, "--addr",
                                  QString::number(first, 16), "--count", QString::number(count)});
            // Rows: address, hexadecimal, decimal, binary.
            for (const QString &line : r.out.split(u'\n').mid(1))
                if (const QStringList cells = line.split(u'\t'); cells.size() == 4)
                    values->append(quint16(cells[2].toUInt()));
            return r;
        };
        QList<quint16> paramValues, typeValue;
        const Run params = read(kFirstParameter, kParameterCount, &paramValues);
        QVERIFY2(params.code == 0, qPrintable(params.out + params.err));
        // The request goes out as the RTU frame, CRC included.
        QVERIFY2(params.out.contains(QStringLiteral("Send 01 03 00 00 00 08 44 0C ")),
                 qPrintable(params.out));
        QCOMPARE(paramValues, simulatorValues(kFirstParameter, kParameterCount));
        const Run type = read(kDriveType, 1, &typeValue);
        QVERIFY2(type.code == 0, qPrintable(type.out + type.err));
        QCOMPARE(typeValue, simulatorValues(kDriveType, 1));
    }
};

QTEST_GUILESS_MAIN(TestCliInterop)
#include "tst_cli_interop.moc"
