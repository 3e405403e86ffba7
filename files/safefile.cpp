#include "files/safefile.h"

#include "files/filetexts.h"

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

Reason sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return Reason::literal(QStringLiteral("%1 MiB").arg(bytes >> 20));
    if (bytes >= 1024 && bytes % 1024 == 0) return Reason::literal(QStringLiteral("%1 KiB").arg(bytes >> 10));
    return Reason(FilesTx::FsBytes, {bytes});
}

FileResult notRegular(const QString &path, FilesTx kind) {
    return FileResult::failure(FileError::NotRegular, Reason(FilesTx::FsNotRegularRead, {shown(path), kind}));
}

FileResult tooLarge(const QString &path, qint64 size, qint64 maxBytes) {
    return FileResult::failure(
        FileError::TooLarge, Reason(FilesTx::FsTooLarge, {shown(path), sizeText(size), sizeText(maxBytes)}));
}

FileResult readFailed(const QString &path, const QString &why) {
    return FileResult::failure(FileError::ReadFailed, Reason(FilesTx::FsCannotRead, {shown(path), why}));
}

FileResult missing(const QString &path) {
    return FileResult::failure(FileError::Missing, Reason(FilesTx::FsMissing, {shown(path)}));
}

#ifdef Q_OS_UNIX
FilesTx kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return FilesTx::FsKindFolder;
    if (S_ISFIFO(mode)) return FilesTx::FsKindFifo;
    if (S_ISCHR(mode)) return FilesTx::FsKindCharDevice;
    if (S_ISBLK(mode)) return FilesTx::FsKindBlockDevice;
    if (S_ISSOCK(mode)) return FilesTx::FsKindSocket;
    return FilesTx::FsKindOther;
}

QString systemText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The system's reason for `err`, in the catalogue's words where it has them.
Reason::Arg systemReason(int err) {
    if (err == ENOSPC) return FilesTx::FsDiskFull;
    return systemText(err);
}

// Why a link that is not to be followed was not opened for reading, by what it points to: the same
// refusal as for that thing itself where it is no regular file.
FileResult linkNotRead(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? missing(path) : readFailed(path, systemText(errno));
    if (!S_ISREG(st.st_mode)) return notRegular(path, kindOf(st.st_mode));
    return FileResult::failure(
        FileError::NotRegular,
        Reason(FilesTx::FsLinkNotRead, {shown(path), shown(QFileInfo(path).symLinkTarget())}));
}

// Opens without blocking (a FIFO with no writer would block a plain open for ever) and checks the
// opened object, so nothing can be swapped in between the check and the read. Returns the descriptor
// or -1 with `result` set.
int openRegular(const QString &path, qint64 maxBytes, FileLinks links, FileResult &result, qint64 *size) {
    const QByteArray name = QFile::encodeName(path);
    const int noFollow = links == FileLinks::Refuse ? O_NOFOLLOW : 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (err == ENOENT)
            result = missing(path);
        else if (err == ELOOP && noFollow && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            result = linkNotRead(path);
        else if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))  // a socket cannot be opened
            result = notRegular(path, kindOf(st.st_mode));
        else
            result = readFailed(path, systemText(err));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result = readFailed(path, systemText(errno));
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

// Fills `data` from byte `offset` of `fd` on, in bounded chunks, and cuts it to what the file held
// (a file cut short since it was opened). Empty, or the system's reason.
QString readAt(int fd, qint64 offset, QByteArray &data) {
    constexpr qint64 kChunk = 64 * 1024;
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, size_t(std::min<qint64>(kChunk, data.size() - got)),
                                  off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemText(errno);
        if (n == 0) break;
        got += n;
    }
    data.resize(qsizetype(got));
    return {};
}
#endif

}  // namespace

FileResult checkRegularFile(const QString &path, qint64 maxBytes, FileLinks links) {
#ifdef Q_OS_UNIX
    FileResult result;
    qint64 size = 0;
    const int fd = openRegular(path, maxBytes, links, result, &size);
    if (fd >= 0) ::close(fd);
    return result;
#else
    const QFileInfo info(path);
    if (links == FileLinks::Refuse && info.isSymLink())
        return FileResult::failure(FileError::NotRegular, Reason(FilesTx::FsLinkNotRead,
                                                                 {shown(path), shown(info.symLinkTarget())}));
    if (!info.exists()) return missing(path);
    if (!info.isFile()) return notRegular(path, info.isDir() ? FilesTx::FsKindFolder : FilesTx::FsKindOther);
    if (info.size() > maxBytes) return tooLarge(path, info.size(), maxBytes);
    if (!info.isReadable()) return readFailed(path, QStringLiteral("permission denied"));
    return {};
#endif
}

FileData readRegularFile(const QString &path, qint64 maxBytes, FileLinks links) {
    FileData out;
    if (isBuiltInResource(path)) {
        // Part of the program: no file-system checks apply, the bound does.
        QFile res(path);
        if (!res.open(QIODevice::ReadOnly)) {
            out.result =
                FileResult::failure(FileError::Missing, Reason(FilesTx::FsNamed, {path, res.errorString()}));
            return out;
        }
        out.bytes = res.read(maxBytes + 1);
        if (out.bytes.size() > maxBytes) {
            out.result = tooLarge(path, out.bytes.size(), maxBytes);
            out.bytes.clear();
        }
        out.fileSize = out.bytes.size();
        return out;
    }
#ifdef Q_OS_UNIX
    qint64 size = 0;
    const int fd = openRegular(path, maxBytes, links, out.result, &size);
    if (fd < 0) return out;
    // Read up to one byte past the limit: a file that grew since fstat is refused, not cut.
    QByteArray data;
    data.resize(qsizetype(size) + 1);
    qint64 got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > maxBytes) break;
            data.resize(qsizetype(std::min<qint64>(maxBytes + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.result = readFailed(path, systemText(errno));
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
    data.resize(qsizetype(got));
    out.bytes = std::move(data);
    out.fileSize = got;
#else
    out.result = checkRegularFile(path, maxBytes, links);
    if (!out.result) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.result = readFailed(path, f.errorString());
        return out;
    }
    out.bytes = f.read(maxBytes + 1);
    if (out.bytes.size() > maxBytes) {
        out.result = tooLarge(path, out.bytes.size(), maxBytes);
        out.bytes.clear();
    }
    out.fileSize = out.bytes.size();
#endif
    return out;
}

FileData readRegularFileTail(const QString &path, qint64 maxBytes, qint64 unit, qint64 *units,
                             FileLinks links) {
    FileData out;
    if (units) *units = 0;
    unit = std::max<qint64>(unit, 1);
    maxBytes -= maxBytes % unit;
    const FileData whole = readRegularFilePart(path, 0, 0, links);
    if (!whole.result) {
        out.result = whole.result;
        return out;
    }
    const qint64 size = whole.fileSize - whole.fileSize % unit;
    const qint64 from = std::max<qint64>(0, size - maxBytes);
    out = readRegularFilePart(path, from, size - from, links);
    out.bytes.resize(out.bytes.size() - out.bytes.size() % unit);
    if (units && out.result) *units = (from + out.bytes.size()) / unit;
    return out;
}

FileData readRegularFilePart(const QString &path, qint64 offset, qint64 maxBytes, FileLinks links) {
    FileData out;
    offset = std::max<qint64>(offset, 0);
#ifdef Q_OS_UNIX
    qint64 size = 0;
    const int fd = openRegular(path, std::numeric_limits<qint64>::max(), links, out.result, &size);
    if (fd < 0) return out;
    out.fileSize = size;
    QByteArray data(qsizetype(std::clamp<qint64>(size - offset, 0, std::max<qint64>(maxBytes, 0))),
                    Qt::Uninitialized);
    const QString why = readAt(fd, offset, data);
    ::close(fd);
    if (!why.isEmpty()) {
        out.result = readFailed(path, why);
        return out;
    }
    out.bytes = std::move(data);
#else
    out.result = checkRegularFile(path, std::numeric_limits<qint64>::max(), links);
    if (!out.result) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.result = readFailed(path, f.errorString());
        return out;
    }
    out.fileSize = f.size();
    if (offset < f.size() && maxBytes > 0 && f.seek(offset)) out.bytes = f.read(maxBytes);
#endif
    return out;
}

#ifdef Q_OS_UNIX
namespace {

// `why` is the system's text or one of the catalogue's.
FileResult writeFailed(const QString &path, const Reason::Arg &why, bool existed) {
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
    return Reason::literal(systemText(err));
}

// The file an output path stands for, once checked.
struct OutputTarget {
    QString file;  // what is replaced: `path`, or the regular file a link at `path` points to
    bool existed = false;
    mode_t mode = 0;
};

FileResult checkOutput(const QString &path, MissingFolder folder, FileLinks links, OutputTarget *target) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        const QString dir = QFileInfo(path).absolutePath();
        if (errno == ENOTDIR) return writeFailed(path, folderRefusal(ENOTDIR, dir), false);
        if (errno != ENOENT) return writeFailed(path, systemReason(errno), false);
        struct stat ds {};
        if (::stat(QFile::encodeName(dir).constData(), &ds) != 0) {
            const int err = errno;
            if (err != ENOENT) return writeFailed(path, folderRefusal(err, dir), false);
            if (folder == MissingFolder::Refuse) return writeFailed(path, folderRefusal(ENOENT, dir), false);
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
        if (::stat(name.constData(), &st) != 0) {
            if (errno == ENOENT)
                return writeFailed(
                    path, Reason(FilesTx::FsLinkToNothing, {shown(QFileInfo(path).symLinkTarget())}), false);
            return writeFailed(path, systemReason(errno), false);
        }
        if (S_ISREG(st.st_mode)) {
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
    target->mode = st.st_mode & 07777;
    return {};
}

// Writes to a descriptor; a failed write keeps the system's reason ("No space left on device"), which
// a buffered QFile loses when the failure surfaces in a later flush.
class DescriptorWriter : public QIODevice {
  public:
    explicit DescriptorWriter(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return errno_; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override {
        if (errno_ != 0) return -1;
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(fd_, data + done, size_t(len - done));
            if (n < 0 && errno == EINTR) continue;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tmp = file + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16,
                                                QLatin1Char('0'));
        const int fd =
            ::open(QFile::encodeName(*tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// What `path` names, for telling whether two names are one file: device and inode where something
// is there (a link followed), else the canonical path it would be created at.
struct FileKey {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    QString path;
};

FileKey keyOf(const QString &path) {
    FileKey key;
    QString p = QFileInfo(path).absoluteFilePath();
    // A link to nothing stands for the file it would create; a chain of them is followed as far as
    // the system follows one.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(p);
        if (::stat(name.constData(), &st) == 0) {
            key.exists = true;
            key.dev = st.st_dev;
            key.ino = st.st_ino;
            return key;
        }
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        p = QFileInfo(p).symLinkTarget();
    }
    const QFileInfo info(p);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    key.path = dir.isEmpty() ? QDir::cleanPath(p) : QDir(dir).filePath(info.fileName());
    return key;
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
    const int fd = createTemporary(target.file, target.existed ? target.mode : 0666, &tmp);
    const QString dir = QFileInfo(target.file).absolutePath();
    if (fd < 0) return writeFailed(path, folderRefusal(errno, dir), target.existed);
    int err = 0;
    bool notProduced = false;
    {
        DescriptorWriter out(fd);
        const bool produced = produce(out);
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
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(QFile::encodeName(tmp).constData());
        return writeFailed(path, systemReason(err), target.existed);
    }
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

bool sameFile(const QString &a, const QString &b) {
#ifdef Q_OS_UNIX
    const FileKey x = keyOf(a);
    const FileKey y = keyOf(b);
    if (x.exists != y.exists) return false;
    return x.exists ? x.dev == y.dev && x.ino == y.ino : x.path == y.path;
#else
    const QFileInfo x(a), y(b);
    if (x.exists() != y.exists()) return false;
    return x.exists() ? x.canonicalFilePath() == y.canonicalFilePath()
                      : QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath());
#endif
}

FileResult checkDistinctFiles(const QList<NamedFile> &inputs, const QList<NamedFile> &outputs) {
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const NamedFile &out = outputs[i];
        for (const NamedFile &in : inputs)
            if (sameFile(out.path, in.path))
                return FileResult::failure(
                    FileError::SameFile,
                    QStringLiteral("%1 %2 is the same file as %3 %4: an output never replaces an input. "
                                   "Nothing was written.")
                        .arg(out.role, shown(out.path), in.role, shown(in.path)));
        for (qsizetype j = 0; j < i; ++j)
            if (sameFile(out.path, outputs[j].path))
                return FileResult::failure(
                    FileError::SameFile,
                    QStringLiteral("%1 %2 is the same file as %3 %4: two outputs cannot share a file. "
                                   "Nothing was written.")
                        .arg(out.role, shown(out.path), outputs[j].role, shown(outputs[j].path)));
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
