/*
 * Puts content on disk for output files, either by replacing a file in one step or by opening one
 * to stream into. On Unix both ways start with checkOutput, which turns the path into an
 * OutputTarget: the file to act on, whether it was there, and its mode. writeFileSafely then
 * creates a temporary beside that target, lets the producer write through a DescriptorWriter,
 * syncs, closes and renames, so the old content stays until the rename. Stream files are opened in
 * place instead, and emptied only by createStreamFile. Elsewhere QFileInfo does the checks and
 * QSaveFile the replacing.
 */
#include "files/safefile.h"

#include "files/filetexts.h"
#include "files/safefile_detail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

using namespace safefile_detail;

#ifdef Q_OS_UNIX
namespace {

// `why` is the system's text or one of the catalogue's.
FileResult writeFailed(const QString &path, const Reason::Arg &why, bool existed) {
    // `existed` only picks the closing words: the old file is unchanged, or nothing was written.
    // The error is WriteFailed for every caller, so a failure of another kind has to set its own
    // code afterwards.
    return FileResult::failure(
        FileError::WriteFailed,
        Reason(FilesTx::FsCannotWrite,
               {shown(path), why, existed ? FilesTx::FsOldUnchanged : FilesTx::FsNothingWritten}));
}

// Why a file cannot be created in `folder`, from the errno of the attempt.
Reason folderRefusal(int err, const QString &folder) {
    if (err == EROFS) return Reason(FilesTx::FsFolderReadOnly, {shown(folder)});
    if (err == EACCES || err == EPERM) return Reason(FilesTx::FsFolderNoPermission, {shown(folder)});
    if (err == ENOENT) return Reason(FilesTx::FsFolderMissing, {shown(folder)});
    if (err == ENOTDIR) return Reason(FilesTx::FsNotAFolder, {shown(folder)});
    if (err == ENOSPC) return Reason(FilesTx::FsDiskFull);
    // Errors with no folder wording of their own keep the system's text.
    return Reason::literal(systemText(err));
}

// The file an output path stands for, once checked.
struct OutputTarget {
    QString file;  // what is replaced: `path`, or the regular file a link at `path` points to
    bool existed = false;
    // Permission bits of the old file; they mean something only when `existed` is true, and stay 0
    // for a new file.
    mode_t mode = 0;
};

// Decides what an output path stands for. Nothing there: the folder is checked, or made on
// request, and `target` names the path itself. A regular file, or an accepted link to one:
// `target` also gets its mode. A refusal can leave `target` partly filled, so callers return
// before using it.
FileResult checkOutput(const QString &path, MissingFolder folder, FileLinks links, OutputTarget *target) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the name itself, so a link is seen as a link and can be refused or resolved
    // below.
    if (::lstat(name.constData(), &st) != 0) {
        const QString dir = QFileInfo(path).absolutePath();
        if (errno == ENOTDIR) return writeFailed(path, folderRefusal(ENOTDIR, dir), false);
        if (errno != ENOENT) return writeFailed(path, systemReason(errno), false);
        struct stat ds {};
        if (::stat(QFile::encodeName(dir).constData(), &ds) != 0) {
            const int err = errno;
            if (err != ENOENT) return writeFailed(path, folderRefusal(err, dir), false);
            if (folder == MissingFolder::Refuse) return writeFailed(path, folderRefusal(ENOENT, dir), false);
            // mkpath makes the missing parents as well. This is the one step here that changes the
            // disk, and it is reached only with MissingFolder::Create.
            if (!QDir().mkpath(dir))
                return FileResult::failure(FileError::WriteFailed,
                                           Reason(FilesTx::FsFolderNotCreated, {shown(path)}));
        } else if (!S_ISDIR(ds.st_mode)) {
            return writeFailed(path, Reason(FilesTx::FsNotAFolder, {shown(dir)}), false);
        }
        target->file = path;
        return {};
    }
    if (S_ISLNK(st.st_mode)) {
        // stat overwrites `st` with what the link points to, so the tests below judge the target
        // and not the link. A link to nothing is refused whatever `links` says.
        if (::stat(name.constData(), &st) != 0) {
            if (errno == ENOENT)
                return writeFailed(
                    path, Reason(FilesTx::FsLinkToNothing, {shown(QFileInfo(path).symLinkTarget())}), false);
            return writeFailed(path, systemReason(errno), false);
        }
        if (S_ISREG(st.st_mode)) {
            // The resolved name puts the temporary in the real file's folder, and the rename then
            // replaces that file. Renaming onto `path` would replace the link itself and leave the
            // real file with its old content.
            target->file = QFileInfo(path).canonicalFilePath();
            // What is not a regular file is refused below as such, link or not.
            if (links == FileLinks::Refuse)
                return FileResult::failure(FileError::NotRegular,
                                           Reason(FilesTx::FsLinkKept, {shown(path), shown(target->file)}));
        }
    } else if (S_ISREG(st.st_mode)) {
        target->file = path;
    }
    if (!S_ISREG(st.st_mode))
        return FileResult::failure(FileError::NotRegular,
                                   Reason(FilesTx::FsNotRegularKept, {shown(path), kindOf(st.st_mode)}));
    target->existed = true;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100640 becomes 0640.
    target->mode = st.st_mode & 07777;
    return {};
}

// Writes to a descriptor; a failed write keeps the system's reason ("No space left on device"), which
// a buffered QFile loses when the failure surfaces in a later flush.
class DescriptorWriter : public QIODevice {
  public:
    // Unbuffered, so each write reaches writeData at once and its errno is caught there. The
    // descriptor is only borrowed: the caller syncs and closes it.
    explicit DescriptorWriter(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return errno_; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override {
        // The first failure sticks. Later writes are refused, so a producer that ignores one
        // failed write cannot leave a file with a gap that looks complete.
        if (errno_ != 0) return -1;
        qint64 done = 0;
        while (done < len) {
            // write may take only part of the data: of 10 bytes it may accept 6, and the next
            // round offers the remaining 4. A call interrupted by a signal is repeated.
            const ssize_t n = ::write(fd_, data + done, size_t(len - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that takes nothing sets no errno. EIO stands in, because 0 in `errno_`
                // means no failure.
                errno_ = n < 0 ? errno : EIO;
                setErrorString(systemText(errno_));
                return -1;
            }
            done += n;
        }
        return done;
    }

  private:
    int fd_;
    int errno_ = 0;
};

// A new, empty file beside `file` with a name no other file has; -1 and errno when none can be made.
int createTemporary(const QString &file, mode_t mode, QString *tmp) {
    // The suffix is 24 random bits as six hex digits, so 0x1A2B gives "settings.ini.001a2b".
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tmp = file + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16,
                                                QLatin1Char('0'));
        // O_EXCL makes the test for a free name and the creation one step, so an existing file or
        // link of that name is never opened.
        const int fd =
            ::open(QFile::encodeName(*tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a taken name is worth another try; any other error would meet the next name too and
        // goes back through errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace
#endif

FileResult checkOutputFile(const QString &path, FileLinks links) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    if (FileResult r = checkOutput(path, MissingFolder::Refuse, links, &target); !r) return r;
    // Permission bits do not tell (root, a read-only volume, a file system such as /proc that
    // takes no new files): the folder must take a file of our own, the temporary a save would make.
    const QString dir = QFileInfo(target.file).absolutePath();
    QString probe;
    // The probe goes beside the resolved target, where a save would put its temporary, and is
    // removed again at once.
    const int fd = createTemporary(target.file, 0600, &probe);
    if (fd < 0) {
        // The folder is there (checked above): ENOENT here is a file system that makes no files.
        const Reason why =
            errno == ENOENT ? Reason(FilesTx::FsFolderNoNewFiles, {shown(dir)}) : folderRefusal(errno, dir);
        return writeFailed(path, why, target.existed);
    }
    ::close(fd);
    ::unlink(QFile::encodeName(probe).constData());
    return {};
#else
    const QFileInfo info(path);
    if (links == FileLinks::Refuse && info.isSymLink())
        return FileResult::failure(FileError::NotRegular,
                                   Reason(FilesTx::FsNotRegularKeptPlain, {shown(path)}));
    if (info.exists() && !info.isFile())
        return FileResult::failure(FileError::NotRegular,
                                   Reason(FilesTx::FsNotRegularKeptPlain, {shown(path)}));
    if (!info.absoluteDir().exists())
        return FileResult::failure(
            FileError::WriteFailed,
            Reason(FilesTx::FsCannotWritePlain,
                   {shown(path), Reason(FilesTx::FsFolderMissing, {shown(info.absolutePath())})}));
    return {};
#endif
}

FileResult writeFileSafely(const QString &path, const std::function<bool(QIODevice &out)> &produce,
                           MissingFolder folder, FileLinks links) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    if (FileResult r = checkOutput(path, folder, links, &target); !r) return r;
    QString tmp;
    // A new file gets 0666 less the umask, so 0644 under umask 022. An old file of mode 0664 would
    // also come out as 0644 here, which is why fchmod sets the mode again before the rename.
    const int fd = createTemporary(target.file, target.existed ? target.mode : 0666, &tmp);
    const QString dir = QFileInfo(target.file).absolutePath();
    if (fd < 0) return writeFailed(path, folderRefusal(errno, dir), target.existed);
    int err = 0;
    bool notProduced = false;
    {
        DescriptorWriter out(fd);
        const bool produced = produce(out);
        // A write error outranks the producer's answer: it fails the save even when `produce`
        // returned true, and it gives the message the system's reason.
        if (out.failure() != 0)
            err = out.failure();
        else if (!produced)
            notProduced = true;
    }
    if (notProduced) {
        ::close(fd);
        ::unlink(QFile::encodeName(tmp).constData());
        return writeFailed(path, FilesTx::FsContentNotWritten, target.existed);
    }
    // The old file's permissions, exactly (the creation mode passed through the umask).
    if (err == 0 && target.existed && ::fchmod(fd, target.mode) != 0) err = errno;
    // The data must be on the disk before the rename; otherwise a crash could leave the new name
    // on a file whose content never arrived.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Some file systems report a write error only at close. An earlier error is kept, since it is
    // the cause.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(QFile::encodeName(tmp).constData());
        return writeFailed(path, systemReason(err), target.existed);
    }
    // Both names are in one folder, so the rename swaps the file in a single step: a reader finds
    // the old content or the new, never a mixture.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target.file).constData()) != 0) {
        err = errno;
        ::unlink(QFile::encodeName(tmp).constData());
        FileResult r = writeFailed(path, systemReason(err), target.existed);
        r.error = FileError::CommitFailed;
        return r;
    }
    return {};
#else
    if (folder == MissingFolder::Refuse) {
        if (FileResult r = checkOutputFile(path, links); !r) return r;
    } else if (FileResult r = checkOutputFile(path, links); r.error == FileError::NotRegular) {
        return r;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(FilesTx::FsFolderNotCreated, {shown(path)}));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(FilesTx::FsCannotWritePlain, {shown(path), file.errorString()}));
    const bool produced = produce(file);
    // QSaveFile remembers a failed write and then refuses to commit; flush() surfaces a failure of the
    // last buffered block before commit so that its message is the device's own.
    if (!produced || !file.flush() || file.error() != QFileDevice::NoError) {
        const Reason::Arg why = file.error() != QFileDevice::NoError
                                    ? Reason::Arg(file.errorString())
                                    : Reason::Arg(FilesTx::FsContentNotWritten);
        file.cancelWriting();
        return FileResult::failure(
            FileError::WriteFailed,
            Reason(FilesTx::FsCannotWrite, {shown(path), why, FilesTx::FsOldUnchanged}));
    }
    if (!file.commit())
        return FileResult::failure(
            FileError::CommitFailed,
            Reason(FilesTx::FsCannotWrite, {shown(path), file.errorString(), FilesTx::FsOldUnchanged}));
    return {};
#endif
}

FileResult writeFileSafely(const QString &path, const QByteArray &bytes, MissingFolder folder,
                           FileLinks links) {
    return writeFileSafely(
        path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); }, folder, links);
}

FileResult checkStreamFile(const QString &path) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    return checkOutput(path, MissingFolder::Refuse, FileLinks::Refuse, &target);
#else
    return checkOutputFile(path, FileLinks::Refuse);
#endif
}

FileResult openStreamFile(const QString &path, QFile &file) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    if (FileResult r = checkOutput(path, MissingFolder::Refuse, FileLinks::Refuse, &target); !r) return r;
    // Not following a link and not blocking: what is opened is checked again, in case something
    // else was put there since the check.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        return writeFailed(
            path, err == ELOOP ? systemReason(err) : folderRefusal(err, QFileInfo(path).absolutePath()),
            target.existed);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return writeFailed(path, systemReason(err), target.existed);
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return writeFailed(path, file.errorString(), target.existed);
    }
    return {};
#else
    if (FileResult r = checkOutputFile(path, FileLinks::Refuse); !r) return r;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(FilesTx::FsCannotWritePlain, {shown(path), file.errorString()}));
    return {};
#endif
}

FileResult createStreamFile(const QString &path, QFile &file) {
    if (FileResult r = openStreamFile(path, file); !r) return r;
    if (!file.resize(0)) {
        const QString why = file.errorString();
        file.close();
        return FileResult::failure(
            FileError::WriteFailed,
            Reason(FilesTx::FsCannotWrite, {shown(path), why, FilesTx::FsOldUnchanged}));
    }
    return {};
}

FileResult keepAside(const QString &path, QString *keptAs) {
    QString target = path + QStringLiteral(".unreadable");
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".unreadable.%1").arg(n);
    if (!QFile::rename(path, target))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(FilesTx::FsKeepAsideFailed, {shown(path), shown(target)}));
    if (keptAs) *keptAs = target;
    return {};
}
