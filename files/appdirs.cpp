/*
 * Decides which folder the program works in and which holds its shipped files, then makes the
 * working folder ready. enterAppDirs runs the steps in order: AppDirsInput::fromProcess gathers
 * the facts, decideAppDirs chooses, and prepareWorkDir creates, probes and fills the folder. The
 * choice is stored in g_entered only if all of that succeeds, and appDirs() hands it out from then
 * on. Call enterAppDirs before starting threads, since g_entered has no lock.
 */
#include "files/appdirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <optional>
#include <system_error>


namespace {

const QString kAppFolderName = QStringLiteral("velmora");
#ifndef VELMORA_SHARE_FROM_BIN
// Relative to the program's folder, not to the working one; a build can define its own.
#define VELMORA_SHARE_FROM_BIN "../share/velmora"
#endif
const QString kShareSubdir = QStringLiteral(VELMORA_SHARE_FROM_BIN);

// Set once by enterAppDirs before other threads exist; read-only afterwards.
std::optional<AppDirs> g_entered;

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QString chooseAnother() {
    return QStringLiteral(
        " Start the program with --workdir DIR naming a folder you can write, or from a folder that "
        "holds config/config.ini.");
}

// `what` holds %1 for the path and %2 for the reason. Both are filled by one arg call, so a path
// that itself contains "%2" is left as it is.
FileResult cannotUse(const QString &what, const QString &path, const QString &why) {
    return FileResult::failure(FileError::WriteFailed, what.arg(shown(path), why) + chooseAnother());
}

// Creates `path` and its parents; the reason on failure comes from the system (read-only file
// system, permission denied, a file in the way).
bool makeFolder(const QString &path, QString *why) {
    // The error_code overloads report failure through `ec` instead of throwing; `why` is written
    // only when false is returned.
    std::error_code ec;
    const std::filesystem::path p(QFile::encodeName(path).toStdString());
    if (std::filesystem::is_directory(p, ec)) return true;
    std::filesystem::create_directories(p, ec);
    if (!ec && std::filesystem::is_directory(p, ec)) return true;
    *why = ec ? QString::fromLocal8Bit(ec.message().c_str())
              : QStringLiteral("a file of that name is in the way");
    return false;
}

// exists() follows links and is false for one whose target is gone. The second test counts such a
// link as present, so prepareWorkDir does not write in its place.
bool presentOrLink(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

}  // namespace

AppDirsInput AppDirsInput::fromProcess(const QString &option) {
    AppDirsInput in;
    in.option = option;
    in.currentDir = QDir::currentPath();
    // applicationDirPath needs the application object; before there is one, the link to the
    // running executable gives the folder.
    in.programDir =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    in.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    in.home = QDir::homePath();
    return in;
}

// The option wins over a config/config.ini in the current folder, and that wins over the per-user
// folder. Nothing is created here.
AppDirs decideAppDirs(const AppDirsInput &in) {
    AppDirs d;
    const QDir current(in.currentDir);
    if (!in.option.isEmpty()) {
        d.origin = AppDirs::Origin::Option;
        // A relative option counts from the current folder: "../w" given in /home/u becomes
        // /home/w. An absolute one stays as it is.
        d.workDir = QDir::cleanPath(current.absoluteFilePath(in.option));
    } else if (QFileInfo(current.filePath(cfg::CONFIG_FILE)).isFile()) {
        d.origin = AppDirs::Origin::CurrentFolder;
        d.workDir = QDir::cleanPath(current.absolutePath());
    } else {
        d.origin = AppDirs::Origin::PerUser;
        // A relative XDG_DATA_HOME is invalid and must be ignored.
        const QString base = !in.xdgDataHome.isEmpty() && QDir::isAbsolutePath(in.xdgDataHome)
                                 ? in.xdgDataHome
                                 : in.home + QStringLiteral("/.local/share");
        d.workDir = QDir::cleanPath(base + QLatin1Char('/') + kAppFolderName);
    }
    // From /usr/bin the default gives /usr/share/velmora. An unknown program folder is kept out,
    // as the joined path would then start at the root.
    const QString share = in.programDir.isEmpty()
                              ? QString()
                              : QDir::cleanPath(in.programDir + QLatin1Char('/') + kShareSubdir);
    d.dataDir = !share.isEmpty() && QFileInfo(share).isDir() ? share : d.workDir;
    return d;
}

FileResult prepareWorkDir(const AppDirs &dirs) {
    QString why;
    if (!makeFolder(dirs.workDir, &why))
        return cannotUse(QStringLiteral("Cannot create the working folder %1: %2."), dirs.workDir, why);
    {
        // Creating a file is the real test, since permission bits alone do not show a read-only
        // file system. The probe is removed at the end of this block.
        QTemporaryFile probe(dirs.workFile(QStringLiteral(".velmora-write-check-XXXXXX")));
        if (!probe.open())
            return cannotUse(QStringLiteral("The working folder %1 cannot be written: %2."), dirs.workDir,
                             probe.errorString());
    }
    // A first start is one in a folder without config/config.ini. Later starts copy nothing, so a
    // settings file the user removed is not brought back either.
    const bool firstStart = !presentOrLink(dirs.workFile(cfg::CONFIG_FILE));
    // CONFIG_FILE comes last because its presence marks the first start as done. If copying stops
    // after CONFIG2_FILE, the next start counts as first again, skips the file already there and
    // copies the rest.
    for (const QString &name : {cfg::CONFIG2_FILE, cfg::CONFIG_FILE}) {
        if (!firstStart) break;
        const QString from = dirs.dataFile(name);
        const QString to = dirs.workFile(name);
        // Both paths are the same when dataDir fell back to workDir, and there is nothing to copy
        // then.
        if (presentOrLink(to) || QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
            continue;
        const FileData shipped = readRegularFile(from, kMaxIniFileBytes);
        // A file that was not shipped is no error; other read failures end the start.
        if (shipped.result.error == FileError::Missing) continue;
        if (!shipped.result.ok()) return shipped.result;
        if (FileResult written = writeFileSafely(to, shipped.bytes); !written.ok()) return written;
    }
    if (!makeFolder(dirs.workFile(kAppRecordDir), &why))
        return cannotUse(QStringLiteral("Cannot create the recording folder %1: %2."),
                         dirs.workFile(kAppRecordDir), why);
    return {};
}

// Until enterAppDirs has succeeded, both folders are the current one.
AppDirs appDirs() {
    if (g_entered) return *g_entered;
    AppDirs here;
    here.workDir = here.dataDir = QDir::currentPath();
    return here;
}

FileResult enterAppDirs(const QString &option, AppDirs *entered) {
    const AppDirs dirs = decideAppDirs(AppDirsInput::fromProcess(option));
    if (FileResult ready = prepareWorkDir(dirs); !ready.ok()) return ready;
    // Stored after the folder is ready, so a failed call leaves appDirs() and `entered` unchanged.
    g_entered = dirs;
    if (entered) *entered = dirs;
    return {};
}
