/*
 * Reads whole files, tails or parts of files, and refuses whatever is not a regular file of
 * acceptable size. On Unix, openRegular() is the common gate: it opens the path, checks the opened
 * object and hands a descriptor to the caller, who must close it. Elsewhere checkRegularFile()
 * examines the path before QFile opens it. Outcomes travel as a FileResult whose Reason holds a
 * text id and arguments. The tail reader is built on the part reader, calling it once for the size
 * and once for the data.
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

namespace safefile_detail {

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_UNIX
// Meant for modes already known not to be regular; a regular file would fall through to
// FsKindOther.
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

Reason::Arg systemReason(int err) {
    if (err == ENOSPC) return FilesTx::FsDiskFull;
    return systemText(err);
}

#endif

}  // namespace safefile_detail

using namespace safefile_detail;

namespace {

// Uses a larger unit only when it divides exactly, so a size just over the limit is not shown as
// equal to it: 1048576 gives "1 MiB", 65536 gives "64 KiB", 1048577 gives "1048577 bytes".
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
// Why a link that is not to be followed was not opened for reading, by what it points to: the same
// refusal as for that thing itself where it is no regular file.
FileResult linkNotRead(const QString &path) {
    // stat() follows the link, so st describes the target. A link to nothing is reported as
    // missing.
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
    // O_NOFOLLOW concerns only the last component of the path; links among its parent folders are
    // still followed.
    const int noFollow = links == FileLinks::Refuse ? O_NOFOLLOW : 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0) {
        // Saved at once, because the lstat() and stat() calls below may overwrite errno.
        const int err = errno;
        struct stat st {};
        // ELOOP also arises from links that form a circle, so lstat() confirms that the path
        // itself is a link before it is reported as a refused one. The system's own reason comes
        // last, when no more specific cause was found.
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
    // Asks about the descriptor, not the path, so the answer holds for the very object that will
    // be read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        result = readFailed(path, systemText(errno));
    } else if (!S_ISREG(st.st_mode)) {
        result = notRegular(path, kindOf(st.st_mode));
    } else if (qint64(st.st_size) > maxBytes) {
        result = tooLarge(path, qint64(st.st_size), maxBytes);
    } else {
        *size = qint64(st.st_size);
        // Clears any earlier failure; from here the caller owns fd.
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
        // pread() takes its position as an argument and leaves the descriptor's own untouched.
        // With 150000 bytes wanted, the requests are 65536, 65536 and 18928 if each is filled; a
        // short read merely adds another round.
        const ssize_t n = ::pread(fd, data.data() + got, size_t(std::min<qint64>(kChunk, data.size() - got)),
                                  off_t(offset + got));
        // A signal arrived before any data was read; the same request is repeated.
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
    // Only the verdict is wanted. A later read by path opens and checks again, since the file may
    // have changed by then.
    if (fd >= 0) ::close(fd);
    return result;
#else
    const QFileInfo info(path);
    // Must precede the other tests: isSymLink() looks at the link itself, whereas exists() and
    // isFile() look at its target.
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
        // Asking for one byte more than allowed shows that the limit is exceeded without loading
        // the rest. The size in the message is then maxBytes + 1, not the full size.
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
    // The spare byte lets an unchanged file finish without growing the buffer: one read can fill
    // size bytes, and the next has room to return 0 for the end.
    data.resize(qsizetype(size) + 1);
    qint64 got = 0;
    for (;;) {
        // The buffer is full, so the file grew after it was opened. A file first seen with 100
        // bytes starts with a buffer of 101 and goes on to 4298, capped at maxBytes + 1. Growing
        // before read() matters, as a request for 0 bytes would return 0 and look like the end of
        // the file.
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
    // True only if the extra byte was filled. The data is dropped as a whole, so a caller does not
    // get a truncated file.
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
    // Keeps the divisions below from dividing by zero.
    unit = std::max<qint64>(unit, 1);
    // Both the limit and the file size are cut to whole units, so the tail starts on a unit
    // boundary. With maxBytes 1000, unit 16 and a file of 2005 bytes, the limit becomes 992, size
    // 2000 and from 1008; 992 bytes are returned and *units is 125.
    maxBytes -= maxBytes % unit;
    // A limit of 0 reads no content; the call serves to check the file and learn its size.
    const FileData whole = readRegularFilePart(path, 0, 0, links);
    if (!whole.result) {
        out.result = whole.result;
        return out;
    }
    const qint64 size = whole.fileSize - whole.fileSize % unit;
    const qint64 from = std::max<qint64>(0, size - maxBytes);
    out = readRegularFilePart(path, from, size - from, links);
    // The file is opened a second time and may have become shorter in between, so a partial unit
    // at the end is cut off.
    out.bytes.resize(out.bytes.size() - out.bytes.size() % unit);
    // Counts units from the start of the file, including those before the returned tail.
    if (units && out.result) *units = (from + out.bytes.size()) / unit;
    return out;
}

FileData readRegularFilePart(const QString &path, qint64 offset, qint64 maxBytes, FileLinks links) {
    FileData out;
    offset = std::max<qint64>(offset, 0);
#ifdef Q_OS_UNIX
    qint64 size = 0;
    // No file is too large here, because memory use is bounded by maxBytes and not by the file's
    // size.
    const int fd = openRegular(path, std::numeric_limits<qint64>::max(), links, out.result, &size);
    if (fd < 0) return out;
    // The size of the whole file, not of the part; readRegularFileTail() depends on this.
    out.fileSize = size;
    // Size 100, offset 80 and maxBytes 50 give 20 bytes; an offset past the end gives none. The
    // buffer can stay uninitialized because readAt() overwrites it and cuts off what it did not
    // fill.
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
    // An offset at or past the end leaves bytes empty and is no failure, as in the Unix branch.
    if (offset < f.size() && maxBytes > 0 && f.seek(offset)) out.bytes = f.read(maxBytes);
#endif
    return out;
}
