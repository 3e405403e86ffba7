#include "sim/tcpfront.h"

#include "link/modbus.h"
#include "sim/drivesim.h"
#include "sim/netsocket.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using net::monoNs;
using net::systemError;

namespace {

constexpr int kMbapHeader = 7;  // transaction id, protocol id, length, unit id
constexpr qint64 kSplitGapNs = 5'000'000;

bool rtuCrcOk(const QByteArray &frame) {
    return frame.size() >= 4 &&
           crcMatches(std::span<const UBYTE>(reinterpret_cast<const UBYTE *>(frame.constData()),
                                             size_t(frame.size())));
}

QByteArray withCrc(QByteArray frame) {
    frame.append(2, '\0');
    putCrc(std::span<UBYTE>(reinterpret_cast<UBYTE *>(frame.data()), size_t(frame.size())));
    return frame;
}

}  // namespace

struct TcpFront::Impl {
    struct Chunk {
        QByteArray bytes;
        qint64 due;
    };
    struct Client {
        int fd = -1;
        QByteArray rx;
        std::deque<Chunk> out;
        QByteArray late;  // a Fault::Late answer, sent in front of the next one
    };

    DriveSim &drive;
    NetProtocol protocol;
    quint16 port = 0;
    std::atomic<bool> dropAll{false};
    std::atomic<quint64> accepted{0};
    std::mutex mutex;
    int dropCount = 0;       // requests whose connection is closed instead of answered; guarded by mutex
    std::vector<Client> clients;  // serving thread only
    net::ServingThread serving;   // over the listening socket; the last member, so stopped first

    Impl(DriveSim &d, NetProtocol p) : drive(d), protocol(p) {}
    void serve();
    void receive(Client &c);
    // Takes complete requests off c.rx and queues their answers; false when the connection goes.
    bool extract(Client &c);
    bool handle(Client &c, const QByteArray &rtu, quint16 transaction);
    void flush(Client &c, qint64 now);
};

void TcpFront::Impl::serve() {
    while (!serving.stopping()) {
        if (dropAll.load()) {
            for (Client &c : clients) ::close(c.fd);
            clients.clear();
            dropAll = false;
        }
        const qint64 now = monoNs();
        qint64 wait = -1;
        for (Client &c : clients) {
            flush(c, now);
            if (!c.out.empty()) {
                const qint64 left = std::max<qint64>(0, c.out.front().due - now);
                wait = wait < 0 ? left : std::min(wait, left);
            }
        }
        std::vector<pollfd> fds = serving.pollSet();
        for (const Client &c : clients) fds.push_back({c.fd, POLLIN, 0});
        const int n = serving.poll(fds, wait);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (fds[0].revents & POLLIN) {
            // Every connection that is waiting, so that a burst of them is not served one per round.
            for (;;) {
                const int fd = ::accept4(serving.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                // Each write goes out as a segment of its own, so that a split answer arrives split.
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back({fd, {}, {}, {}});
                accepted.fetch_add(1);
            }
        }
        // Clients accepted in this round come after the polled ones and have no entry in fds yet.
        const size_t polled = fds.size() - 2;
        std::vector<Client> kept;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client &c = clients[i];
            bool alive = true;
            if (i < polled && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[1024];
                const ssize_t got = ::read(c.fd, buf, sizeof buf);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    alive = false;
                } else if (got > 0) {
                    c.rx.append(buf, got);
                    alive = extract(c);
                }
            }
            if (alive)
                kept.push_back(std::move(c));
            else
                ::close(c.fd);
        }
        clients = std::move(kept);
    }
    for (Client &c : clients) ::close(c.fd);
    clients.clear();
}

bool TcpFront::Impl::extract(Client &c) {
    for (;;) {
        if (protocol == NetProtocol::ModbusTcp) {
            if (c.rx.size() < kMbapHeader) return true;
            const auto byte = [&](int i) { return quint8(c.rx[i]); };
            const int length = byte(4) << 8 | byte(5);  // unit id and PDU
            if (byte(2) != 0 || byte(3) != 0 || length < 2 || length > 254) return false;
            if (c.rx.size() < 6 + length) return true;
            const quint16 transaction = quint16(byte(0) << 8 | byte(1));
            const QByteArray rtu = withCrc(c.rx.mid(6, length));
            c.rx.remove(0, 6 + length);
            if (!handle(c, rtu, transaction)) return false;
        } else {
            // Functions 3 and 6 are complete at 8 bytes; another request is taken as it came.
            if (c.rx.size() < 4) return true;
            const bool fixed = c.rx[1] == 3 || c.rx[1] == 6;
            if (fixed && c.rx.size() < 8) return true;
            const QByteArray rtu = fixed ? c.rx.left(8) : c.rx;
            c.rx.remove(0, rtu.size());
            if (!handle(c, rtu, 0)) return false;
        }
    }
}

bool TcpFront::Impl::handle(Client &c, const QByteArray &rtu, quint16 transaction) {
    {
        std::lock_guard lock(mutex);
        if (dropCount > 0) {
            --dropCount;
            return false;
        }
    }
    const FrameAnswer a = drive.answerFrame(rtu);
    if (a.bytes.isEmpty()) return true;
    QByteArray wire;
    if (protocol == NetProtocol::ModbusTcp) {
        // A gateway passes on only what came intact from the line, without its CRC.
        if (!rtuCrcOk(a.bytes)) return true;
        const QByteArray body = a.bytes.first(a.fault == Fault::ExtraBytes ? a.bytes.size() - 3 : a.bytes.size())
                                    .chopped(2);
        const quint16 tid = a.fault == Fault::WrongTransaction ? quint16(transaction + 1) : transaction;
        wire.append(char(tid >> 8)).append(char(tid & 0xFF)).append(2, '\0');
        wire.append(char(body.size() >> 8)).append(char(body.size() & 0xFF)).append(body);
    } else {
        wire = a.bytes;
    }
    if (a.fault == Fault::Late) {
        c.late = wire;
        return true;
    }
    wire.prepend(std::exchange(c.late, {}));
    qint64 due = monoNs() + a.delayNs;
    if (a.fault == Fault::Split) {
        const qsizetype cut1 = 2;
        const qsizetype cut2 = wire.size() / 2 + 1;
        c.out.push_back({wire.first(cut1), due});
        c.out.push_back({wire.mid(cut1, cut2 - cut1), due += kSplitGapNs});
        c.out.push_back({wire.mid(cut2), due + kSplitGapNs});
    } else {
        c.out.push_back({wire, due});
    }
    flush(c, monoNs());
    return true;
}

void TcpFront::Impl::flush(Client &c, qint64 now) {
    while (!c.out.empty() && c.out.front().due <= now) {
        Chunk &chunk = c.out.front();
        const ssize_t n = ::send(c.fd, chunk.bytes.constData(), size_t(chunk.bytes.size()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) c.out.clear();  // the peer is gone
            return;
        }
        chunk.bytes.remove(0, n);
        if (!chunk.bytes.isEmpty()) return;
        c.out.pop_front();
    }
}

TcpFront::TcpFront(DriveSim &drive, NetProtocol protocol) : d(std::make_unique<Impl>(drive, protocol)) {}

TcpFront::~TcpFront() {
    stop();
}

bool TcpFront::listen(const QString &host, quint16 port, QString *error) {
    if (d->serving.running()) return true;
    QString why;
    const int fd = net::bindSocket(host, port, SOCK_STREAM, &d->port, &why);
    bool ok = fd >= 0;
    // The system's largest backlog: a connection the backlog has no room for is tried again by its
    // client only a second later.
    if (ok && ::listen(fd, SOMAXCONN) != 0) {
        why = systemError("listen");
        ::close(fd);
        ok = false;
    }
    const auto serve = [impl = d.get()] { impl->serve(); };
    ok = ok && d->serving.start(fd, serve, &why);
    if (!ok && error) *error = why;
    return ok;
}

void TcpFront::stop() {
    d->serving.stop();
}

quint16 TcpFront::port() const {
    return d->port;
}

void TcpFront::dropClients() {
    if (!d->serving.running()) return;
    d->dropAll = true;
    d->serving.wake();
    while (d->dropAll.load()) std::this_thread::yield();  // the serving thread closes them at once
}

void TcpFront::dropRequests(int count) {
    std::lock_guard lock(d->mutex);
    d->dropCount = std::max(0, count);
}

quint64 TcpFront::accepted() const {
    return d->accepted.load();
}

}  // namespace sim
