#pragma once
// Ways to make writing a file fail, for tests of the safe writer and the working folder: a tiny tmpfs,
// read-only or filled to the last block (needs root and a kernel that lets us mount), and a file-size
// limit on this process (always available: writes past the limit fail with EFBIG).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>

// A tmpfs of 64 KiB mounted on `dir` for the life of the object (needs root and a kernel that lets us
// mount). A read-only one is a folder nobody can write, root included, which permission bits are not.
class TmpfsVolume {
  public:
    enum Access { Writable, ReadOnly };
    explicit TmpfsVolume(QString dir, Access access = Writable) : dir_(std::move(dir)) {
        QDir().mkpath(dir_);
        const QByteArray d = QFile::encodeName(dir_);
        mounted_ =
            ::mount("tmpfs", d.constData(), "tmpfs", access == ReadOnly ? MS_RDONLY : 0, "size=64k") == 0;
        if (!mounted_) why_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsVolume() {
        if (mounted_) ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    TmpfsVolume(const TmpfsVolume &) = delete;
    TmpfsVolume &operator=(const TmpfsVolume &) = delete;

    bool mounted() const { return mounted_; }
    const QString &why() const { return why_; }
    const QString &dir() const { return dir_; }
    // Remounts the volume read-only, as a read-only folder is for root (permission bits are not).
    bool makeReadOnly() {
        return ::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       "size=64k") == 0;
    }

  private:
    QString dir_;
    bool mounted_ = false;
    QString why_;
};

// A writable tmpfs that fill() fills to the last block, so the next write of any file fails with
// ENOSPC.
class FullVolume : public TmpfsVolume {
  public:
    explicit FullVolume(QString dir) : TmpfsVolume(std::move(dir)) {}
    // True when the volume is full afterwards, but for the last `leave` bytes of the filler given back
    // (whole pages of the volume: 4096 leaves room for one small file).
    bool fill(qint64 leave = 0) {
        QFile filler(dir() + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        return leave == 0 || filler.resize(filler.size() - leave);
    }
};

// While alive, no file of this process can grow beyond `bytes` (SIGXFSZ ignored, so the write fails
// with EFBIG instead of ending the process).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return ok_; }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};
