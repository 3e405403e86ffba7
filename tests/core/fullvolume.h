#pragma once
// Two ways to make writing a file fail as it does on a full disk, for tests of the safe writer:
// a tiny tmpfs filled to the last block, or remounted read-only (needs root and a kernel that lets us
// mount), and a file-size limit on this process (always available: writes past the limit fail with
// EFBIG).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>

// A tmpfs of 64 KiB on `dir`, unmounted on destruction. fill() writes a filler file until the volume
// refuses more, so the next write of any file fails with ENOSPC.
class FullVolume {
  public:
    explicit FullVolume(QString dir) : dir_(std::move(dir)) {
        QDir().mkpath(dir_);
        const QByteArray d = QFile::encodeName(dir_);
        mounted_ = ::mount("tmpfs", d.constData(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) why_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~FullVolume() {
        if (mounted_) ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    FullVolume(const FullVolume &) = delete;
    FullVolume &operator=(const FullVolume &) = delete;

    bool mounted() const { return mounted_; }
    const QString &why() const { return why_; }
    // Remounts the volume read-only, as a read-only folder is for root (permission bits are not).
    bool makeReadOnly() {
        return ::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       "size=64k") == 0;
    }
    // True when the volume is full afterwards.
    bool fill() {
        QFile filler(dir_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        return true;
    }

  private:
    QString dir_;
    bool mounted_ = false;
    QString why_;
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
