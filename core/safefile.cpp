#include "core/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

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

QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

FileResult notRegular(const QString &path, const char *what) {
    return FileResult::failure(FileError::NotRegular,
                               QStringLiteral("%1 is %2, not a regular file; it was not read.")
                                   .arg(shown(path), QLatin1String(what)));
}

FileResult tooLarge(const QString &path, qint64 size, qint64 maxBytes) {
    return FileResult::failure(
        FileError::TooLarge, QStringLiteral("%1 is too large (%2; at most %3 is accepted); it was not read.")
                                 .arg(shown(path), sizeText(size), sizeText(maxBytes)));
}

FileResult readFailed(const QString &path, const QString &why) {
    return FileResult::failure(FileError::ReadFailed,
                               QStringLiteral("Cannot read %1: %2.").arg(shown(path), why));
}

#ifdef Q_OS_UNIX
const char *kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// Opens without blocking (a FIFO with no writer would block a plain open for ever) and checks the
// opened object, so nothing can be swapped in between the check and the read. Returns the descriptor
// or -1 with `result` set.
int openRegular(const QString &path, qint64 maxBytes, FileResult &result, qint64 *size) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (err == ENOENT)
            result = FileResult::failure(FileError::Missing,
                                         QStringLiteral("%1 does not exist.").arg(shown(path)));
        else if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))  // a socket cannot be opened
            result = notRegular(path, kindOf(st.st_mode));
        else
            result = readFailed(path, QString::fromLocal8Bit(std::strerror(err)));
        return -1;
    }
    struct stat st {};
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
    const int fd = openRegular(path, maxBytes, result, &size);
    if (fd >= 0) ::close(fd);
    return result;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return FileResult::failure(FileError::Missing, QStringLiteral("%1 does not exist.").arg(shown(path)));
    if (!info.isFile()) return notRegular(path, info.isDir() ? "a folder" : "not a file");
    if (info.size() > maxBytes) return tooLarge(path, info.size(), maxBytes);
    if (!info.isReadable()) return readFailed(path, QStringLiteral("permission denied"));
    return {};
#endif
}

FileData readRegularFile(const QString &path, qint64 maxBytes) {
    FileData out;
#ifdef Q_OS_UNIX
    qint64 size = 0;
    const int fd = openRegular(path, maxBytes, out.result, &size);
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
    out.bytes = f.read(maxBytes + 1);
    if (out.bytes.size() > maxBytes) {
        out.result = tooLarge(path, out.bytes.size(), maxBytes);
        out.bytes.clear();
    }
#endif
    return out;
}

FileResult writeFileSafely(const QString &path, const std::function<bool(QIODevice &out)> &produce) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return FileResult::failure(
            FileError::WriteFailed,
            QStringLiteral("Cannot write %1: its folder cannot be created.").arg(shown(path)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileResult::failure(
            FileError::WriteFailed,
            QStringLiteral("Cannot write %1: %2.").arg(shown(path), file.errorString()));
    const bool produced = produce(file);
    // QSaveFile remembers a failed write and then refuses to commit; flush() surfaces a failure of the
    // last buffered block before commit so that its message is the device's own.
    if (!produced || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("the content could not be written");
        file.cancelWriting();
        return FileResult::failure(
            FileError::WriteFailed,
            QStringLiteral("Cannot write %1: %2. The old file is unchanged.").arg(shown(path), why));
    }
    if (!file.commit())
        return FileResult::failure(FileError::CommitFailed,
                                   QStringLiteral("Cannot write %1: %2. The old file is unchanged.")
                                       .arg(shown(path), file.errorString()));
    return {};
}

FileResult writeFileSafely(const QString &path, const QByteArray &bytes) {
    return writeFileSafely(path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); });
}

FileResult keepAside(const QString &path, QString *keptAs) {
    QString target = path + QStringLiteral(".unreadable");
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".unreadable.%1").arg(n);
    if (!QFile::rename(path, target))
        return FileResult::failure(FileError::WriteFailed,
                                   QStringLiteral("Cannot keep the unreadable %1 as %2; nothing was written.")
                                       .arg(shown(path), shown(target)));
    if (keptAs) *keptAs = target;
    return {};
}
