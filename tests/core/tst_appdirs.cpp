// The working-folder rule: which folder a run works in, where the shipped files are found, the
// first-start copies, and a home that cannot be written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "files/appdirs.h"
#include "link/settings.h"
#include "tests/core/fullvolume.h"

namespace {

// Writes one fixture file, making its parent folders first, so a test can name a path deep in a
// tree that does not exist yet. Existing content is replaced. The QtTest macros return from this
// helper only: a failed open or a short write is recorded as a failure, but the calling test runs
// on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened yields a marker text instead of an empty array, so a missing file
// and an empty one compare differently.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

// Each test builds a fake machine in a temporary folder, describes it in an AppDirsInput and
// passes that to decideAppDirs(), which picks the folders. prepareWorkDir() then acts on that
// decision, and the files it leaves are compared with the shipped ones. Home, current folder,
// program folder and XDG_DATA_HOME are handed over as plain values, so no test has to change the
// environment of its own process.
class TstAppDirs : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp_;

    // Needs a path relative to the test folder, and tmp_ set by init(), so it must not be called
    // from a _data function: QtTest runs those before the init() of their rows.
    QString at(const QString &relative) const { return tmp_->filePath(relative); }

    // An installed tree (prefix/bin, prefix/share/velmora with the shipped files), a home, and a
    // current folder without config/.
    AppDirsInput installed() const {
        // option and xdgDataHome keep their defaults here; a test that needs them sets them on the
        // returned copy.
        AppDirsInput in;
        in.currentDir = at("cwd");
        in.programDir = at("prefix/bin");
        in.home = at("home");
        return in;
    }
    // The shipped copy of a file, which the tests compare with the copy in the working folder.
    QString share(const QString &relative) const { return at("prefix/share/velmora/" + relative); }

  private slots:
    // QtTest runs this before each test function and again before each data row, so no row sees
    // files another one left.
    void init() {
        // Assigning the new folder deletes the previous one with everything in it.
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        for (const char *d : {"cwd", "prefix/bin", "home", "xdg", "build/shell"})
            QVERIFY(QDir().mkpath(at(d)));
        // The shipped files differ in content, so a copy made from the wrong source shows up when
        // the bytes are compared.
        writeFile(share(cfg::CONFIG_FILE), "[COMMUNICATION]\nBaudRate=1\n");
        writeFile(share(cfg::CONFIG2_FILE), "[Language]\nid=0\n");
        writeFile(share("config/english.ini"), "[ConstStr]\n");
        writeFile(share("template/template.xml"), "<Workbook/>\n");
    }

    // The rows run from the strongest rule to the weakest: the option, then a current folder
    // holding the config file, then the per-user folder. The first row sets the option and the
    // config file together to show which of them wins. Its relative "w" resolves against the
    // current folder, giving cwd/w.
    void decide_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("cwdHoldsConfig");
        QTest::addColumn<QString>("xdg");       // "<abs>": the test's absolute folder
        QTest::addColumn<bool>("isInstalled");  // the program lies in prefix/bin beside share/velmora
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("workDir");  // relative to the test folder
        using O = AppDirs::Origin;
        QTest::newRow("--workdir wins over a current folder with config")
            << "w" << true << "" << true << int(O::Option) << "cwd/w";
        QTest::newRow("--workdir absolute")
            << "<abs>/elsewhere" << false << "" << true << int(O::Option) << "elsewhere";
        QTest::newRow("current folder with config/config.ini")
            << "" << true << "" << false << int(O::CurrentFolder) << "cwd";
        QTest::newRow("current folder, installed program")
            << "" << true << "" << true << int(O::CurrentFolder) << "cwd";
        QTest::newRow("per-user in XDG_DATA_HOME")
            << "" << false << "<abs>/xdg" << true << int(O::PerUser) << "xdg/velmora";
        QTest::newRow("per-user default ~/.local/share")
            << "" << false << "" << true << int(O::PerUser) << "home/.local/share/velmora";
        // The folder xdg does exist in the test tree, so falling back to the home default comes
        // from the value being relative, not from a missing folder.
        QTest::newRow("relative XDG_DATA_HOME ignored")
            << "" << false << "xdg" << false << int(O::PerUser) << "home/.local/share/velmora";
    }
    void decide() {
        QFETCH(QString, option);
        QFETCH(bool, cwdHoldsConfig);
        QFETCH(QString, xdg);
        QFETCH(bool, isInstalled);
        QFETCH(int, origin);
        QFETCH(QString, workDir);
        if (cwdHoldsConfig) writeFile(at("cwd/" + cfg::CONFIG_FILE), "");
        AppDirsInput in = installed();
        // The marker is replaced here rather than in the table, because the test folder of this
        // row does not exist yet when the table is filled.
        in.option = option.replace("<abs>", tmp_->path());
        in.xdgDataHome = xdg.replace("<abs>", tmp_->path());
        // build/shell has no share/velmora beside it, so the program counts as not installed and
        // dataDir must equal workDir.
        if (!isInstalled) in.programDir = at("build/shell");

        const AppDirs d = decideAppDirs(in);
        QCOMPARE(int(d.origin), origin);
        QCOMPARE(d.workDir, at(workDir));
        // Shipped files: share/velmora of an installed program, else the working folder.
        QCOMPARE(d.dataDir, isInstalled ? at("prefix/share/velmora") : d.workDir);
        // Except for cwd, none of the expected working folders is among those init() makes, so one
        // that exists now was created by the decision.
        QVERIFY2(!QFileInfo::exists(d.workDir) || d.origin == AppDirs::Origin::CurrentFolder,
                 "deciding creates nothing");
    }

    // The per-user folder gets the user-editable settings once; later starts and upgrades keep the
    // user's files, and the shipped read-only files stay in share/velmora.
    void firstStartCopiesMadeOnceNeverOverwritten() {
        // With no option and no config in the current folder, the decision falls to the per-user
        // folder, which does not exist yet.
        const AppDirs d = decideAppDirs(installed());
        QCOMPARE(d.origin, AppDirs::Origin::PerUser);
        const FileResult first = prepareWorkDir(d);
        QVERIFY2(first.ok(), qPrintable(first.message));
        QCOMPARE(readFile(d.workFile(cfg::CONFIG_FILE)), readFile(share(cfg::CONFIG_FILE)));
        QCOMPARE(readFile(d.workFile(cfg::CONFIG2_FILE)), readFile(share(cfg::CONFIG2_FILE)));
        QVERIFY(QFileInfo(d.workFile(kAppRecordDir)).isDir());
        // Language files and templates are not copied; dataFile() must find them in share/velmora,
        // so an upgrade there takes effect at once.
        QVERIFY(!QFileInfo::exists(d.workFile("config/english.ini")));
        QVERIFY(!QFileInfo::exists(d.workFile("template")));
        QCOMPARE(d.dataFile("template/template.xml"), share("template/template.xml"));
        QCOMPARE(d.dataFile("config/english.ini"), share("config/english.ini"));

        // The user changes the settings; an upgrade brings new shipped defaults.
        writeFile(d.workFile(cfg::CONFIG_FILE), "[COMMUNICATION]\nBaudRate=5\n");
        // From here three values of BaudRate tell the sources apart: 1 was shipped first, 5 is the
        // user's, 2 comes with the upgrade. The second prepareWorkDir() must leave 5 in place.
        QVERIFY(QFile::remove(d.workFile(cfg::CONFIG2_FILE)));
        writeFile(share(cfg::CONFIG_FILE), "[COMMUNICATION]\nBaudRate=2\n");
        const FileResult again = prepareWorkDir(d);
        QVERIFY2(again.ok(), qPrintable(again.message));
        QCOMPARE(readFile(d.workFile(cfg::CONFIG_FILE)), QByteArray("[COMMUNICATION]\nBaudRate=5\n"));
        // Not a first start any more: a file the user removed is not brought back.
        QVERIFY(!QFileInfo::exists(d.workFile(cfg::CONFIG2_FILE)));
        // The exact list also catches any stray file left beside config.ini.
        QCOMPARE(QDir(d.workFile("config")).entryList(QDir::Files), QStringList{"config.ini"});
    }

    // A folder that already holds config/config.ini is the user's as it is.
    void currentFolderLeftAsItIs() {
        // The content is not a valid settings file on purpose: it has to survive byte for byte.
        writeFile(at("cwd/" + cfg::CONFIG_FILE), "mine");
        const AppDirs d = decideAppDirs(installed());
        QCOMPARE(d.origin, AppDirs::Origin::CurrentFolder);
        QVERIFY(prepareWorkDir(d).ok());
        QCOMPARE(readFile(d.workFile(cfg::CONFIG_FILE)), QByteArray("mine"));
        QVERIFY(!QFileInfo::exists(d.workFile(cfg::CONFIG2_FILE)));
    }

    // The folders lie on a read-only volume.
    void unwritableFolderReported_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("reported");  // the folder the message must name
        QTest::addColumn<QString>("says");
        // The two rows fail at different steps. Without the option, the per-user folder has to be
        // created below the read-only home. With the option, the folder exists already, as the
        // mount point, and only writing into it fails.
        QTest::newRow("home on a read-only volume") << ""
                                                    << "home/.local/share/velmora"
                                                    << "Cannot create";
        QTest::newRow("--workdir on a read-only volume") << "<abs>/home"
                                                         << "home"
                                                         << "cannot be written";
    }
    void unwritableFolderReported() {
        QFETCH(QString, option);
        QFETCH(QString, reported);
        QFETCH(QString, says);
        // The mount hides the home made by init() and must live until prepareWorkDir() has
        // returned. Its destructor unmounts it when the test ends, also on a skip, before the next
        // init() deletes the folder below it.
        const TmpfsVolume home(at("home"), TmpfsVolume::ReadOnly);
        // Mounting needs privileges an ordinary run lacks, so the test is skipped there instead of
        // failing.
        if (!home.mounted()) QSKIP(qPrintable("cannot mount a tmpfs here: " + home.why()));
        AppDirsInput in = installed();
        in.option = option.replace("<abs>", tmp_->path());
        const AppDirs d = decideAppDirs(in);
        const FileResult r = prepareWorkDir(d);
        QVERIFY(!r.ok());
        // The space or colon after the path makes sure the message names this very folder: in the
        // second row, a message about home/.local would otherwise match as well.
        QVERIFY2(r.message.contains(QDir::toNativeSeparators(at(reported)) + QLatin1Char(' ')) ||
                     r.message.contains(QDir::toNativeSeparators(at(reported)) + QLatin1Char(':')),
                 qPrintable(r.message));
        QVERIFY2(r.message.contains(says), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("Read-only file system")), qPrintable(r.message));
        // Both rows must point the user to the option, even the one that already used it.
        QVERIFY2(r.message.contains(QStringLiteral("--workdir")), qPrintable(r.message));
    }
};

// Sets up a QCoreApplication without a GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TstAppDirs)
#include "tst_appdirs.moc"
