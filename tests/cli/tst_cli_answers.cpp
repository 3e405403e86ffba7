// velmora-cli against peers that send bad answers: for each kind of bad answer, on a serial line (a
// pseudo-terminal) and on Modbus TCP, the exit status of read and of params read-all, what they say
// on standard error, and that read-all leaves its output file as it was. The peers take each good
// answer from the drive simulator and spoil it.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <thread>

#include "cli/exitcodes.h"
#include "link/modbus.h"
#include "sim/drivesim.h"
#include "sim/paramset.h"
#include "tests/common/clirun.h"
#include "tests/core/ptypeer.h"
#include "tests/params/simtable.h"

namespace {

enum class Bad {
    Half,            // the first three bytes of the answer
    Overlong,        // the answer and three bytes more, which are dropped
    Flood,           // a stream of bytes far longer than any answer
    Junk,            // four bytes that are no frame at all
    BadCrc,          // the answer with its CRC inverted
    WrongFunction,   // function 4 for 3
    WrongByteCount,  // a byte count two more than the registers sent
    WrongStation,    // the next station up (on Modbus TCP: the next unit id)
    Exception,       // exception 2 instead of the answer
    Silence,         // nothing
    MbapLength,      // Modbus TCP: an MBAP header whose length is 0
    Twice            // Modbus TCP: the answer twice in one segment
};

QByteArray withCrc(QByteArray frame) {
    frame.append(2, '\0');
    putCrc(std::span<UBYTE>(reinterpret_cast<UBYTE *>(frame.data()), size_t(frame.size())));
    return frame;
}

// `good` (an RTU answer, CRC included) spoiled as `kind` says; empty for silence.
QByteArray spoil(Bad kind, const QByteArray &good) {
    const QByteArray body = good.chopped(2);
    switch (kind) {
        case Bad::Half:
            return good.left(3);
        case Bad::Overlong:
            return good + QByteArray("\x00\xFF\x55", 3);
        case Bad::Flood:
            return QByteArray(600, '\x55');
        case Bad::Junk:
            return QByteArray("\x12\x34\x56\x78", 4);
        case Bad::BadCrc: {
            QByteArray out = good;
            out[out.size() - 1] = char(~out[out.size() - 1]);
            return out;
        }
        case Bad::WrongFunction:
            return withCrc(QByteArray(body).replace(1, 1, "\x04"));
        case Bad::WrongByteCount:
            return withCrc(QByteArray(body).replace(2, 1, QByteArray(1, char(body[2] + 2))));
        case Bad::WrongStation:
            return withCrc(QByteArray(body).replace(0, 1, QByteArray(1, char(body[0] + 1))));
        case Bad::Exception:
            return withCrc(QByteArray(body.left(1)).append(char(body[1] | 0x80)).append('\x02'));
        case Bad::Silence:
            return {};
        case Bad::MbapLength:
        case Bad::Twice:
            break;
    }
    return good;
}

// A Modbus TCP answer of transaction `tid` carrying `rtu` (CRC included), spoiled as `kind` says.
QByteArray mbapAnswer(Bad kind, quint16 tid, const QByteArray &rtu) {
    const QByteArray pdu =
        (kind == Bad::MbapLength || kind == Bad::Twice) ? rtu.chopped(2) : spoil(kind, rtu).chopped(2);
    if (pdu.isEmpty()) return {};
    QByteArray out;
    out.append(char(tid >> 8)).append(char(tid & 0xFF)).append(2, '\0');
    const int length = kind == Bad::MbapLength ? 0 : int(pdu.size());
    out.append(char(length >> 8)).append(char(length & 0xFF)).append(pdu);
    return kind == Bad::Twice ? out + out : out;
}

// A drive on a pseudo-terminal whose every answer is spoiled.
class SerialPeer {
  public:
    SerialPeer(sim::DriveSim &drive, Bad kind) : drive_(drive), kind_(kind) {
        thread_ = std::thread([this] { serve(); });
    }
    ~SerialPeer() {
        stop_ = true;
        thread_.join();
    }
    QString port() const { return pty_.path(); }

  private:
    void serve() {
        QByteArray rx;
        while (!stop_) {
            rx += pty_.read(8 - int(rx.size()), 20);
            if (rx.size() < 8) continue;
            const QByteArray answer = spoil(kind_, drive_.answerFrame(rx).bytes);
            rx.clear();
            if (!answer.isEmpty()) pty_.write(answer);
        }
    }
    PtyPeer pty_;
    sim::DriveSim &drive_;
    Bad kind_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A Modbus TCP gateway in front of the drive whose every answer is spoiled; served from the test's
// event loop.
class TcpPeer {
  public:
    TcpPeer(sim::DriveSim &drive, Bad kind) : drive_(drive), kind_(kind) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QString port() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(server_.serverPort()); }

  private:
    void answer(QTcpSocket *s) {
        QByteArray &rx = pending_[s];
        rx += s->readAll();
        while (rx.size() >= 12) {  // MBAP header and a 6-byte request
            const quint16 tid = quint16(quint8(rx[0]) << 8 | quint8(rx[1]));
            const QByteArray rtu = withCrc(rx.mid(6, 6));
            rx.remove(0, 12);
            const QByteArray wire = mbapAnswer(kind_, tid, drive_.answerFrame(rtu).bytes);
            if (!wire.isEmpty()) s->write(wire);
        }
    }
    sim::DriveSim &drive_;
    Bad kind_;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

struct Finished {
    int code = -1;
    QString out;
    QString err;
};

}  // namespace

Q_DECLARE_METATYPE(Bad)

class TestCliAnswers : public QObject {
    Q_OBJECT
    QTemporaryDir work_;  // the working folder: short network time-outs
    QTemporaryDir cwd_;

    // velmora-cli `args`, with this thread's event loop running (for the TCP peer) until it ends.
    Finished run(const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(cwd_.path());
        QSignalSpy done(&p, &QProcess::finished);
        p.start(clitest::kQuickCli, QStringList{"--workdir", work_.path()} + args);
        if (!done.wait(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

  private slots:
    void initTestCase() {
        QVERIFY(QDir(work_.path()).mkpath(QStringLiteral("config")));
        QFile cfg(work_.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[NETWORK]\nTimeout=300\nParamsTimeout=300\n");
    }

    void badAnswers_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("network");
        QTest::addColumn<Bad>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");  // what standard error says
        QTest::addColumn<QString>("out");  // what standard output says
        const auto row = [](const char *name, const char *command, bool network, Bad kind, int code,
                            const QString &err, const QString &out = {}) {
            QTest::newRow(name) << QString::fromLatin1(command) << network << kind << code << err << out;
        };
        // read: the log line of Command Single, and why on standard error where the line has no ending.
        const QString incomplete = QStringLiteral("no whole answer came within 100 ms");
        row("read, half answer", "read", false, Bad::Half, kExitOther, incomplete + ": 3 bytes came");
        // The bytes after a whole answer are dropped, not held against it.
        row("read, overlong", "read", false, Bad::Overlong, kExitPass, {}, "2111H\t");
        row("read, flood", "read", false, Bad::Flood, kExitOther, "256 or more bytes came");
        row("read, junk", "read", false, Bad::Junk, kExitOther, incomplete + ": 4 bytes came");
        row("read, bad crc", "read", false, Bad::BadCrc, kExitCrc, {}, " (CRC Error)");
        row("read, wrong function", "read", false, Bad::WrongFunction, kExitModbus, {},
            "(Wrong Answer) function 04, request 03");
        row("read, wrong byte count", "read", false, Bad::WrongByteCount, kExitModbus, {},
            "(Wrong Answer) byte count 04");
        row("read, wrong station", "read", false, Bad::WrongStation, kExitModbus, {},
            "(Wrong Answer) station 02, request to 01");
        row("read, exception", "read", false, Bad::Exception, kExitModbus, {}, "(Modbus Error) 02");
        row("read, silence", "read", false, Bad::Silence, kExitNoAnswer, {}, "No Response. Time Out");
        // Modbus TCP: the gateway frames the answers; each is checked against the request as the
        // gateway was sent it.
        row("read, tcp, wrong unit", "read", true, Bad::WrongStation, kExitModbus, {},
            "(Wrong Answer) station 02, request to 01");
        row("read, tcp, wrong function", "read", true, Bad::WrongFunction, kExitModbus, {},
            "(Wrong Answer) function 04, request 03");
        row("read, tcp, MBAP length", "read", true, Bad::MbapLength, kExitOther,
            "no Modbus TCP answer: their MBAP header");
        row("read, tcp, the answer twice", "read", true, Bad::Twice, kExitPass, {}, "2111H\t");
        // params read-all: every try of the first request of identification fails alike.
        const QString identifying = QStringLiteral(" during identification");
        const QString notWhole = QStringLiteral("No whole answer came from the drive") + identifying;
        row("read-all, half answer", "read-all", false, Bad::Half, kExitOther, notWhole);
        row("read-all, overlong", "read-all", false, Bad::Overlong, kExitPass, {}, "read 5 parameters");
        row("read-all, flood", "read-all", false, Bad::Flood, kExitOther, notWhole);
        row("read-all, junk", "read-all", false, Bad::Junk, kExitOther, notWhole);
        row("read-all, bad crc", "read-all", false, Bad::BadCrc, kExitCrc, "corrupted" + identifying);
        row("read-all, wrong function", "read-all", false, Bad::WrongFunction, kExitModbus,
            "did not fit the request" + identifying + " (function 04, request 03)");
        row("read-all, wrong byte count", "read-all", false, Bad::WrongByteCount, kExitModbus,
            "did not fit the request" + identifying + " (byte count 04, expected 02)");
        row("read-all, exception", "read-all", false, Bad::Exception, kExitModbus,
            "refused the request" + identifying + ": exception 02");
        row("read-all, silence", "read-all", false, Bad::Silence, kExitNoAnswer,
            "No answer from the drive" + identifying);
        row("read-all, tcp, wrong unit", "read-all", true, Bad::WrongStation, kExitModbus,
            "did not fit the request" + identifying + " (station 02, request to 01)");
        row("read-all, tcp, wrong byte count", "read-all", true, Bad::WrongByteCount, kExitModbus,
            "did not fit the request" + identifying + " (byte count 04, expected 02)");
        row("read-all, tcp, MBAP length", "read-all", true, Bad::MbapLength, kExitOther, notWhole);
        row("read-all, tcp, the answer twice", "read-all", true, Bad::Twice, kExitPass, {},
            "read 5 parameters");
    }
    void badAnswers() {
        QFETCH(QString, command);
        QFETCH(bool, network);
        QFETCH(Bad, kind);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(QString, out);
        QString error;
        const auto set = sim::ParamSet::fromTable(simtable::smallTable({3, 2}), &error);
        QVERIFY2(set, qPrintable(error));
        sim::DriveSim drive(*set);
        std::unique_ptr<SerialPeer> serial;
        std::unique_ptr<TcpPeer> tcp;
        if (network)
            tcp = std::make_unique<TcpPeer>(drive, kind);
        else
            serial = std::make_unique<SerialPeer>(drive, kind);
        const QString port = network ? tcp->port() : serial->port();
        const QString file = cwd_.filePath(QStringLiteral("backup.xml"));
        const QByteArray kept("what was there before");
        QFile before(file);
        QVERIFY(before.open(QIODevice::WriteOnly) && before.write(kept) == kept.size());
        before.close();

        const Finished r = command == QLatin1String("read")
                               ? run({"read", "--port", port, "--addr", "2111"})
                               : run({"params", "read-all", "--port", port, "--out", file});
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2%3").arg(r.code).arg(r.out, r.err)));
        if (!err.isEmpty()) QVERIFY2(r.err.contains(err), qPrintable(r.err));
        if (!out.isEmpty()) QVERIFY2(r.out.contains(out), qPrintable(r.out));
        if (code != kExitPass) {
            QFile after(file);
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), kept);
        }
    }
};

QTEST_GUILESS_MAIN(TestCliAnswers)
#include "tst_cli_answers.moc"
