#pragma once
// A scripted serial peer on a pseudo-terminal: the program under test opens the slave side with
// QSerialPort like any device; the test reads requests and writes answer bytes on the master side.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPeer {
  public:
    PtyPeer() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        path_ = QString::fromLocal8Bit(name);
    }
    ~PtyPeer() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool ok() const { return !path_.isEmpty(); }
    const QString &path() const { return path_; }

    // Reads until `n` bytes arrived or `timeoutMs` passed.
    QByteArray read(int n, int timeoutMs = 2000) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n && t.elapsed() < timeoutMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            const ssize_t got = ::read(master_, buf, size_t(std::min<qsizetype>(n - out.size(), sizeof buf)));
            if (got > 0) out.append(buf, got);
        }
        return out;
    }
    // As read(), and when the first of the bytes came (the monotonic clock, as the link keeps it).
    QByteArray readStamped(int n, std::chrono::steady_clock::time_point *firstAt, int timeoutMs = 2000) {
        QByteArray out = read(1, timeoutMs);
        *firstAt = std::chrono::steady_clock::now();
        if (!out.isEmpty() && n > 1) out += read(n - 1, timeoutMs);
        return out;
    }
    void write(const QByteArray &bytes) { (void)!::write(master_, bytes.constData(), size_t(bytes.size())); }

  private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};
