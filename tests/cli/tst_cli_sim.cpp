// velmora-cli against the drive simulator: exit status per result class, argument checks, and the
// port options taken from config/config.ini in the current directory.
#include <QSerialPort>
#include <QtTest>

#include "cli/exitcodes.h"
#include "core/globals.h"
#include "scope/datfile.h"
#include "sim/drivesim.h"
#include "tests/common/clirun.h"
#include "tests/common/simline.h"
#include "tools/sequence_file.h"

using clitest::Run;

// One simulator runs for the whole class, and each command is a process of its own in cwd_ that
// reaches it through the pseudo-terminal at slavePath(). Registers, the request count and files in
// cwd_ carry over from row to row; cleanup() resets just the fault and the count of violations.
// Tests therefore compare requestsServed() with a value taken beforehand, not with a fixed number.
class TestCliSim : public QObject {
    Q_OBJECT
    sim::DriveSim drive_;
    // Current directory of the commands, so relative names such as all.xml or full.seq land here.
    // It must hold no config/config.ini outside portOptionsFromConfigFile(), or commands would
    // pick up port settings a test did not give.
    QTemporaryDir cwd_;

    quint64 violations_ = 0;  // of the silences, counted by drive_ during this test's commands

    // The command `args` with drive_ on its line.
    Run run(const QStringList &args, const TStSwPr &line = {}) {
        // The simulator is told of the command line before the process starts. `line` carries
        // settings that the arguments do not show, such as a baud rate that stands in the settings
        // file.
        simtest::onCliLine(drive_, args, line);
        // What is counted while the command runs ends up in violations_, which cleanup() checks
        // after the row. A command started without run() escapes that check.
        return simtest::countViolations(drive_, violations_,
                                        [&] { return clitest::runQuickCli(args, cwd_.path()); });
    }

  private slots:
    // A failure here makes Qt Test skip the test functions, which could not work without a started
    // drive.
    void initTestCase() {
        QString error;
        QVERIFY2(drive_.start(&error), qPrintable(error));
    }

    // Runs after each data row, also after a failed one. The fault is cleared first because a
    // failing QCOMPARE returns at once and would leave it set for the next row.
    void cleanup() {
        drive_.setFault(sim::Fault::None);
        // The exchange zeroes the count before it is compared, so one noisy command fails its own
        // row and not the following ones too.
        QCOMPARE(std::exchange(violations_, 0), quint64(0));  // every command kept the line's silences
    }

    // The fault travels as an int and is cast back in the test, as this file does not declare
    // sim::Fault as a metatype. An empty ending means that the end of the first line is not
    // checked.
    void resultClasses_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("ending");
        QTest::newRow("pass") << int(sim::Fault::None) << "2111" << 0 << "";
        QTest::newRow("no answer") << int(sim::Fault::NoAnswer) << "2111" << 3
                                   << ".........No Response. Time Out";
        QTest::newRow("crc error") << int(sim::Fault::BadCrc) << "2111" << 4 << " (CRC Error)";
        QTest::newRow("exception") << int(sim::Fault::Exception) << "2111" << 5
                                   << " (Modbus Error) 02 Illegal data address";
        // No fault is injected here: the simulator refuses 7FFF by itself, and the result must
        // read like that of the injected exception above.
        QTest::newRow("unknown register")
            << int(sim::Fault::None) << "7FFF" << 5 << " (Modbus Error) 02 Illegal data address";
        // Bytes after the answer are dropped, not held against it.
        QTest::newRow("extra bytes") << int(sim::Fault::ExtraBytes) << "2111" << 0 << "";
    }
    void resultClasses() {
        QFETCH(int, fault);
        QFETCH(QString, addr);
        QFETCH(int, code);
        QFETCH(QString, ending);
        drive_.setFault(sim::Fault(fault));
        const Run r = run({"read", "--port", drive_.slavePath(), "--addr", addr});
        QCOMPARE(r.code, code);
        const QString line = r.out.split(u'\n').value(0);
        if (!ending.isEmpty()) QVERIFY2(line.endsWith(ending), qPrintable(line));
        // The answer is shown as address, hexadecimal, decimal and binary, separated by tabs:
        // 0010H is 16, with only bit 4 set. This relies on register 2111H still holding the
        // simulator's 16, so a test that writes it would break these rows.
        if (code == 0) QVERIFY(r.out.contains(QStringLiteral("2111H\t0010H\t16\t0000 0000 0001 0000 ")));
    }

    // --stats, a flag without a value: the line's statistics as the last line of the output.
    void statsPrinted_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("counts");  // what the line holds
        QTest::newRow("read") << QStringList{"read", "--addr", "2111"} << "requests=1 answers=1 timeouts=0 ";
        QTest::newRow("write") << QStringList{"write", "--para", "100", "--value-hex", "1388"}
                               << "requests=1 answers=1 timeouts=0 ";
        // The number of requests depends on the parameter table, so just the absence of timeouts
        // is asked for. The spaces around the text make it match the whole field.
        QTest::newRow("params read-all")
            << QStringList{"params", "read-all", "--out", "all.xml", "--baud", "115200"} << " timeouts=0 ";
    }
    void statsPrinted() {
        QFETCH(QStringList, args);
        QFETCH(QString, counts);
        args << "--port" << drive_.slavePath();
        // Run once without the flag to show that the statistics appear on request only. The write
        // row thereby writes the same value twice, which changes nothing for the second run.
        const Run plain = run(args);
        QCOMPARE(plain.code, 0);
        QVERIFY2(!plain.out.contains(QStringLiteral("requests=")), qPrintable(plain.out));
        // The flag goes last with nothing behind it, so a parser that expected a value for it
        // would fail here. The operator appends to args itself.
        const Run r = run(args << "--stats");
        QCOMPARE(r.code, 0);
        // Without trimmed() the newline at the end of the output would make the last element an
        // empty string.
        const QString last = r.out.trimmed().split(u'\n').constLast();
        QVERIFY2(last.startsWith(QStringLiteral("requests=")) && last.contains(counts), qPrintable(r.out));
        // The times vary from run to run, so only their form is checked, and the anchor makes them
        // the last two fields of the line.
        QVERIFY2(QRegularExpression(QStringLiteral(" rtt_p50_ms=[0-9.]+ rtt_p99_ms=[0-9.]+$"))
                     .match(last)
                     .hasMatch(),
                 qPrintable(last));
    }

    // The limit is the drive's, not the command's: 65535 fits in 16 bits, passes the argument
    // check and is sent. The drive's reply 01 86 03 is station 1, function 06 with the error bit
    // 80H added, and exception 03, illegal data value. The first write, 1388H or 5000, is accepted
    // and shows that --para 100 means register 0100H, not decimal 100.
    void writeOutsideLimitsIsRefused() {
        const Run ok = run({"write", "--port", drive_.slavePath(), "--para", "100", "--value-hex", "1388"});
        QCOMPARE(ok.code, 0);
        QCOMPARE(drive_.reg(0x0100), quint16(0x1388));
        const Run bad = run({"write", "--port", drive_.slavePath(), "--para", "100", "--value", "65535"});
        QCOMPARE(bad.code, 5);
        QVERIFY(bad.out.contains(QStringLiteral("Receive 01 86 03 ")));
    }

    // Each row must end with status 2 and a message about the named argument, before any request
    // is sent. The first row names /dev/null as its port, yet the missing address is what must be
    // reported.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no address") << QStringList{"read", "--port", "/dev/null"} << "--addr";
        QTest::newRow("address too long") << QStringList{"read", "--addr", "12345"} << "invalid address";
        QTest::newRow("para out of range") << QStringList{"read", "--para", "10000"} << "invalid parameter";
        QTest::newRow("count 11") << QStringList{"read", "--addr", "0", "--count", "11"} << "--count";
        QTest::newRow("value 65536") << QStringList{"write", "--addr", "0", "--value", "65536"}
                                     << "invalid value";
        // Hexadecimal 10000 is 65536, the same first value beyond 16 bits as in the row above,
        // given through the other option.
        QTest::newRow("hex value 5 digits")
            << QStringList{"write", "--addr", "0", "--value-hex", "10000"} << "invalid value";
        QTest::newRow("baud") << QStringList{"read", "--addr", "0", "--baud", "300"} << "--baud";
        QTest::newRow("echo") << QStringList{"read", "--addr", "0", "--echo", "yes"}
                              << "--echo must be on or off";
        QTest::newRow("id 0") << QStringList{"read", "--addr", "0", "--id", "0"} << "--id";
        QTest::newRow("write --count")
            << QStringList{"write", "--addr", "0", "--value", "1", "--count", "2"} << "--count is for read";
        // Qt's number parsing accepts "nan" and "inf", so a check for parse errors alone would let
        // them through; 1e-9 is positive but still refused. The file x.seq is not created, so the
        // duration has to be reported ahead of the missing file.
        for (const char *d : {"nan", "inf", "-inf", "1e-9", "0", "-3"})
            QTest::newRow(qPrintable(QStringLiteral("duration %1").arg(QLatin1String(d))))
                << QStringList{"sequence", "x.seq", "--duration", QLatin1String(d)} << "--duration must be";
        QTest::newRow("missing device") << QStringList{"read", "--addr", "0", "--port", "/dev/velmora-none"}
                                        << "Cannot open /dev/velmora-none";
    }
    void badArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const quint64 before = drive_.requestsServed();
        // Rows without a port get the working one, so that the missing port is not what gets
        // reported and a request sent by mistake would show in the drive's count.
        if (!args.contains(QStringLiteral("--port"))) args << "--port" << drive_.slavePath();
        const Run r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(drive_.requestsServed(), before);
    }

    // A port another program holds (here this test, through QSerialPort's lock file and exclusive
    // open) is reported as busy, without advice about device groups, and nothing reaches the drive.
    void busyPortReportedAsInUse() {
        // Has to stay open until the command has ended, since the open port is what the command
        // must run into.
        QSerialPort holder(drive_.slavePath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        const quint64 before = drive_.requestsServed();
        const Run r = run({"read", "--port", drive_.slavePath(), "--addr", "2504"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("in use by another program")), qPrintable(r.err));
        QVERIFY2(r.err.contains(drive_.slavePath()), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("group")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        holder.close();
        QCOMPARE(drive_.requestsServed(), before);
    }

    // A lock file of the form other serial programs write, in a lock folder of the test's own: one of
    // a live process (this test) keeps the port from being opened and is left in place; one of a
    // process that has ended is stale.
    void otherProgramsLockFile_data() {
        QTest::addColumn<bool>("holderAlive");
        QTest::addColumn<int>("code");
        QTest::newRow("live holder") << true << 2;
        QTest::newRow("holder ended") << false << 0;
    }
    void otherProgramsLockFile() {
        QFETCH(bool, holderAlive);
        QFETCH(int, code);
        QTemporaryDir locks;
        // Set in this process because the command inherits its environment.
        qputenv("VELMORA_LOCK_DIR", QFile::encodeName(locks.path()));
        qint64 pid = QCoreApplication::applicationPid();
        // A process id that existed and is now free comes from a real child that is killed.
        // waitForFinished() also reaps it; until then the id would still belong to a zombie and
        // could look alive.
        if (!holderAlive) {
            QProcess ended;
            ended.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(ended.waitForStarted());
            pid = ended.processId();
            ended.kill();
            QVERIFY(ended.waitForFinished());
        }
        // The name is the device path without its leading "/dev/" and with slashes replaced:
        // /dev/pts/3 gives LCK..pts_3.
        const QString lock =
            locks.filePath(QStringLiteral("LCK..") + drive_.slavePath().mid(5).replace(u'/', u'_'));
        // The id is right-aligned in ten characters and followed by a newline, so 4242 is written
        // as six spaces, the digits and the newline, 11 bytes in all.
        const QByteArray content = QStringLiteral("%1\n").arg(pid, 10).toLatin1();
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        f.close();
        const quint64 before = drive_.requestsServed();
        const Run r = run({"read", "--port", drive_.slavePath(), "--addr", "2504"});
        // Taken back before the comparisons below, which leave the function when they fail; later
        // commands would otherwise be pointed at a lock folder that is deleted with `locks`.
        qunsetenv("VELMORA_LOCK_DIR");
        QCOMPARE(r.code, code);
        // A single read costs exactly one request when the port opens, and none when the lock
        // holds it.
        QCOMPARE(drive_.requestsServed() - before, quint64(code == 0 ? 1 : 0));
        if (code != 0) {
            for (const QString &named : {drive_.slavePath(), lock, QStringLiteral("process %1").arg(pid)})
                QVERIFY2(r.err.contains(named), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("in use by another program")), qPrintable(r.err));
        }
        // Checked for both rows: the stale file too is still there with its old content after the
        // command has used the port.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // Without --port and without a port in the working folder's settings, a command that needs one
    // says so instead of opening the built-in default device; the network link of the settings, or a
    // network --port, is a port.
    void noPortGiven_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // A settings file that has the section but no ComPort, so the command finds settings and
        // still has no port to take from them.
        const QByteArray serialOnly = "[COMMUNICATION]\nBaudRate=5\n";
        const QString none = QStringLiteral("no port given");
        QTest::newRow("read") << serialOnly << QStringList{"read", "--addr", "2111"} << none;
        QTest::newRow("write") << serialOnly << QStringList{"write", "--addr", "0", "--value", "1"} << none;
        QTest::newRow("sequence") << serialOnly << QStringList{"sequence", "x.seq", "--duration", "1"}
                                  << none;
        QTest::newRow("params read-all")
            << serialOnly << QStringList{"params", "read-all", "--out", "b.xml"} << none;
        QTest::newRow("params write") << serialOnly << QStringList{"params", "write", "b.xml"} << none;
        QTest::newRow("scope record")
            << serialOnly << QStringList{"scope", "record",     "--vars", "0",     "--interval",
                                         "100ms", "--duration", "1",      "--out", "r.dat"}
            << "no port";
        QTest::newRow("empty ComPort")
            << QByteArray("[COMMUNICATION]\nComPort=\n") << QStringList{"read", "--addr", "2111"} << none;
        // Nothing is expected to listen on port 1 of the loopback address, so the failed
        // connection, with the address in its message, proves which link was chosen without
        // needing a server.
        QTest::newRow("network of the settings")
            << QByteArray("[NETWORK]\nLink=1\nHost=127.0.0.1\nPort=1\nProtocol=0\n")
            << QStringList{"read", "--addr", "2111"} << "Cannot connect to tcp://127.0.0.1:1";
        QTest::newRow("network --port")
            << serialOnly << QStringList{"read", "--addr", "2111", "--port", "tcp://127.0.0.1:1"}
            << "Cannot connect to tcp://127.0.0.1:1";
    }
    void noPortGiven() {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // A folder for each row keeps these settings out of cwd_, where they would affect other
        // tests.
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("config")));
        QFile f(work.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(config) == config.size());
        f.close();
        // The process still starts in cwd_, so the settings can be found only through --workdir.
        // Files such as x.seq and b.xml do not exist, which means that the missing port must be
        // reported before they are opened.
        const Run r = run(QStringList{"--workdir", work.path()} + args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.err.contains(kDefaultComPort), qPrintable(r.err));
    }

    // --workdir may stand before any command, --version too.
    void versionWithWorkdir() {
        const Run r = run({"--workdir", cwd_.path(), "--version"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("velmora-cli ")), qPrintable(r.out + r.err));
    }

    // Standard output that takes nothing (/dev/full): every command that prints its result says so
    // on standard error and exits 8, whatever its result.
    void fullStandardOutput_data() {
        QTest::addColumn<QStringList>("args");
        const QString examples = QStringLiteral(VELMORA_SOURCE_DIR "/examples/");
        QTest::newRow("read") << QStringList{"read", "--addr", "2111"};
        QTest::newRow("sequence") << QStringList{"sequence", "full.seq", "--duration", "0.3"};
        QTest::newRow("params read-all")
            << QStringList{"params", "read-all", "--out", "full.xml", "--fast", "--baud", "115200"};
        // Differing rows have an exit status of their own, which the output failure must override.
        QTest::newRow("params compare, rows differ") << QStringList{
            "params", "compare", examples + "drive_params.xml", examples + "drive_params_changed.xml"};
        QTest::newRow("scope export") << QStringList{"scope", "export", "full.dat", "--csv", "full.csv"};
    }
    void fullStandardOutput() {
        QFETCH(QStringList, args);
        // The inputs are written for every row, though only the sequence and export rows read
        // them. The sequence holds one request without its checksum: station 01, function 03,
        // address 2111H, one register.
        cmdseq::SeqRows seq;
        seq[0] = {true, QStringLiteral("01 03 21 11 00 01"), QString(), QStringLiteral("50")};
        QVERIFY(cmdseq::saveSeqFile(cwd_.filePath(QStringLiteral("full.seq")), seq).ok());
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        rec.ch[0] = {1, 2, 3};
        rec.status = {0, 0, 0};
        QVERIFY(saveDat(cwd_.filePath(QStringLiteral("full.dat")), rec, nullptr));
        // Comparing two files and exporting a recording need no drive, so they get no port.
        // value(1) yields an empty string where a list has no second element.
        if (args[0] != QLatin1String("scope") && args.value(1) != QLatin1String("compare"))
            args << "--port" << drive_.slavePath();
        // The process is started by hand instead of through run(), because its standard output has
        // to go to /dev/full, where Linux fails each write as if the disk were full. The silences
        // of these commands are therefore not added to violations_.
        simtest::onCliLine(drive_, args);
        QProcess p;
        p.setWorkingDirectory(cwd_.path());
        p.setStandardOutputFile(QStringLiteral("/dev/full"), QIODevice::Append);
        p.start(clitest::kQuickCli, args);
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), int(kExitOutput));
        QVERIFY2(err.contains(QStringLiteral("standard output could not be written")), qPrintable(err));
    }

    // The command gets neither --port nor --baud, so an answer proves that both came from the
    // file.
    void portOptionsFromConfigFile() {
        QVERIFY(QDir(cwd_.path()).mkpath(QStringLiteral("config")));
        QFile f(cwd_.filePath(QStringLiteral("config/config.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[COMMUNICATION]\nComPort=" + drive_.slavePath().toLocal8Bit() + "\nBaudRate=5\n");
        f.close();
        TStSwPr fromFile;
        // The same speed as the BaudRate=5 written above, handed to the simulator's line because
        // the arguments do not mention it.
        fromFile.ENBAUDRATE = BDRT_115200;
        const Run r = run({"read", "--addr", "2504"}, fromFile);
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("2504H\t")));
        // cwd_ is shared, so a file left here would give later commands a port and a speed they
        // did not ask for.
        QVERIFY(QFile::remove(f.fileName()));
    }
};

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCliSim)
#include "tst_cli_sim.moc"
