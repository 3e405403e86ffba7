// The velmora-drive-sim program, and interoperation with an independent Modbus master (mbpoll).
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "params/parafile_writer.h"
#include "sim/drivesim.h"
#include "tests/common/simviolations.h"
#include "tests/params/simtable.h"
#include "tests/sim/simmaster.h"

namespace {

// Runs the built simulator program as a child process and judges it from outside, by its output,
// its exit code and its answers on the line. A typical test takes the pseudo-terminal's path from
// the first printed line, opens it as a Modbus master, and stops the program once the master is
// gone. Exit code 0 stands for an ordered stop, 1 for a file or link the program cannot use, 2 for
// a command line it does not accept. The mbpoll test turns the roles round: the drive runs inside
// the test and the master is the child process.
const QString kProgram = QStringLiteral(VELMORA_BINARY_DIR "/sim/velmora-drive-sim");

}  // namespace

class TestSimProgram : public QObject {
    Q_OBJECT

  private:
    // Starts the program and returns the first line it prints (empty if it printed none).
    static QString startAndReadPath(QProcess &proc, const QStringList &args) {
        proc.start(kProgram, args);
        if (!proc.waitForStarted(5000)) return {};
        // A chunk can end in the middle of the line, so the loop waits for a whole one. Each chunk
        // restarts the 5 s limit, and a child that exits without a line ends the wait early with
        // an empty result, which the callers' checks on the path reject.
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(5000)) return {};
        return QString::fromLocal8Bit(proc.readLine()).trimmed();
    }

  private slots:
    void servesOnLinkUntilTerminated_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void servesOnLinkUntilTerminated() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("drive"));
        QProcess proc;
        const QString path = startAndReadPath(proc, {"--link", link, "--pace", "--baud", "19200"});
        QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(path));
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);
        {
            SimMaster master;
            QVERIFY(master.open(link, 19200));
            // Seven bytes are station, function, byte count, one register of two bytes and the two
            // CRC bytes. Register 0x2111 holds the number of parameter groups, 16 in the set
            // served without --params.
            QCOMPARE(SimMaster::words(master.exchange(SimMaster::frame(255, 3, 0x2111, 1), 7)),
                     QList<quint16>{16});
        }
        ::kill(pid_t(proc.processId()), signal);
        QVERIFY(proc.waitForFinished(5000));
        // Death by an unhandled signal would be reported as CrashExit, so NormalExit with code 0
        // shows that the program caught the signal and ended by itself.
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        // exists() follows a symlink and is false for a dangling one as well, so isSymLink() is
        // needed to show that the link itself was removed.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    void replacesAnExistingSymlink() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("drive"));
        // The target need not exist: a dangling link, as a killed run might leave, must not stop
        // the next start.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/old"), link));
        QProcess proc;
        const QString path = startAndReadPath(proc, {"--link=" + link});
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);
        proc.terminate();
        QVERIFY(proc.waitForFinished(5000));
        QCOMPARE(proc.exitCode(), 0);
    }

    void refusesToOverwriteARegularFile() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("precious"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        QProcess proc;
        proc.start(kProgram, {"--link", target});
        QVERIFY(proc.waitForFinished(5000));
        // The command line itself is well formed, hence 1 and not the 2 of badArguments().
        QCOMPARE(proc.exitCode(), 1);
        QVERIFY(proc.readAllStandardOutput().isEmpty());
        QVERIFY(proc.readAllStandardError().contains("refusing"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown option") << QStringList{"--bogus"};
        QTest::newRow("baud not a number") << QStringList{"--baud", "fast"};
        QTest::newRow("baud missing") << QStringList{"--baud"};
        QTest::newRow("parity mark") << QStringList{"--parity", "mark"};
        QTest::newRow("three stop bits") << QStringList{"--stop-bits", "3"};
        QTest::newRow("negative turnaround") << QStringList{"--turnaround-us=-5"};
        QTest::newRow("pace with value") << QStringList{"--pace=1"};
        QTest::newRow("jitter above the turnaround") << QStringList{"--turnaround-us", "100:200"};
        QTest::newRow("jitter missing") << QStringList{"--turnaround-us", "100:"};
        QTest::newRow("two jitters") << QStringList{"--turnaround-us", "100:5:5"};
        QTest::newRow("strict and lenient") << QStringList{"--strict", "--lenient"};
        QTest::newRow("glitch with value") << QStringList{"--glitch=1"};
        QTest::newRow("stray argument") << QStringList{"/dev/ttyS0"};
        QTest::newRow("negative busy time") << QStringList{"--busy-ms", "-1"};
        // Station 1 is valid, but one bad item refuses the whole list; 0 is the Modbus broadcast
        // address, which no single drive owns.
        QTest::newRow("station 0") << QStringList{"--stations", "0,1"};
        QTest::newRow("station range backwards") << QStringList{"--stations", "7-5"};
        QTest::newRow("empty station list") << QStringList{"--stations="};
    }
    void badArguments() {
        QFETCH(QStringList, args);
        QProcess proc;
        proc.start(kProgram, args);
        QVERIFY(proc.waitForFinished(5000));
        QCOMPARE(proc.exitCode(), 2);
        QVERIFY(proc.readAllStandardOutput().isEmpty());
        const QByteArray err = proc.readAllStandardError();
        QVERIFY2(err.contains("velmora-drive-sim: ") && err.contains("usage:"), err.constData());
    }

    // --stations: only the listed stations answer, 255 too only when listed; --busy-ms: after a
    // write it carries out, the drive answers busy and carries out nothing.
    void busyAndStations() {
        QProcess proc;
        // The list names stations 1, 5, 6 and 7. The busy time of 5 s has to outlast the two
        // requests that follow the write, or they would be answered normally.
        const QString path = startAndReadPath(proc, {"--stations", "1,5-7", "--busy-ms", "5000"});
        QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(proc.readAllStandardError()));
        {
            SimMaster master;
            QVERIFY(master.open(path));
            QCOMPARE(SimMaster::words(master.exchange(SimMaster::frame(6, 3, 0x2111, 1), 7)),
                     QList<quint16>{16});
            QVERIFY(master.exchange(SimMaster::frame(255, 3, 0x2111, 1), 7, 200).isEmpty());
            QVERIFY(master.exchange(SimMaster::frame(2, 3, 0x2111, 1), 7, 200).isEmpty());
            // Function 6 writes one register and is confirmed by repeating the request: station,
            // function, address, value and CRC, 8 bytes in both directions.
            const QByteArray write = SimMaster::frame(5, 6, 0x0504, 6000);
            QCOMPARE(master.exchange(write, 8), write);  // the echo: carried out
            // Every station of the drive is busy now, to reads and writes alike.
            const auto busy = [](char station, char function) {
                // A Modbus exception: the function with its top bit set, then the code, here 6 for
                // a busy device. For function 3 the second byte is 0x83, for function 6 it is
                // 0x86. The last two of the 5 bytes are left zero for putCrc() to fill.
                QByteArray a(5, '\0');
                a[0] = station;
                a[1] = char(0x80 | function);
                a[2] = 0x06;
                putCrc({reinterpret_cast<UBYTE *>(a.data()), size_t(a.size())});
                return a;
            };
            // The write went to station 5, yet station 1 is busy as well: the busy state belongs
            // to the drive, not to a station.
            QCOMPARE(master.exchange(SimMaster::frame(1, 3, 0x0504, 1), 5), busy(1, 3));
            QCOMPARE(master.exchange(SimMaster::frame(5, 6, 0x0504, 100), 5), busy(5, 6));
        }
        proc.terminate();
        QVERIFY(proc.waitForFinished(5000));
        QCOMPARE(proc.exitCode(), 0);
    }

    // Strict framing at 1200 baud (t3.5 = 29 ms, an answer of 7 bytes 58 ms on the line): a master
    // keeping the silences gets every answer; a request sent into the answer or straight after it gets
    // none and is counted, in the line printed at the stop.
    void strictFramingCountsViolations_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<qint64>("violations");
        QTest::newRow("silences kept") << "never" << qint64(0);
        QTest::newRow("into the answer") << "answering" << qint64(1);
        QTest::newRow("right after the answer") << "after" << qint64(1);
    }
    void strictFramingCountsViolations() {
        QFETCH(QString, when);
        QFETCH(qint64, violations);
        // At 8N1 a character takes 10 bits, so 3.5 characters are 35 bits: 35 / 1200 s = 29 ms.
        // The answer's 7 characters are 70 bits, 58 ms.
        constexpr int kSilenceMs = 29;
        QProcess proc;
        const QString path = startAndReadPath(proc, {"--strict", "--baud", "1200"});
        QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(proc.readAllStandardError()));
        {
            SimMaster master;
            QVERIFY(master.open(path, 1200));
            const QByteArray read = SimMaster::frame(255, 3, 0x2111, 1);
            master.send(read);
            // Waiting for one byte proves that the answer has begun while most of it is still to
            // come, about 50 ms at this speed: the moment to send into it.
            QByteArray answer = master.collect(1);
            QVERIFY(!answer.isEmpty());
            if (when == QLatin1String("answering")) master.send(read);
            answer += master.collect(7 - int(answer.size()));
            QCOMPARE(SimMaster::words(answer), QList<quint16>{16});
            if (when == QLatin1String("after")) master.send(read);
            // 290 ms without a byte, long enough for a late answer to show. In the row that sends
            // nothing extra it shows that the one request got one answer.
            QCOMPARE(master.collect(1, 10 * kSilenceMs), QByteArray());
            QTest::qSleep(2 * kSilenceMs);  // the silence the next request owes the answer
            // A violation costs only the request that made it: with the silence kept, the next one
            // is answered again and must not add to the count.
            QCOMPARE(SimMaster::words(master.exchange(read, 7)), QList<quint16>{16});
        }
        QCOMPARE(simtest::stopAndCountViolations(proc), violations);
        QCOMPARE(proc.exitCode(), 0);
    }

    // What the line shows before each of three answers: a 0x00 before every third (--glitch), the
    // request itself (--echo).
    void lineNoise_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("glitch");
        QTest::addColumn<bool>("echo");
        // The lenient framing has the same noise options.
        QTest::newRow("lenient, glitch")
            << QStringList{"--lenient", "--baud", "115200", "--glitch"} << true << false;
        QTest::newRow("lenient, echo")
            << QStringList{"--lenient", "--baud", "115200", "--echo"} << false << true;
        QTest::newRow("glitch") << QStringList{"--baud", "115200", "--glitch"} << true << false;
        QTest::newRow("echo") << QStringList{"--baud", "115200", "--echo"} << false << true;
        QTest::newRow("strict, glitch and echo")
            << QStringList{"--strict", "--baud", "115200", "--glitch", "--echo"} << true << true;
    }
    void lineNoise() {
        QFETCH(QStringList, args);
        QFETCH(bool, glitch);
        QFETCH(bool, echo);
        QProcess proc;
        const QString path = startAndReadPath(proc, args);
        QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(proc.readAllStandardError()));
        {
            SimMaster master;
            QVERIFY(master.open(path, 115200));
            const QByteArray read = SimMaster::frame(1, 3, 0x2111, 1);
            const QByteArray answer = QByteArray::fromHex("0103020010b988");
            for (int n = 1; n <= 3; ++n) {
                // The parts come in this order: echo, stray zero, answer. In the last data row the
                // first two exchanges are 8 + 7 = 15 bytes and the third is 8 + 1 + 7 = 16.
                const QByteArray expected = (echo ? read : QByteArray()) +
                                            (glitch && n == 3 ? QByteArray(1, '\0') : QByteArray()) + answer;
                QCOMPARE(master.exchange(read, int(expected.size())), expected);
                QCOMPARE(master.collect(1, 50), QByteArray());  // and nothing after it
            }
        }
        QCOMPARE(simtest::stopAndCountViolations(proc), 0);
    }

    void badParameterFile() {
        QProcess proc;
        proc.start(kProgram, {"--params", "/nonexistent/params.tsv"});
        QVERIFY(proc.waitForFinished(5000));
        QCOMPARE(proc.exitCode(), 1);
        QVERIFY(proc.readAllStandardError().contains("/nonexistent/params.tsv"));
    }

    // A parameter file saved by the program is a parameter set: its groups, the directory after
    // them and its drive's identification are served.
    void servesAParameterFile() {
        // The values read back below come from here: two groups, drive type 0x21 and 0 as 0x2100,
        // and the identification words 0x00AB and 0x1200.
        const ParaTable t = simtable::smallTable({1, 2}, 0x21, 0, 0x00AB, 0x1200);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("small.xml"));
        const ParaFileSave saved =
            saveParaFile(t, file, QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml"));
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QProcess proc;
        const QString path = startAndReadPath(proc, {"--params", file});
        QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(proc.readAllStandardError()));
        {
            SimMaster master;
            QVERIFY(master.open(path));
            // 5 bytes surround the data (station, function, byte count, CRC), so one register
            // makes an answer of 7 bytes and two make 9.
            const auto read = [&](quint16 address, quint16 count) {
                return SimMaster::words(
                    master.exchange(SimMaster::frame(255, 3, address, count), 5 + 2 * count));
            };
            QCOMPARE(read(0x2111, 1), QList<quint16>{2});
            QCOMPARE(read(0x2504, 1), QList<quint16>{0x2100});
            QCOMPARE(read(0x0301, 1), QList<quint16>{1});
            // The parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(read(0x241E, 2), (QList<quint16>{0x00AB, 0x1200}));
            QCOMPARE(read(0x0101, 1), QList<quint16>{11});
        }
        proc.terminate();
        QVERIFY(proc.waitForFinished(5000));
        QCOMPARE(proc.exitCode(), 0);
    }

    void mbpollReadsWhatTheSimulatorHolds_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("group count") << 0x2111;
        QTest::newRow("drive type") << 0x2504;
        QTest::newRow("version") << 0x0007;
    }
    void mbpollReadsWhatTheSimulatorHolds() {
        QFETCH(int, address);
        const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        if (mbpoll.isEmpty()) QSKIP("mbpoll is not installed");
        sim::DriveSim drive;
        QVERIFY(drive.start());
        QProcess proc;
        // -0 makes -r the address as it goes on the line; without it mbpoll counts registers from
        // 1 and would ask for the one below. -1 polls once and exits, and -o 2 gives the drive 2 s
        // to answer.
        proc.start(mbpoll, {"-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-s", "1", "-0", "-1", "-o",
                            "2", "-r", QString::number(address), "-c", "1", drive.slavePath()});
        QVERIFY(proc.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(proc.readAllStandardOutput());
        QCOMPARE(proc.exitCode(), 0);
        // mbpoll prints the address in decimal: 0x2111 appears as [8465]:, followed by the value.
        const QRegularExpression line(QStringLiteral("\\[%1\\]:\\s+(-?\\d+)").arg(address));
        const QRegularExpressionMatch m = line.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        // The cast brings a value printed as signed back to the register's 16 bits: -1 becomes
        // 65535.
        QCOMPARE(quint16(m.captured(1).toInt()), drive.reg(quint16(address)));
        QCOMPARE(drive.requestsServed(), 1u);
    }
};

QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_simprogram.moc"
