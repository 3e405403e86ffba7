// The programs as installed (cmake --install into the build folder, by the fixture that runs first):
// their version, a parameter backup against the installed simulator from a folder without config/,
// and a home that cannot be written.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/core/fullvolume.h"

namespace {

// VELMORA_BINARY_DIR has to be a string literal, because the suffix is joined to it at compile
// time.
const QString kPrefix = QStringLiteral(VELMORA_BINARY_DIR "/test-install");
const QString kShare = kPrefix + QStringLiteral("/share/velmora");
constexpr int kFinishMs = 120000;

QString program(const QString &name) {
    return kPrefix + QStringLiteral("/bin/") + name;
}

struct Run {
    // Also -1 for a program that crashed or could not be started, so a check against an expected
    // exit code fails in those cases too.
    int code = -1;  // -1: did not finish in time
    QString out, err;
};

// `env` replaces the child's whole environment instead of adding to it, so callers start from a
// full copy such as env_.
Run run(const QString &name, const QStringList &args, const QString &cwd, const QProcessEnvironment &env) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    p.start(program(name), args);
    if (!p.waitForFinished(kFinishMs)) {
        p.kill();
        // The second wait lets the killed child end before the QProcess is destroyed.
        p.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The marker tells a file that cannot be opened from an empty one; both would otherwise read as no
// bytes.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

class TstInstalled : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    // Filled once in initTestCase. A test that needs other variables changes a copy, so the tests
    // after it still get the redirected home.
    QProcessEnvironment env_;

    QString at(const QString &relative) const { return tmp_.filePath(relative); }

  private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        QVERIFY2(QFileInfo(program("velmora-cli")).isExecutable(), "the install fixture did not run");
        // A process cannot start in a folder that does not exist, so this one is made before any
        // program runs.
        QVERIFY(QDir().mkpath(at("anywhere")));
        env_ = QProcessEnvironment::systemEnvironment();
        // Both variables point into the temporary folder, which keeps the programs away from the
        // data of the user running the tests.
        env_.insert(QStringLiteral("XDG_DATA_HOME"), at("xdg"));
        env_.insert(QStringLiteral("HOME"), at("home"));
    }

    void versionOfEachProgram_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("velmora") << "velmora";
        QTest::newRow("velmora-cli") << "velmora-cli";
        QTest::newRow("velmora-drive-sim") << "velmora-drive-sim";
    }
    void versionOfEachProgram() {
        QFETCH(QString, name);
        const Run r = run(name, {"--version"}, at("anywhere"), env_);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), name + QStringLiteral(" " VELMORA_PROJECT_VERSION));
    }

    // From a folder without config/, the settings come from the per-user folder (copied there from
    // share/velmora on first start), the template from share/velmora, and the output file name is
    // taken relative to the folder the command was given in.
    void readAllFromAFolderWithoutConfig() {
        // Started by hand and not through run(), since it has to keep running while velmora-cli
        // talks to it.
        QProcess sim;
        sim.setWorkingDirectory(at("anywhere"));
        sim.setProcessEnvironment(env_);
        sim.start(program("velmora-drive-sim"), QStringList{});
        QVERIFY(sim.waitForStarted());
        // Also stops waiting when the simulator ends early; the line is then empty and the next
        // check shows its error output.
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine() || sim.state() != QProcess::Running, kFinishMs);
        const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(port.startsWith(QStringLiteral("/dev/")), qPrintable(sim.readAllStandardError()));

        const Run r =
            run("velmora-cli", {"params", "read-all", "--port", port, "--out", "backup.xml", "--fast"},
                at("anywhere"), env_);
        // The simulator is stopped before the result is judged, because a failing QVERIFY returns
        // from the function at once.
        sim.terminate();
        QVERIFY(sim.waitForFinished(kFinishMs));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(at("anywhere/backup.xml")).size() > 0);
        QVERIFY(!QFileInfo::exists(at("anywhere/config")));

        const QString user = at("xdg/velmora");
        QCOMPARE(readFile(user + "/config/config.ini"), readFile(kShare + "/config/config.ini"));
        QVERIFY(QFileInfo(user + "/dat/temp").isDir());
        // Only the settings are copied to the per-user folder; the template and english.ini must
        // stay out of it.
        QVERIFY(!QFileInfo::exists(user + "/template"));
        QVERIFY(!QFileInfo::exists(user + "/config/english.ini"));
    }

    void unwritableHomeReported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("velmora-cli") << "velmora-cli"
                                     << QStringList{"read", "--port", "/dev/null", "--addr", "0"} << 2;
        QTest::newRow("velmora-drive-sim") << "velmora-drive-sim" << QStringList{} << 1;
    }
    void unwritableHomeReported() {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // A read-only file system also stops root, which permission bits would not.
        const TmpfsVolume home(at("rohome"), TmpfsVolume::ReadOnly);
        if (!home.mounted()) QSKIP(qPrintable("cannot mount a tmpfs here: " + home.why()));
        QProcessEnvironment env = env_;
        // XDG_DATA_HOME takes precedence over HOME. Without it the data folder falls back to
        // .local/share under the read-only home, the path looked for below.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("HOME"), at("rohome"));
        const Run r = run(name, args, at("anywhere"), env);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(at("rohome/.local/share/velmora")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Read-only file system")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstInstalled)
#include "tst_installed.moc"
