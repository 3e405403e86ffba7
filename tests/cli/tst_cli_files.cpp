// Files that are not what they should be, given to velmora-cli and velmora-drive-sim as a hostile or
// unlucky user would: every input that is a FIFO, an endless device, a folder, a symlink loop or too
// large is refused by name without being read, and an output path that holds a device node, a FIFO
// or a folder is left as it was, the refusal saying why.
#include <QtTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/exitcodes.h"
#include "files/safefile.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recorder.h"
#include "tests/common/clirun.h"
#include "tests/core/fullvolume.h"

namespace {

const QString kSim = QStringLiteral(VELMORA_BINARY_DIR "/sim/velmora-drive-sim");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
// A refusal reads nothing: it ends far within this even on a loaded machine under the sanitizers,
// while a read that blocks on a FIFO or runs on through /dev/zero never ends by itself.
constexpr int kRefusalMs = 5000;
// No port: the commands below refuse their files before they open one.
const QString kNoPort = QStringLiteral("/dev/velmora-no-such-port");
constexpr int kSimFailure = 1;  // velmora-drive-sim's status when it cannot serve
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kChildPeakBoundKb = 256 * 1024;
#else
constexpr qint64 kChildPeakBoundKb = 96 * 1024;
#endif
// What saving the largest recording may take, whatever its length.
constexpr qint64 kLargestPeakBoundKb = 100'000'000 / 1024;

enum Thing { Fifo, EndlessDevice, Folder, SymlinkLoop, Oversized };

const char *thingName(int t) {
    static const char *names[] = {"FIFO", "/dev/zero", "folder", "symlink loop", "oversized"};
    return names[t];
}

// What the refusal of each thing says.
QString reasonFor(int t) {
    switch (t) {
        case Fifo:
            return QStringLiteral("is a FIFO");
        case EndlessDevice:
            return QStringLiteral("is a character device");
        case Folder:
            return QStringLiteral("is a folder");
        case SymlinkLoop:
            return QStringLiteral("Too many levels of symbolic links");
        default:
            return QStringLiteral("too large");
    }
}

bool makeThing(int t, const QString &path, qint64 oversize) {
    const QByteArray name = QFile::encodeName(path);
    switch (t) {
        case Fifo:
            return ::mkfifo(name.constData(), 0600) == 0;
        case EndlessDevice:
            return QFile::link(QStringLiteral("/dev/zero"), path);
        case Folder:
            return QDir().mkpath(path);
        case SymlinkLoop:
            return QFile::link(path, path + QStringLiteral(".other")) &&
                   QFile::link(path + QStringLiteral(".other"), path);
        default: {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.resize(oversize);
        }
    }
}

qint64 childPeakRssKb() {
    rusage use{};
    ::getrusage(RUSAGE_CHILDREN, &use);
    return use.ru_maxrss;
}

// velmora-cli with `args` in `dir`, its output in files there, and the peak memory of that one
// process (its resident set's high-water mark), which getrusage of all children cannot tell apart.
struct Measured {
    int code = -1;
    qint64 peakKb = 0;
    QString err;
};
Measured runMeasured(const QStringList &args, const QString &dir) {
    QList<QByteArray> argv8{QFile::encodeName(clitest::kCli)};
    for (const QString &a : args) argv8 << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray errFile = QFile::encodeName(dir + QStringLiteral("/measured.err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    QDir::setCurrent(cwd);
    posix_spawn_file_actions_destroy(&actions);
    Measured m;
    if (spawned != 0) return m;
    int status = 0;
    rusage use{};
    if (::wait4(pid, &status, 0, &use) != pid) return m;
    m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakKb = use.ru_maxrss;
    QFile f(QFile::decodeName(errFile));
    if (f.open(QIODevice::ReadOnly)) m.err = QString::fromUtf8(f.readAll());
    return m;
}

// A file of `bytes` zero bytes after `head`, made without writing them (sparse).
bool sparseFile(const QString &path, const QByteArray &head, qint64 bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(head) == head.size() &&
           f.resize(bytes);
}

// What lies at a path, to tell that it was left as it was.
struct Stat {
    ino_t ino = 0;
    mode_t mode = 0;
    dev_t rdev = 0;
    bool operator==(const Stat &) const = default;
};
Stat statOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_ino, st.st_mode, st.st_rdev};
}

}  // namespace

class TestCliFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;

    QString path(const QString &name) const { return dir_->filePath(name); }

    void writeFile(const QString &name, const QByteArray &bytes) {
        QVERIFY(QDir().mkpath(QFileInfo(path(name)).absolutePath()));
        QVERIFY(writeFileSafely(path(name), bytes).ok());
    }

    // A recording left by a crash in `dir`: channel 1 and the status words.
    void writeRecording(const QString &dir) {
        writeFile(dir + QStringLiteral("/RunInfo.ini"),
                  "[Run]\nState=running\nEnabled=1,0,0,0,0,0,0,0\nIndexes=3,1,2,3,4,5,6,7\nInterval=100\n");
        writeFile(dir + QStringLiteral("/Ch1Dat.tmp"), QByteArray("\x01\x00\x02\x00\x03\x00", 6));
        writeFile(dir + QStringLiteral("/Ch9Dat.tmp"), QByteArray("\x00\x00\x01\x00\x00\x00", 6));
    }

    clitest::Run run(const QString &program, QStringList args, const QString &placeholder, int finishMs) {
        args.replaceInStrings(QStringLiteral("@"), placeholder);
        args.replaceInStrings(QStringLiteral("%"), dir_->path());
        return clitest::runProgram(program == QLatin1String("cli") ? clitest::kCli : kSim, args, dir_->path(),
                                   finishMs);
    }

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        writeRecording(QStringLiteral("rec"));
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        rec.ch[0] = {1, 2, 3};
        rec.status = {0, 0, 0};
        QVERIFY(saveDat(path(QStringLiteral("in.dat")), rec, nullptr));
    }

    // Every read path against every kind of file that must not be read. `@` is the bad file's path,
    // `%` this test's folder.
    void inputsThatAreNotFilesAreRefusedByName_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("bad");  // where the thing is made, in the test's folder
        QTest::addColumn<int>("thing");
        QTest::addColumn<qint64>("oversize");
        QTest::addColumn<int>("code");
        struct Path {
            const char *name;
            const char *program;
            QStringList args;
            const char *bad;
            qint64 limit;  // 0: a file of any length is read (from its end)
            int code;
        };
        const QList<Path> paths = {
            {"params read-all --template",
             "cli",
             {"params", "read-all", "--port", kNoPort, "--out", "%/out.xml", "--template", "@"},
             "template.xml",
             kMaxParaTemplateBytes,
             kExitUsage},
            {"params compare",
             "cli",
             {"params", "compare", "--defaults", "@"},
             "params.xml",
             kMaxParaFileBytes,
             kExitUsage},
            {"params write",
             "cli",
             {"params", "write", "--port", kNoPort, "@"},
             "params.xml",
             kMaxParaFileBytes,
             kExitUsage},
            {"scope export",
             "cli",
             {"scope", "export", "@", "--csv", "%/out.csv"},
             "run.dat",
             kDatMaxFileBytes,
             kExitUsage},
            {"scope recover, RunInfo.ini",
             "cli",
             {"scope", "recover", "%/out.dat", "--dir", "%/rec"},
             "rec/RunInfo.ini",
             kMaxIniFileBytes,
             kExitUsage},
            {"scope recover, channel file",
             "cli",
             {"scope", "recover", "%/out.dat", "--dir", "%/rec"},
             "rec/Ch1Dat.tmp",
             0,
             kExitUsage},
            {"scope recover, status file",
             "cli",
             {"scope", "recover", "%/out.dat", "--dir", "%/rec"},
             "rec/Ch9Dat.tmp",
             0,
             kExitUsage},
            {"simulator --params", "sim", {"--params", "@"}, "params.xml", kMaxParaFileBytes, kSimFailure},
        };
        for (const Path &p : paths)
            for (int t = Fifo; t <= Oversized; ++t) {
                if (t == Oversized && p.limit == 0) continue;
                QTest::addRow("%s: %s", p.name, thingName(t))
                    << QString::fromLatin1(p.program) << p.args << QString::fromLatin1(p.bad) << t
                    << p.limit + 1 << p.code;
            }
    }
    void inputsThatAreNotFilesAreRefusedByName() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, bad);
        QFETCH(int, thing);
        QFETCH(qint64, oversize);
        QFETCH(int, code);
        const QString target = path(bad);
        QFile::remove(target);
        QVERIFY(makeThing(thing, target, oversize));
        const clitest::Run r = run(program, args, target, kRefusalMs);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(target) && r.err.contains(reasonFor(thing)), qPrintable(r.err));
        for (const char *out : {"out.xml", "out.csv", "out.dat"})
            QVERIFY(!QFileInfo::exists(path(QLatin1String(out))));
        // Memory in proportion to what is accepted, not to what is given: the largest peak of any
        // child so far, which Qt (and the sanitizers' shadow memory) make up most of; /dev/zero read
        // on until memory runs out, as it once was, is far beyond.
        QVERIFY2(childPeakRssKb() < kChildPeakBoundKb, qPrintable(QString::number(childPeakRssKb())));
    }

    // A channel file longer than a data file holds is no refusal: every sample is recovered, saved as
    // consecutive parts, and the user is told which files hold them.
    void recoverOfALongRunSavesEverySample() {
        constexpr qint64 kWords = 100000;
        QFile ch1(path(QStringLiteral("rec/Ch1Dat.tmp")));
        QVERIFY(ch1.open(QIODevice::WriteOnly) && ch1.resize(2 * kWords));
        ch1.close();
        const clitest::Run r =
            run(QStringLiteral("cli"), {"scope", "recover", "%/out.dat", "--dir", "%/rec"}, {}, kRefusalMs);
        QVERIFY2(r.code == kExitPass, qPrintable(r.err));
        QVERIFY2(r.err.contains(QString::number(kWords)) && r.err.contains(QStringLiteral("out.part2.dat")),
                 qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("recovered %1 samples").arg(kWords)), qPrintable(r.out));
        QString error;
        const auto first = loadDat(path(QStringLiteral("out.part1.dat")), &error);
        QVERIFY2(first, qPrintable(error));
        QCOMPARE(first->ch[0].size(), size_t(kDatMaxSamples));
        const auto second = loadDat(path(QStringLiteral("out.part2.dat")), &error);
        QVERIFY2(second, qPrintable(error));
        QCOMPARE(second->ch[0].size(), size_t(kWords - kDatMaxSamples));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out.dat"))));
    }

    // Every output path against a device node, a FIFO, a folder and a link to a device: refused,
    // named, and left exactly as it was (as root, the device node would otherwise have been replaced
    // by a regular file).
    void outputsThatAreNotFilesAreLeftAsTheyWere_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("thing");
        const QList<std::tuple<const char *, QStringList, int>> commands = {
            {"params read-all --out",
             {"params", "read-all", "--port", kNoPort, "--template", kTemplate, "--out", "@"},
             kExitUsage},
            {"scope record --out",
             {"scope", "record", "--port", kNoPort, "--vars", "0", "--interval", "1s", "--duration", "1",
              "--out", "@"},
             kExitUsage},
            {"scope record --csv",
             {"scope", "record", "--port", kNoPort, "--vars", "0", "--interval", "1s", "--duration", "1",
              "--out", "%/ok.dat", "--csv", "@"},
             kExitUsage},
            {"scope export --csv", {"scope", "export", "%/in.dat", "--csv", "@"}, kExitSave},
            {"scope recover", {"scope", "recover", "@", "--dir", "%/rec"}, kExitSave},
            {"scope recover --csv",
             {"scope", "recover", "%/ok.dat", "--dir", "%/rec", "--csv", "@"},
             kExitSave},
        };
        for (const auto &[name, args, code] : commands)
            for (const char *thing : {"device node", "FIFO", "folder", "link to a device"})
                QTest::addRow("%s: %s", name, thing) << args << code << QString::fromLatin1(thing);
    }
    void outputsThatAreNotFilesAreLeftAsTheyWere() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, thing);
        const QString target = path(QStringLiteral("target.xml"));
        const QByteArray name = QFile::encodeName(target);
        QString reason;
        if (thing == QLatin1String("device node")) {
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here (needs root)");
            reason = QStringLiteral("is a character device");
        } else if (thing == QLatin1String("FIFO")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            reason = QStringLiteral("is a FIFO");
        } else if (thing == QLatin1String("folder")) {
            writeFile(QStringLiteral("target.xml/kept.txt"), "kept");
            reason = QStringLiteral("is a folder");
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
            reason = QStringLiteral("is a character device");
        }
        const Stat before = statOf(target);
        const clitest::Run r = run(QStringLiteral("cli"), args, target, kRefusalMs);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(target) && r.err.contains(reason) &&
                     r.err.contains(QStringLiteral("left as it is")),
                 qPrintable(r.err));
        QVERIFY(statOf(target) == before);
        if (thing == QLatin1String("folder"))
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"kept.txt"});
        QStringList left = QDir(dir_->path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("in.dat"));
        left.removeAll(QStringLiteral("ok.dat"));  // recover --csv saves the data file first
        if (thing != QLatin1String("folder")) left.removeAll(QStringLiteral("target.xml"));
        QCOMPARE(left, QStringList());  // no temporary file left beside it
    }

    // No command takes one of its inputs, or another of its outputs, as an output: the same file is
    // found whatever its name (the same text, "./", a hard link, a symbolic link, a part found from
    // the first), refused with exit 2 before anything is written, and left as it was.
    void outputThatIsAnInputIsRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("kept");  // a file that must stay as it was
        const QStringList record = {"scope", "record",     "--port", kNoPort,      "--vars",
                                    "0",     "--interval", "1s",     "--duration", "1"};
        const QStringList readAll = {"params", "read-all", "--port", kNoPort};
        QTest::newRow("export --csv the input")
            << QStringList{"scope", "export", "in.dat", "--csv", "in.dat"} << "in.dat";
        QTest::newRow("export --csv ./the input")
            << QStringList{"scope", "export", "in.dat", "--csv", "./in.dat"} << "in.dat";
        QTest::newRow("export --csv a hard link to the input")
            << QStringList{"scope", "export", "in.dat", "--csv", "hard.dat"} << "in.dat";
        QTest::newRow("export --csv a symbolic link to the input")
            << QStringList{"scope", "export", "in.dat", "--csv", "soft.dat"} << "in.dat";
        QTest::newRow("export --csv a part found from the first")
            << QStringList{"scope", "export", "long.part1.dat", "--csv", "long.part2.dat"}
            << "long.part2.dat";
        QTest::newRow("recover --csv the output")
            << QStringList{"scope", "recover", "new.dat", "--dir", "rec", "--csv", "new.dat"}
            << "rec/Ch1Dat.tmp";
        QTest::newRow("recover --csv ./the output")
            << QStringList{"scope", "recover", "new.dat", "--dir", "rec", "--csv", "./new.dat"}
            << "rec/Ch1Dat.tmp";
        QTest::newRow("recover to a recording file")
            << QStringList{"scope", "recover", "rec/Ch1Dat.tmp", "--dir", "rec"} << "rec/Ch1Dat.tmp";
        QTest::newRow("recover to RunInfo.ini")
            << QStringList{"scope", "recover", "./rec/RunInfo.ini", "--dir", "rec"} << "rec/RunInfo.ini";
        QTest::newRow("recover --csv a recording file")
            << QStringList{"scope", "recover", "new.dat", "--dir", "rec", "--csv", "rec/Ch9Dat.tmp"}
            << "rec/Ch9Dat.tmp";
        QTest::newRow("record --csv the output")
            << record + QStringList{"--out", "new.dat", "--csv", "new.dat"} << "in.dat";
        QTest::newRow("record --csv the output by another path")
            << record + QStringList{"--out", "new.dat", "--csv", "rec/../new.dat"} << "in.dat";
        QTest::newRow("record --out a recording file")
            << record + QStringList{"--out", "rec/Ch9Dat.tmp", "--record-dir", "rec"} << "rec/Ch9Dat.tmp";
        QTest::newRow("read-all --out the template")
            << readAll + QStringList{"--template", "tpl.xml", "--out", "tpl.xml"} << "tpl.xml";
        QTest::newRow("read-all --out a link to the template")
            << readAll + QStringList{"--template", "tpl.xml", "--out", "tpl-link.xml"} << "tpl.xml";
    }
    void outputThatIsAnInputIsRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, kept);
        QVERIFY(QFile::copy(kTemplate, path(QStringLiteral("tpl.xml"))));
        QVERIFY(QFile::link(path(QStringLiteral("tpl.xml")), path(QStringLiteral("tpl-link.xml"))));
        QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("in.dat"))).constData(),
                        QFile::encodeName(path(QStringLiteral("hard.dat"))).constData()),
                 0);
        QVERIFY(QFile::link(path(QStringLiteral("in.dat")), path(QStringLiteral("soft.dat"))));
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        rec.ch[0].assign(kDatMaxSamples + 1, 7);
        QVERIFY(saveDatParts(path(QStringLiteral("long.dat")), rec, nullptr));
        QMap<QString, QByteArray> before;
        const QStringList files = QDir(dir_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QString &f : files + QStringList{"rec/Ch1Dat.tmp", "rec/Ch9Dat.tmp", "rec/RunInfo.ini"}) {
            QFile in(path(f));
            QVERIFY(in.open(QIODevice::ReadOnly));
            before[f] = in.readAll();
        }
        const clitest::Run r = clitest::runCli(args, dir_->path(), kRefusalMs);
        QVERIFY2(r.code == kExitUsage, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(QStringLiteral("is the same file as")) &&
                     r.err.contains(QStringLiteral("Nothing was written")),
                 qPrintable(r.err));
        QVERIFY(before.contains(kept));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile in(path(it.key()));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QVERIFY2(in.readAll() == it.value(), qPrintable(it.key()));
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("new.dat"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("long.csv"))));
        QVERIFY(ScopeRecorder::interruptedRunPresent(path(QStringLiteral("rec"))));  // not marked recovered
    }

    // The largest recording the scope commands accept, 8,388,608 samples a channel on all eight
    // channels (23 hours at 10 ms), is saved part by part: a bounded piece of it in memory at a time,
    // whatever its length. The input is made sparse, so building it costs no time.
    void largestRecordingsInBoundedMemory_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("parts");  // the input is the 129 parts of a saved recording
        QTest::addColumn<qint64>("samples");
        QTest::newRow("recover") << QStringList{"scope", "recover", "big.dat", "--dir", "big"} << false
                                 << ScopeRecorder::kRecoverMaxSamples;
        QTest::newRow("recover --csv")
            << QStringList{"scope", "recover", "big.dat", "--dir", "big", "--csv", "big.csv"} << false
            << ScopeRecorder::kRecoverMaxSamples;
        QTest::newRow("export of 129 parts")
            << QStringList{"scope", "export", "big.part1.dat", "--csv", "big.csv"} << true
            << ScopeRecorder::kRecoverMaxSamples;
    }
    void largestRecordingsInBoundedMemory() {
        QFETCH(QStringList, args);
        QFETCH(bool, parts);
        QFETCH(qint64, samples);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' shadow memory and quarantine are no measure of the program's, and hundreds
        // of megabytes of CSV take minutes there: the bound is checked in the normal build.
        QSKIP("peak memory of the largest recordings is measured without the sanitizers");
#endif
        if (parts) {
            const int count = datPartCount(samples);
            QCOMPARE(count, 129);
            for (int i = 0; i < count; ++i) {
                const qint64 words = std::min<qint64>(kDatMaxSamples, samples - qint64(i) * kDatMaxSamples);
                QByteArray head(kDatHeaderBytes, '\0');
                for (int k = 0; k <= kScopeChannels; ++k) {
                    const int at = k < kScopeChannels ? 2 * k : 34;
                    head[at] = char(words & 0xFF);
                    head[at + 1] = char(words >> 8);
                }
                head[32] = 10;  // ms
                QVERIFY(sparseFile(path(QStringLiteral("big.part%1.dat").arg(i + 1)), head,
                                   kDatHeaderBytes + 9 * 2 * words));
            }
        } else {
            writeFile(
                QStringLiteral("big/RunInfo.ini"),
                "[Run]\nState=running\nEnabled=1,1,1,1,1,1,1,1\nIndexes=0,1,2,3,4,5,6,7\nInterval=10\n");
            for (int n = 1; n <= kRecordFiles; ++n)
                QVERIFY(sparseFile(path(QStringLiteral("big/Ch%1Dat.tmp").arg(n)), {}, 2 * samples));
        }
        const Measured m = runMeasured(args, dir_->path());
        QVERIFY2(m.code == kExitPass, qPrintable(QStringLiteral("%1: %2").arg(m.code).arg(m.err)));
        QVERIFY2(m.peakKb < kLargestPeakBoundKb, qPrintable(QStringLiteral("peak %1 KiB").arg(m.peakKb)));
        if (args.contains(QStringLiteral("--csv"))) {
            // A header line and a line per sample.
            QFile csv(path(QStringLiteral("big.csv")));
            QVERIFY(csv.open(QIODevice::ReadOnly));
            qint64 lines = 0;
            while (!csv.atEnd()) lines += csv.read(1 << 20).count('\n');
            QCOMPARE(lines, samples + 1);
        }
        if (!parts) {
            QString error;
            const auto last = loadDat(path(QStringLiteral("big.part129.dat")), &error);
            QVERIFY2(last, qPrintable(error));
            QCOMPARE(qint64(last->status.size()), samples - 128 * qint64(kDatMaxSamples));
        }
    }

    // A full disk, a read-only folder and a missing folder are each said as such, and an existing
    // output file is kept whole. Tests run as root, so the read-only folder and the full disk are
    // tmpfs mounts, not permission bits.
    void failedSavesSayWhy_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        const QStringList exportCsv = {"scope", "export", "%/in.dat", "--csv", "@"};
        const QStringList recover = {"scope", "recover", "@", "--dir", "%/rec"};
        const QStringList readAll = {"params",     "read-all", "--port", kNoPort,
                                     "--template", kTemplate,  "--out",  "@"};
        QTest::newRow("export, full disk")
            << exportCsv << "full" << int(kExitSave) << "No space left on device";
        QTest::newRow("export, read-only folder")
            << exportCsv << "readonly" << int(kExitSave) << "is read-only";
        QTest::newRow("export, missing folder")
            << exportCsv << "missing" << int(kExitSave) << "does not exist";
        QTest::newRow("recover, full disk")
            << recover << "full" << int(kExitSave) << "No space left on device";
        QTest::newRow("recover, read-only folder")
            << recover << "readonly" << int(kExitSave) << "is read-only";
        QTest::newRow("read-all, missing folder")
            << readAll << "missing" << int(kExitUsage) << "does not exist";
        QTest::newRow("read-all, read-only folder")
            << readAll << "readonly" << int(kExitUsage) << "is read-only";
    }
    void failedSavesSayWhy() {
        QFETCH(QStringList, args);
        QFETCH(QString, condition);
        QFETCH(int, code);
        QFETCH(QString, reason);
        const QString folder = path(QStringLiteral("vol"));
        const QString target = folder + QStringLiteral("/old.xml");
        std::unique_ptr<FullVolume> volume;
        // A large recording, so that even its CSV does not fit in what the filler leaves.
        QFile ch1(path(QStringLiteral("rec/Ch1Dat.tmp")));
        QVERIFY(ch1.open(QIODevice::WriteOnly) && ch1.resize(20000));
        ch1.close();
        if (condition != QLatin1String("missing")) {
            volume = std::make_unique<FullVolume>(folder);
            if (!volume->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume->why()));
            writeFile(QStringLiteral("vol/old.xml"), "old");
            if (condition == QLatin1String("full")) QVERIFY(volume->fill());
            if (condition == QLatin1String("readonly")) QVERIFY(volume->makeReadOnly());
        }
        const clitest::Run r = run(QStringLiteral("cli"), args, target, kRefusalMs);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(target) && r.err.contains(reason), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Unknown error")), qPrintable(r.err));
        if (condition != QLatin1String("missing")) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        } else {
            QVERIFY(!QFileInfo::exists(folder));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_cli_files.moc"
