// velmora-cli scope record / export / recover against the drive simulator.
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

#include "cli/exitcodes.h"
#include "link/registers.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recorder.h"
#include "sim/drivesim.h"
#include "tests/common/clirun.h"
#include "tests/common/simline.h"
#include "tests/core/fullvolume.h"

namespace {
constexpr int kFinishMs = 20000;
using clitest::Run;
}  // namespace

class TstScopeCli : public QObject {
    Q_OBJECT
    sim::DriveSim drive_;
    QTemporaryDir cwd_;

    QStringList portArgs() const {
        return {"--port", drive_.slavePath(), "--baud", "115200", "--parity", "none", "--stop-bits", "1"};
    }
    QString path(const QString &name) const { return cwd_.filePath(name); }

    quint64 violations_ = 0;  // of the silences, counted by drive_ during this test's commands

    // The command `args`; drive_ on its line when it talks to drive_.
    Run run(const QStringList &args) {
        if (args.contains(drive_.slavePath())) simtest::onCliLine(drive_, args);
        return simtest::countViolations(drive_, violations_,
                                        [&] { return clitest::runQuickCli(args, cwd_.path(), kFinishMs); });
    }

    // The recording folder as a crash during a run at 1 s leaves it: channel 1 and the status words.
    void writeCrashedRun(const QString &dir, const QByteArray &ch1, const QByteArray &status) {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFileAtomically(ScopeRecorder::runInfoName(dir),
                                    "[Run]\nState=running\nEnabled=1,0,0,0,0,0,0,0\nIndexes=0,1,2,3,4,5,6,7\n"
                                    "Interval=1000\n",
                                    nullptr));
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(dir, 1), ch1, nullptr));
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(dir, 9), status, nullptr));
    }

  private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(drive_.start(&error), qPrintable(error));
        // A folder with config/config.ini is the working folder of a command run there, so the
        // recording files land in its dat/temp.
        QVERIFY(QDir().mkpath(path(QStringLiteral("config"))));
        QVERIFY(writeFileAtomically(path(QStringLiteral("config/config.ini")), QByteArray(), nullptr));
    }
    // Every command kept the line's silences.
    void cleanup() { QCOMPARE(std::exchange(violations_, 0), quint64(0)); }

    void recordWritesDatAndCsv() {
        const Run r = run(QStringList{"scope", "record"} + portArgs() +
                          QStringList{"--vars", "0,16,23", "--interval", "100ms", "--duration", "1", "--out",
                                      "rec.dat", "--csv", "rec.csv"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.startsWith(QStringLiteral("samples=")));
        QVERIFY(r.out.contains(QStringLiteral("failed=0")));
        QString error;
        const auto rec = loadDat(path(QStringLiteral("rec.dat")), &error);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(rec->interval, UWORD(100));
        QVERIFY(rec->status.size() >= 5);
        const std::array<bool, 8> on = {true, true, true, false, false, false, false, false};
        for (int k = 0; k < 8; ++k) QCOMPARE(rec->chset.BLCHENARY[size_t(k)], on[size_t(k)]);
        QCOMPARE(rec->chset.UBSTAIDXARY[1], UBYTE(16));
        QFile csv(path(QStringLiteral("rec.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count('\n'), qsizetype(rec->status.size() + 1));
    }

    // 115200 8N1 allows 10 ms; every tick of the run is a sample at n × 10 ms.
    void recordAtTenMs() {
        const Run r =
            run(QStringList{"scope", "record"} + portArgs() +
                QStringList{"--vars", "0", "--interval", "10ms", "--duration", "1", "--out", "fast.dat"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString error;
        const auto rec = loadDat(path(QStringLiteral("fast.dat")), &error);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(rec->interval, UWORD(10));
        QVERIFY(rec->status.size() >= 50);
    }

    // The line is named with the reason, and the fastest interval it allows.
    void tenMsRefusedOnASlowLine() {
        const Run r = run({"scope", "record", "--port", drive_.slavePath(), "--baud", "9600", "--parity",
                           "none", "--stop-bits", "1", "--vars", "0", "--interval", "10ms", "--duration", "1",
                           "--out", "slow.dat"});
        QCOMPARE(r.code, int(kExitUsage));
        QVERIFY2(r.err.contains(QStringLiteral("9600 8N1")) && r.err.contains(QStringLiteral("100ms")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(path(QStringLiteral("slow.dat"))));
    }

    // A drive that answers 7 ms after each request: the line allows 10 ms, the drive's answer time as
    // Connect measured it does not; the refusal names it and the interval the drive can keep, and
    // nothing is recorded.
    void tenMsRefusedForASlowDrive() {
        sim::DriveSim slow;
        QString error;
        QVERIFY2(slow.start(&error), qPrintable(error));
        slow.setPacing(true, sim::LineOptions{115200, 'N', 8, 1}, 7000);
        const Run r = run({"scope", "record", "--port", slow.slavePath(), "--baud", "115200", "--parity",
                           "none", "--stop-bits", "1", "--vars", "0", "--interval", "10ms", "--duration", "1",
                           "--out", "slowdrive.dat"});
        QCOMPARE(r.code, int(kExitUsage));
        QVERIFY2(
            r.err.contains(QStringLiteral("10ms is too fast for this drive on 115200 8N1: it answers")) &&
                r.err.contains(QStringLiteral("20ms")),
            qPrintable(r.err));
        QVERIFY(!QFile::exists(path(QStringLiteral("slowdrive.dat"))));
    }

    // A recording saved in parts exports as one CSV, found from its first part or named part by part.
    void exportOfParts() {
        DatRecording rec;
        rec.interval = 10;
        rec.chset.BLCHENARY[0] = true;
        const int total = kDatMaxSamples + 3;
        for (int n = 0; n < total; ++n) {
            rec.ch[0].push_back(UWORD(n));
            rec.status.push_back(0);
        }
        QStringList written;
        QVERIFY(saveDatParts(path(QStringLiteral("long.dat")), rec, nullptr, &written));
        QCOMPARE(written.size(), 2);
        for (const QStringList &files :
             {QStringList{"long.part1.dat"}, QStringList{"long.part1.dat", "long.part2.dat"}}) {
            const Run r = run(QStringList{"scope", "export"} + files + QStringList{"--csv", "long.csv"});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(r.out.contains(QStringLiteral("exported %1 samples").arg(total)), qPrintable(r.out));
            QFile f(path(QStringLiteral("long.csv")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
            QCOMPARE(lines.size(), total + 1);
            // Variable 0 has 2 decimals; the raw word is 16 bits.
            QCOMPARE(lines.back(), QByteArray::number(qint64(total - 1) * 10) + "," +
                                       QByteArray::number(UWORD(total - 1) / 100.0, 'f', 2) + ",0x0000");
        }
    }

    // Recording files that cannot be written (a full disk) do not end the run: the .dat holds every
    // sample, and the failure is printed with the file and the reason, as a save that failed.
    void fullRecordingDiskIsReported() {
        const QString rdir = path(QStringLiteral("fullrec"));
        FullVolume volume(rdir);
        if (!volume.mounted()) QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume.why()));
        // Room for RunInfo.ini only: the recording files are made, their first words do not fit.
        QVERIFY(volume.fill(4096));
        const Run r = run(QStringList{"scope", "record"} + portArgs() +
                          QStringList{"--vars", "0", "--interval", "100ms", "--duration", "1", "--out",
                                      "full.dat", "--record-dir", rdir});
        QVERIFY2(r.code == kExitSave, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(QStringLiteral("No space left on device")) &&
                     r.err.contains(ScopeRecorder::fileName(rdir, 1)),
                 qPrintable(r.err));
        QString error;
        const auto rec = loadDat(path(QStringLiteral("full.dat")), &error);
        QVERIFY2(rec, qPrintable(error));
        QVERIFY(rec->status.size() >= 5);
        QVERIFY(r.out.startsWith(QStringLiteral("samples=%1 ").arg(rec->status.size())));
    }

    // A run cut short (a crash) left samples that were never saved: a new run does not record over
    // them, and says how to save them; once saved, a run starts.
    void recordRefusesToReplaceAnUnsavedRun() {
        const QString dir = path(QStringLiteral("unsaved"));
        const QByteArray words("\x01\x00\x02\x00\x03\x00", 6);
        writeCrashedRun(dir, words, words);
        const QStringList record = QStringList{"scope", "record"} + portArgs() +
                                   QStringList{"--vars", "0",     "--interval", "100ms",        "--duration",
                                               "1",      "--out", "after.dat",  "--record-dir", dir};
        const Run refused = run(record);
        QVERIFY2(refused.code == kExitUsage,
                 qPrintable(QStringLiteral("%1: %2").arg(refused.code).arg(refused.err)));
        QVERIFY2(refused.err.contains(QStringLiteral("3 samples")) &&
                     refused.err.contains(QStringLiteral("never saved")) &&
                     refused.err.contains(QStringLiteral("velmora-cli scope recover OUT.dat --dir ") + dir),
                 qPrintable(refused.err));
        QFile ch1(ScopeRecorder::fileName(dir, 1));
        QVERIFY(ch1.open(QIODevice::ReadOnly));
        QCOMPARE(ch1.readAll(), words);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("after.dat"))));
        const Run saved = run({"scope", "recover", "rescued.dat", "--dir", dir});
        QVERIFY2(saved.code == kExitPass, qPrintable(saved.err));
        const Run again = run(record);
        QVERIFY2(again.code == kExitPass, qPrintable(again.err));
    }

    // Something planted in the recording folder (a link to someone else's file, a FIFO) stops the run
    // before any recording file is touched: exit 2, the file named, the linked file and the previous
    // run's samples as they were.
    void recordRefusesAPlantedRecordingFile_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link at a channel file") << "Ch1Dat.tmp" << false << "is a symbolic link to";
        QTest::newRow("link at RunInfo.ini") << "RunInfo.ini" << false << "is a symbolic link to";
        QTest::newRow("FIFO at a channel file") << "Ch3Dat.tmp" << true << "is a FIFO";
    }
    void recordRefusesAPlantedRecordingFile() {
        QFETCH(QString, planted);
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString rdir = dir.filePath(QStringLiteral("temp"));
        const QStringList record =
            QStringList{"scope", "record"} + portArgs() +
            QStringList{"--vars",       "0", "--interval", "100ms",
                        "--duration",   "1", "--out",      dir.filePath(QStringLiteral("run.dat")),
                        "--record-dir", rdir};
        const Run first = run(record);
        QVERIFY2(first.code == kExitPass, qPrintable(first.err));
        const QString outside = dir.filePath(QStringLiteral("someone-elses.conf"));
        QVERIFY(writeFileAtomically(outside, "keep=1\n", nullptr));
        const QString at = QDir(rdir).filePath(planted);
        QVERIFY(QFile::remove(at));
        QVERIFY(fifo ? ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0 : QFile::link(outside, at));
        QMap<QString, QByteArray> before;
        for (const QString &f : ScopeRecorder::folderFiles(rdir)) {
            QFile in(f);
            if (f != at && in.open(QIODevice::ReadOnly)) before[f] = in.readAll();
        }
        const Run r = run(record);
        QVERIFY2(r.code == kExitUsage, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(at) && r.err.contains(reason), qPrintable(r.err));
        QFile kept(outside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep=1\n"));
        QCOMPARE(before.size(), qsizetype(ScopeRecorder::folderFiles(rdir).size() - 1));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile in(it.key());
            QVERIFY(in.open(QIODevice::ReadOnly));
            QVERIFY2(in.readAll() == it.value(), qPrintable(it.key()));
        }
    }

    // The output's disk is full: nothing of --out was written, and the message says where the samples
    // are (the recording folder, until the next run) and how to save them from there.
    void fullOutputDiskNamesWhereTheSamplesAre() {
        const QString out = path(QStringLiteral("fullout"));
        FullVolume volume(out);
        if (!volume.mounted()) QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume.why()));
        QVERIFY(volume.fill());
        const QString rdir = path(QStringLiteral("keptrec"));
        const Run r = run(QStringList{"scope", "record"} + portArgs() +
                          QStringList{"--vars", "0", "--interval", "100ms", "--duration", "1", "--out",
                                      out + QStringLiteral("/run.dat"), "--record-dir", rdir});
        QVERIFY2(r.code == kExitSave, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(QStringLiteral("No space left on device")) &&
                     r.err.contains(QStringLiteral("samples are kept in ") + rdir) &&
                     r.err.contains(QStringLiteral("velmora-cli scope recover OUT.dat --dir ") + rdir),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/run.dat")));
        const Run saved = run({"scope", "recover", "kept.dat", "--dir", rdir});
        QVERIFY2(saved.code == kExitPass, qPrintable(saved.err));
        const auto rec = loadDat(path(QStringLiteral("kept.dat")), nullptr);
        QVERIFY(rec);
        QVERIFY(rec->status.size() >= 5);
        QVERIFY2(r.err.contains(QStringLiteral("The %1 samples").arg(rec->status.size())), qPrintable(r.err));
    }

    void exportOfASavedFile() {
        DatRecording rec;
        rec.interval = 1000;
        rec.chset.BLCHENARY[0] = true;
        rec.chset.setIndex(0, 35);  // signed, 1 decimal
        rec.ch[0] = {0xFF38, 10};
        rec.status = {1, 0};
        QVERIFY(saveDat(path(QStringLiteral("in.dat")), rec, nullptr));
        const Run r = run({"scope", "export", "in.dat", "--csv", "out.csv"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(path(QStringLiteral("out.csv")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.value(1).trimmed(), QByteArray("0,-20.0,0x0001"));
        QCOMPARE(lines.value(2).trimmed(), QByteArray("1000,1.0,0x0000"));
    }

    void exportRefusesABadFile() {
        QVERIFY(writeFileAtomically(path(QStringLiteral("short.dat")), QByteArray(40, '\0'), nullptr));
        const Run r = run({"scope", "export", "short.dat", "--csv", "x.csv"});
        QVERIFY(r.code != 0);
        QVERIFY(r.err.contains(QStringLiteral("too short")));
        QVERIFY(!QFile::exists(path(QStringLiteral("x.csv"))));
    }

    void recoverAnInterruptedRun() {
        const QString dir = path(QStringLiteral("crashed"));
        writeCrashedRun(dir, QByteArray("\x01\x00\x02\x00", 4), QByteArray("\x00\x00\x01\x00", 4));
        const Run r = run({"scope", "recover", "saved.dat", "--dir", dir});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("recovered 2 samples at 1000 ms")), qPrintable(r.out));
        const auto rec = loadDat(path(QStringLiteral("saved.dat")), nullptr);
        QVERIFY(rec);
        QCOMPARE(rec->ch[0], (std::vector<UWORD>{1, 2}));
        QCOMPARE(rec->interval, UWORD(1000));
        QVERIFY(!ScopeRecorder::interruptedRunPresent(dir));
    }

    void ctrlCSavesWhatWasRecorded() {
        const QString status = path(QStringLiteral("dat/temp/Ch9Dat.tmp"));
        QFile::remove(status);  // a previous run's file must not pass for this one's
        simtest::onCliLine(drive_, portArgs());
        QProcess p;
        p.setWorkingDirectory(cwd_.path());
        p.start(clitest::kQuickCli, QStringList{"scope", "record"} + portArgs() +
                                        QStringList{"--vars", "1", "--interval", "100ms", "--duration", "600",
                                                    "--out", "cut.dat"});
        QVERIFY(p.waitForStarted());
        // The recording files reach the disk at least once a second.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(status).size() >= 6, kFinishMs);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(kFinishMs));
        QCOMPARE(p.exitCode(), 0);
        const auto rec = loadDat(path(QStringLiteral("cut.dat")), nullptr);
        QVERIFY(rec);
        QVERIFY(rec->status.size() >= 3);
        QVERIFY(rec->status.size() < 6000);
    }

    // A run stopped before the drive's first answer (here by Ctrl-C while the monitor map is being
    // written) has recorded nothing: no file is written and the status says so, not success.
    void runWithoutASampleFails() {
        // A slow drive on a 4800-baud line, answering 40 ms after each request: writing the map
        // takes most of a second, time enough to stop the run in the middle of it. On the program's
        // own tick, which a step's exchange on such a line needs.
        sim::DriveSim slow;
        sim::LineOptions line;
        line.baud = 4800;
        slow.setPacing(true, line, 40000);
        QString error;
        QVERIFY2(slow.start(&error), qPrintable(error));
        QProcess p;
        p.setWorkingDirectory(cwd_.path());
        p.start(clitest::kCli, {"scope", "record", "--port", slow.slavePath(), "--baud", "4800", "--parity",
                                "none", "--stop-bits", "1", "--vars", "0", "--interval", "1s", "--duration",
                                "60", "--out", "none.dat"});
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(slow.reg(reg::MAP_SWITCH), quint16(1),
                                  kFinishMs);  // the map is being written
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(kFinishMs));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == int(kExitNoAnswer), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("no sample was recorded")) &&
                     err.contains(QStringLiteral("none.dat")),
                 qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("none.dat"))));
    }

    // A channel index in RunInfo.ini that is not a number is refused, not taken as variable 0; what
    // is recovered is counted as saved.
    void recoverRefusesADamagedRunInfo() {
        const QString dir = path(QStringLiteral("damaged"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(
            writeFileAtomically(ScopeRecorder::runInfoName(dir),
                                "[Run]\nState=running\nEnabled=1,0,0,0,0,0,0,0\nIndexes=speed,1,2,3,4,5,6,7\n"
                                "Interval=1000\n",
                                nullptr));
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(dir, 1), QByteArray(4, '\1'), nullptr));
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(dir, 9), QByteArray(4, '\0'), nullptr));
        const Run r = run({"scope", "recover", "damaged.dat", "--dir", dir});
        QCOMPARE(r.code, int(kExitUsage));
        QVERIFY2(r.err.contains(QStringLiteral("RunInfo.ini")) && r.err.contains(QStringLiteral("Indexes")),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("damaged.dat"))));
        QVERIFY(ScopeRecorder::interruptedRunPresent(dir));  // still offered, once mended
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nine variables") << QStringList{"--vars", "0,1,2,3,4,5,6,7,8"};
        QTest::newRow("variable 64") << QStringList{"--vars", "64"};
        QTest::newRow("interval 2s") << QStringList{"--vars", "0", "--interval", "2s"};
        QTest::newRow("interval 5ms") << QStringList{"--vars", "0", "--interval", "5ms"};
    }
    void badArguments() {
        QFETCH(QStringList, args);
        QStringList all = QStringList{"scope", "record"} + portArgs() + args;
        if (!args.contains(QStringLiteral("--interval")))
            all << "--interval"
                << "1s";
        all << "--duration"
            << "1"
            << "--out"
            << "never.dat";
        const Run r = run(all);
        QCOMPARE(r.code, 2);
        QVERIFY(!QFile::exists(path(QStringLiteral("never.dat"))));
    }
};

QTEST_MAIN(TstScopeCli)
#include "tst_scope_cli.moc"
