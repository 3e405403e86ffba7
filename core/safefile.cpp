/*
 * Reads size-limited regular files and replaces output files so that a failed write leaves the old
 * content in place. On Unix, reads of ordinary files start in openRegular, which judges the opened
 * descriptor rather than the path. A safe write runs through checkOutput, which finds the real
 * target, then createTemporary, the caller's producer, fsync and a rename over the target.
 * createStreamFile instead empties the target and hands the open descriptor to a QFile. Failures
 * come back as a FileResult carrying a reason for the user. Other systems take the same steps with
 * Qt's file classes.
 */
#include "core/safefile.h"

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

namespace {

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Uses the larger units for exact multiples only, so a size is not rounded: 2097152 becomes "2
// MiB" and 2048 "2 KiB", while 1536 stays a byte count.
Reason sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return Reason::literal(QStringLiteral("%1 MiB").arg(bytes >> 20));
    if (bytes >= 1024 && bytes % 1024 == 0) return Reason::literal(QStringLiteral("%1 KiB").arg(bytes >> 10));
    return Reason(Tx::FsBytes, {bytes});
}

FileResult notRegular(const QString &path, Tx kind) {
    return FileResult::failure(FileError::NotRegular, Reason(Tx::FsNotRegularRead, {shown(path), kind}));
}

FileResult tooLarge(const QString &path, qint64 size, qint64 maxBytes) {
    return FileResult::failure(FileError::TooLarge,
                               Reason(Tx::FsTooLarge, {shown(path), sizeText(size), sizeText(maxBytes)}));
}

FileResult readFailed(const QString &path, const QString &why) {
    return FileResult::failure(FileError::ReadFailed, Reason(Tx::FsCannotRead, {shown(path), why}));
}

FileResult missing(const QString &path) {
    return FileResult::failure(FileError::Missing, Reason(Tx::FsMissing, {shown(path)}));
}

#ifdef Q_OS_UNIX
Tx kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return Tx::FsKindFolder;
    if (S_ISFIFO(mode)) return Tx::FsKindFifo;
    if (S_ISCHR(mode)) return Tx::FsKindCharDevice;
    if (S_ISBLK(mode)) return Tx::FsKindBlockDevice;
    if (S_ISSOCK(mode)) return Tx::FsKindSocket;
    return Tx::FsKindOther;
}

// Opens without blocking (a FIFO with no writer would block a plain open for ever) and checks the
// opened object, so nothing can be swapped in between the check and the read. Returns the descriptor
// or -1 with `result` set.
int openRegular(const QString &path, qint64 maxBytes, FileResult &result, qint64 *size) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the stat call below may overwrite errno.
        const int err = errno;
        struct stat st {};
        if (err == ENOENT)
            result = missing(path);
        else if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))  // a socket cannot be opened
            result = notRegular(path, kindOf(st.st_mode));
        else
            result = readFailed(path, QString::fromLocal8Bit(std::strerror(err)));
        return -1;
    }
    struct stat st {};
    // One branch hands the descriptor to the caller. The others set `result` and fall through to
    // the close below, so a refusal leaks no descriptor.
    if (::fstat(fd, &st) != 0) {
        result = readFailed(path, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        result = notRegular(path, kindOf(st.st_mode));
    } else if (qint64(st.st_size) > maxBytes) {
        result = tooLarge(path, qint64(st.st_size), maxBytes);
    } else {
        *size = qint64(st.st_size);
        result = {};
        return fd;
    }
    ::close(fd);
    return -1;
}
#endif

}  // namespace

FileResult checkRegularFile(const QString &path, qint64 maxBytes) {
#ifdef Q_OS_UNIX
    FileResult result;
    qint64 size = 0;
    // Opening is itself the check: permission, kind and size are judged by the same code that a
    // later read uses.
    const int fd = openRegular(path, maxBytes, result, &size);
    if (fd >= 0) ::close(fd);
    return result;
#else
    const QFileInfo info(path);
    if (!info.exists()) return missing(path);
    if (!info.isFile()) return notRegular(path, info.isDir() ? Tx::FsKindFolder : Tx::FsKindOther);
    if (info.size() > maxBytes) return tooLarge(path, info.size(), maxBytes);
    if (!info.isReadable()) return readFailed(path, QStringLiteral("permission denied"));
    return {};
#endif
}

FileData readRegularFile(const QString &path, qint64 maxBytes) {
    FileData out;
    if (isBuiltInResource(path)) {
        // Part of the program: no file-system checks apply, the bound does.
        QFile res(path);
        if (!res.open(QIODevice::ReadOnly)) {
            out.result =
                FileResult::failure(FileError::Missing, Reason(Tx::FsNamed, {path, res.errorString()}));
            return out;
        }
        // The one extra byte tells a file of exactly maxBytes from a longer one: with a limit of
        // 10, getting 11 bytes means too large.
        out.bytes = res.read(maxBytes + 1);
        if (out.bytes.size() > maxBytes) {
            out.result = tooLarge(path, out.bytes.size(), maxBytes);
            out.bytes.clear();
        }
        return out;
    }
#ifdef Q_OS_UNIX
    qint64 size = 0;
    const int fd = openRegular(path, maxBytes, out.result, &size);
    if (fd < 0) return out;
    // Read up to one byte past the limit: a file that grew since fstat is refused, not cut.
    QByteArray data;
    // The spare byte lets a file of unchanged length reach its end without growing the buffer: the
    // next read still has room and returns 0.
    data.resize(qsizetype(size) + 1);
    qint64 got = 0;
    for (;;) {
        // A full buffer means the file holds more than fstat said, as files in /proc do that
        // report size 0. The limit is tested first, so the resize below always adds room; a read
        // of zero bytes would look like the end of the file. A full buffer of 101 bytes grows to
        // 4298, or to maxBytes + 1 if that is less.
        if (got == data.size()) {
            if (got > maxBytes) break;
            data.resize(qsizetype(std::min<qint64>(maxBytes + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        // A signal interrupted the call before it read anything, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.result = readFailed(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes) {
        out.result = tooLarge(path, got, maxBytes);
        return out;
    }
    // Cuts off the part of the buffer that was never filled.
    data.resize(qsizetype(got));
    out.bytes = std::move(data);
#else
    out.result = checkRegularFile(path, maxBytes);
    if (!out.result) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.result = readFailed(path, f.errorString());
        return out;
    }
    // The file may have grown since the check above, so the limit is applied again to what is
    // really read.
    out.bytes = f.read(maxBytes + 1);
    if (out.bytes.size() > maxBytes) {
        out.result = tooLarge(path, out.bytes.size(), maxBytes);
        out.bytes.clear();
    }
#endif
    return out;
}

// Returns the last whole units of a file, at most maxBytes of them, leaving out an incomplete unit
// at the end. `units` receives the count from the start of the file, not just the units returned.
// With unit 10, maxBytes 35 and a size of 57, the limit becomes 30, reading runs from 20 to 50,
// and `units` is 5.
FileData readRegularFileTail(const QString &path, qint64 maxBytes, qint64 unit, qint64 *units) {
    FileData out;
    if (units) *units = 0;
    unit = std::max<qint64>(unit, 1);
    // With the limit and the file's whole length both multiples of `unit`, the starting offset
    // falls on a unit boundary. A limit smaller than one unit becomes 0 and yields no data.
    maxBytes -= maxBytes % unit;
#ifdef Q_OS_UNIX
    qint64 size = 0;
    // The file may be of any size here, since no more than the tail is loaded.
    const int fd = openRegular(path, std::numeric_limits<qint64>::max(), out.result, &size);
    if (fd < 0) return out;
    const qint64 whole = size - size % unit;
    const qint64 from = std::max<qint64>(0, whole - maxBytes);
    QByteArray data(qsizetype(whole - from), Qt::Uninitialized);
    constexpr qint64 kChunk = 64 * 1024;
    qint64 got = 0;
    while (got < data.size()) {
        // pread takes its own offset, so a short read continues at from + got without any seek.
        const ssize_t n = ::pread(fd, data.data() + got, size_t(std::min<qint64>(kChunk, data.size() - got)),
                                  off_t(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.result = readFailed(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return out;
        }
        if (n == 0) break;  // cut short since fstat: what is there is read
        got += n;
    }
    ::close(fd);
    // If the file shrank while being read, the last unit may be incomplete and is dropped, so
    // callers still get whole units.
    data.resize(qsizetype(got - got % unit));
    if (units) *units = (from + data.size()) / unit;
    out.bytes = std::move(data);
#else
    out.result = checkRegularFile(path, std::numeric_limits<qint64>::max());
    if (!out.result) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.result = readFailed(path, f.errorString());
        return out;
    }
    const qint64 whole = f.size() - f.size() % unit;
    const qint64 from = std::max<qint64>(0, whole - maxBytes);
    f.seek(from);
    out.bytes = f.read(whole - from);
    out.bytes.resize(out.bytes.size() - out.bytes.size() % unit);
    if (units) *units = (from + out.bytes.size()) / unit;
#endif
    return out;
}

#ifdef Q_OS_UNIX
namespace {

QString systemText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// `why` is the system's text or one of the catalogue's.
FileResult writeFailed(const QString &path, const Reason::Arg &why, bool existed) {
    // `existed` picks the closing words: the old file is unchanged, or nothing was written. A
    // caller must therefore not have touched the target yet.
    return FileResult::failure(
        FileError::WriteFailed,
        Reason(Tx::FsCannotWrite, {shown(path), why, existed ? Tx::FsOldUnchanged : Tx::FsNothingWritten}));
}

// Why a file cannot be created in `folder`, from the errno of the attempt.
Reason folderRefusal(int err, const QString &folder) {
    if (err == EROFS) return Reason(Tx::FsFolderReadOnly, {shown(folder)});
    if (err == EACCES || err == EPERM) return Reason(Tx::FsFolderNoPermission, {shown(folder)});
    if (err == ENOENT) return Reason(Tx::FsFolderMissing, {shown(folder)});
    if (err == ENOTDIR) return Reason(Tx::FsNotAFolder, {shown(folder)});
    // Other causes, such as a full disk, keep the system's own words.
    return Reason::literal(systemText(err));
}

// The file an output path stands for, once checked.
struct OutputTarget {
    QString file;  // what is replaced: `path`, or the regular file a link at `path` points to
    bool existed = false;
    // Permission bits of the old file; meaningful only when `existed` is true.
    mode_t mode = 0;
};

// Finds the file that a write to `path` would replace, without opening it. A missing file is
// accepted if its folder exists or may be created, a link is followed to a regular file, and every
// other kind is refused. `target` is to be used only after success.
FileResult checkOutput(const QString &path, MissingFolder folder, OutputTarget *target) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat sees a link as a link. With stat, a link to nothing would look like a missing file and
    // would be replaced instead of reported.
    if (::lstat(name.constData(), &st) != 0) {
        const QString dir = QFileInfo(path).absolutePath();
        if (errno == ENOTDIR) return writeFailed(path, folderRefusal(ENOTDIR, dir), false);
        if (errno != ENOENT) return writeFailed(path, systemText(errno), false);
        struct stat ds {};
        if (::stat(QFile::encodeName(dir).constData(), &ds) != 0) {
            const int err = errno;
            if (err != ENOENT) return writeFailed(path, folderRefusal(err, dir), false);
            if (folder == MissingFolder::Refuse) return writeFailed(path, folderRefusal(ENOENT, dir), false);
            // This check can change the disk: unless the caller asked for Refuse, missing parent
            // folders are made here, because the temporary file needs them.
            if (!QDir().mkpath(dir))
                return FileResult::failure(FileError::WriteFailed,
                                           Reason(Tx::FsFolderNotCreated, {shown(path)}));
        } else if (!S_ISDIR(ds.st_mode)) {
            return writeFailed(path, Reason(Tx::FsNotAFolder, {shown(dir)}), false);
        }
        target->file = path;
        return {};
    }
    if (S_ISLNK(st.st_mode)) {
        if (::stat(name.constData(), &st) != 0) {
            if (errno == ENOENT)
                return writeFailed(
                    path, Reason(Tx::FsLinkToNothing, {shown(QFileInfo(path).symLinkTarget())}), false);
            return writeFailed(path, systemText(errno), false);
        }
        // The path behind the link becomes the target, so the later rename replaces that file and
        // leaves the link in place.
        if (S_ISREG(st.st_mode)) target->file = QFileInfo(path).canonicalFilePath();
    } else if (S_ISREG(st.st_mode)) {
        target->file = path;
    }
    // For a link, `st` by now describes what it points to, so one test covers both cases.
    if (!S_ISREG(st.st_mode))
        return FileResult::failure(FileError::NotRegular,
                                   Reason(Tx::FsNotRegularKept, {shown(path), kindOf(st.st_mode)}));
    target->existed = true;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
    // becomes 0644.
    target->mode = st.st_mode & 07777;
    return {};
}

// Writes to a descriptor; a failed write keeps the system's reason ("No space left on device"), which
// a buffered QFile loses when the failure surfaces in a later flush.
class DescriptorWriter : public QIODevice {
  public:
    // Unbuffered, so each write reaches the descriptor at once and its failure is known when the
    // producer returns. The descriptor is not owned; whoever opened it closes it.
    explicit DescriptorWriter(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return errno_; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override {
        // The first failure is final: later writes are refused and cannot replace its reason.
        if (errno_ != 0) return -1;
        qint64 done = 0;
        // write may accept only part of the data, so the rest is offered again until all of it is
        // taken.
        while (done < len) {
            const ssize_t n = ::write(fd_, data + done, size_t(len - done));
            if (n < 0 && errno == EINTR) continue;
            // A result of 0 makes no progress and would loop for ever, so it is reported as an I/O
            // error.
            if (n <= 0) {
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
    // The suffix is 24 random bits as six hex digits, such as "report.csv.00a1f3". Staying beside
    // the target matters because rename works only within one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tmp = file + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16,
                                                QLatin1Char('0'));
        const int fd =
            ::open(QFile::encodeName(*tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a name that is already taken is worth another try. Any other error goes back at
        // once, with errno intact for folderRefusal.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace
#endif

FileResult checkOutputFile(const QString &path) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    // Refuse, because a mere check must not create folders.
    if (FileResult r = checkOutput(path, MissingFolder::Refuse, &target); !r) return r;
    // Permission bits do not tell (root, a read-only volume, a file system such as /proc that
    // takes no new files): the folder must take a file of our own, the temporary a save would make.
    const QString dir = QFileInfo(target.file).absolutePath();
    QString probe;
    // Takes the same route as a real save, but the file stays empty and is deleted right away.
    const int fd = createTemporary(target.file, 0600, &probe);
    if (fd < 0) {
        // The folder is there (checked above): ENOENT here is a file system that makes no files.
        const Reason why =
            errno == ENOENT ? Reason(Tx::FsFolderNoNewFiles, {shown(dir)}) : folderRefusal(errno, dir);
        return writeFailed(path, why, target.existed);
    }
    ::close(fd);
    ::unlink(QFile::encodeName(probe).constData());
    return {};
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return FileResult::failure(FileError::NotRegular, Reason(Tx::FsNotRegularKeptPlain, {shown(path)}));
    if (!info.absoluteDir().exists())
        return FileResult::failure(
            FileError::WriteFailed,
            Reason(Tx::FsCannotWritePlain,
                   {shown(path), Reason(Tx::FsFolderMissing, {shown(info.absolutePath())})}));
    return {};
#endif
}

// The target stays untouched until the final rename. Each failure after the temporary file was
// created closes and removes it, so neither a half-written target nor a stray file is left behind.
FileResult writeFileSafely(const QString &path, const std::function<bool(QIODevice &out)> &produce,
                           MissingFolder folder) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    if (FileResult r = checkOutput(path, folder, &target); !r) return r;
    QString tmp;
    // Starting with the old file's mode keeps the new content from being more widely readable
    // while it is written. For a new file the umask decides: 0666 under umask 022 gives 0644.
    const int fd = createTemporary(target.file, target.existed ? target.mode : 0666, &tmp);
    const QString dir = QFileInfo(target.file).absolutePath();
    if (fd < 0) return writeFailed(path, folderRefusal(errno, dir), target.existed);
    QString why;
    bool notProduced = false;
    {
        DescriptorWriter out(fd);
        const bool produced = produce(out);
        // A failed write counts even if the producer ignored it and returned true, and its reason
        // is preferred to the general one.
        if (out.failure() != 0)
            why = out.errorString();
        else if (!produced)
            notProduced = true;
    }
    if (notProduced) {
        ::close(fd);
        ::unlink(QFile::encodeName(tmp).constData());
        return writeFailed(path, Tx::FsContentNotWritten, target.existed);
    }
    // The old file's permissions, exactly (the creation mode passed through the umask).
    if (why.isEmpty() && target.existed && ::fchmod(fd, target.mode) != 0) why = systemText(errno);
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (why.isEmpty() && ::fsync(fd) != 0) why = systemText(errno);
    // Some file systems report a delayed write error only at close. An earlier reason is kept,
    // since it is nearer the cause.
    if (::close(fd) != 0 && why.isEmpty()) why = systemText(errno);
    if (!why.isEmpty()) {
        ::unlink(QFile::encodeName(tmp).constData());
        return writeFailed(path, why, target.existed);
    }
    // rename swaps the name in one step, so another program opening the target finds either the
    // old content or the complete new one.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target.file).constData()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(tmp).constData());
        FileResult r = writeFailed(path, systemText(err), target.existed);
        // Separates this case, where the content was complete but could not be put in place, from
        // a failed write.
        r.error = FileError::CommitFailed;
        return r;
    }
    return {};
#else
    if (folder == MissingFolder::Refuse) {
        // When folders may be created, a missing one is no reason to stop, so the other branch
        // refuses only a target that is not a regular file. mkpath below then makes the folder.
        if (FileResult r = checkOutputFile(path); !r) return r;
    } else if (FileResult r = checkOutputFile(path); r.error == FileError::NotRegular) {
        return r;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return FileResult::failure(FileError::WriteFailed, Reason(Tx::FsFolderNotCreated, {shown(path)}));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(Tx::FsCannotWritePlain, {shown(path), file.errorString()}));
    const bool produced = produce(file);
    // QSaveFile remembers a failed write and then refuses to commit; flush() surfaces a failure of the
    // last buffered block before commit so that its message is the device's own.
    if (!produced || !file.flush() || file.error() != QFileDevice::NoError) {
        // The device's own error is preferred; without one, the producer itself gave up.
        const Reason::Arg why = file.error() != QFileDevice::NoError ? Reason::Arg(file.errorString())
                                                                     : Reason::Arg(Tx::FsContentNotWritten);
        file.cancelWriting();
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(Tx::FsCannotWrite, {shown(path), why, Tx::FsOldUnchanged}));
    }
    if (!file.commit())
        return FileResult::failure(
            FileError::CommitFailed,
            Reason(Tx::FsCannotWrite, {shown(path), file.errorString(), Tx::FsOldUnchanged}));
    return {};
#endif
}

FileResult writeFileSafely(const QString &path, const QByteArray &bytes, MissingFolder folder) {
    // A short write counts as a failure. Capturing by reference is enough, because the producer
    // runs before this call returns.
    return writeFileSafely(
        path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); }, folder);
}

// Opens a file that is written in place over time, with no temporary: once this succeeds, the old
// content is gone. An existing file keeps its permissions, since 0666 applies only to a newly
// created one.
FileResult createStreamFile(const QString &path, QFile &file) {
#ifdef Q_OS_UNIX
    OutputTarget target;
    if (FileResult r = checkOutput(path, MissingFolder::Refuse, &target); !r) return r;
    // Not following a link and not blocking: what is opened is checked again before it is emptied.
    const int fd = ::open(QFile::encodeName(target.file).constData(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return writeFailed(path, folderRefusal(errno, QFileInfo(target.file).absolutePath()), target.existed);
    struct stat st {};
    // The order matters: the kind is tested before ftruncate, so only a regular file is emptied.
    // Setting the flags to 0 then clears O_NONBLOCK for the writes that follow.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 ||
        ::fcntl(fd, F_SETFL, 0) != 0) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return writeFailed(path, systemText(err), target.existed);
    }
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return writeFailed(path, file.errorString(), target.existed);
    }
    return {};
#else
    if (FileResult r = checkOutputFile(path); !r) return r;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(Tx::FsCannotWritePlain, {shown(path), file.errorString()}));
    return {};
#endif
}

// Renames the file to a free name beside it: "a.ini" becomes "a.ini.unreadable", then
// "a.ini.unreadable.1" and so on, so copies kept earlier survive.
FileResult keepAside(const QString &path, QString *keptAs) {
    QString target = path + QStringLiteral(".unreadable");
    // exists() follows links and is false for a link to nothing, so such a link is tested for
    // separately.
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".unreadable.%1").arg(n);
    // QFile::rename does not overwrite, so a file that takes the name after the loop makes this
    // fail instead of being lost.
    if (!QFile::rename(path, target))
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(Tx::FsKeepAsideFailed, {shown(path), shown(target)}));
    // Set only once the rename has succeeded.
    if (keptAs) *keptAs = target;
    return {};
}
