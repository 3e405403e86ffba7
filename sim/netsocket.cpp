/*
 * Binds a non-blocking socket to a textual address and runs a serving function over it on a
 * separate thread. bindSocket() only binds; a stream socket still needs its own listen call. The
 * descriptor then goes to ServingThread::start(), which owns it even on failure. The serving
 * function loops over poll() and has to return once stopping() is true, because stop() joins the
 * thread.
 */
#include "sim/netsocket.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace sim::net {

qint64 monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

QString systemError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

int bindSocket(const QString &host, quint16 port, int type, quint16 *bound, QString *error) {
    sockaddr_storage addr{};
    socklen_t len = 0;
    const QByteArray h = host.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&addr);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&addr);
    // The text is tried as IPv4 first, then as IPv6; host names are not resolved.
    if (inet_pton(AF_INET, h.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        len = sizeof *v4;
    } else if (inet_pton(AF_INET6, h.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        len = sizeof *v6;
    } else {
        *error = QStringLiteral("'%1' is not an IP address").arg(host);
        return -1;
    }
    const int fd = ::socket(addr.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return -1;
    }
    // A listening port that was just in use is taken again at once. Not for datagrams, where it
    // would let two programs share the port.
    const int one = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(host)
                     .arg(port)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return -1;
    }
    // For port 0 the system picks the port at bind time, so the real number has to be asked for.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        *error = systemError("getsockname");
        ::close(fd);
        return -1;
    }
    *bound = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    return fd;
}

ServingThread::~ServingThread() {
    stop();
}

bool ServingThread::start(int fd, std::function<void()> serve, QString *error) {
    // Assigning to a std::thread that is still joinable would terminate the program.
    stop();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        *error = systemError("eventfd");
        ::close(fd);
        return false;
    }
    fd_ = fd;
    stopping_ = false;
    thread_ = std::thread(std::move(serve));
    return true;
}

void ServingThread::stop() {
    if (!thread_.joinable()) return;
    // Set before the wake, so that the woken thread already sees it.
    stopping_ = true;
    wake();
    // The descriptors are closed only after the join, since the serving thread polls them until it
    // ends.
    thread_.join();
    ::close(fd_);
    ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
}

void ServingThread::wake() {
    if (wakeFd_ >= 0) eventfd_write(wakeFd_, 1);
}

std::vector<pollfd> ServingThread::pollSet() const {
    return {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
}

int ServingThread::poll(std::vector<pollfd> &fds, qint64 waitNs) {
    const timespec ts{waitNs / 1'000'000'000, long(waitNs % 1'000'000'000)};
    const int n = ppoll(fds.data(), nfds_t(fds.size()), waitNs < 0 ? nullptr : &ts, nullptr);
    // Relies on the wake event being at [1]. Left unread, it would make each later poll return at
    // once.
    if (n > 0 && (fds[1].revents & POLLIN)) {
        eventfd_t value;
        eventfd_read(wakeFd_, &value);
    }
    return n;
}

}  // namespace sim::net
