#include "sim/udpfront.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <sys/socket.h>

#include "sim/drivesim.h"
#include "sim/netsocket.h"

namespace sim {

using net::monoNs;

namespace {

// The pieces of a Fault::Split answer come this far apart on the line; the server sends the frame
// once its last piece is in.
constexpr qint64 kSplitGapNs = 5'000'000;
// Larger than any Modbus RTU frame: a longer datagram is no request.
constexpr size_t kMaxDatagram = 512;

struct Peer {
    sockaddr_storage addr{};
    socklen_t len = 0;
    QByteArray key() const { return QByteArray(reinterpret_cast<const char *>(&addr), int(len)); }
};

}  // namespace

struct UdpFront::Impl {
    struct Datagram {
        QByteArray bytes;
        qint64 due;
        Peer to;
    };

    DriveSim &drive;
    quint16 port = 0;
    std::atomic<quint64> senderCount{0};
    std::mutex mutex;
    int dropCount = 0;             // request datagrams lost on the way; guarded by mutex
    std::deque<Datagram> out;      // answers in the order they go; serving thread only
    std::optional<Datagram> late;  // a Fault::Late answer; serving thread only
    std::set<QByteArray> senders;  // serving thread only
    net::ServingThread serving;    // over the socket; the last member, so stopped first

    explicit Impl(DriveSim &d) : drive(d) {}
    void serve();
    void handle(const QByteArray &request, const Peer &from);
    void flush(qint64 now);
};

void UdpFront::Impl::serve() {
    while (!serving.stopping()) {
        const qint64 now = monoNs();
        flush(now);
        std::vector<pollfd> fds = serving.pollSet();
        const int n = serving.poll(fds, out.empty() ? -1 : std::max<qint64>(0, out.front().due - now));
        if (n < 0 && errno != EINTR) break;
        if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
        for (;;) {
            char buf[kMaxDatagram];
            Peer from;
            from.len = sizeof from.addr;
            const ssize_t got = ::recvfrom(serving.fd(), buf, sizeof buf, MSG_TRUNC,
                                           reinterpret_cast<sockaddr *>(&from.addr), &from.len);
            if (got < 0) break;  // EAGAIN: all read; an ICMP error of an earlier answer: nothing to do
            if (size_t(got) > sizeof buf) continue;
            if (senders.insert(from.key()).second) senderCount.fetch_add(1);
            handle(QByteArray(buf, qsizetype(got)), from);
        }
    }
}

void UdpFront::Impl::handle(const QByteArray &request, const Peer &from) {
    {
        std::lock_guard lock(mutex);
        if (dropCount > 0) {
            --dropCount;
            return;
        }
    }
    const FrameAnswer a = drive.answerFrame(request);
    if (a.bytes.isEmpty()) return;
    const qint64 due = monoNs() + a.delayNs + (a.fault == Fault::Split ? 2 * kSplitGapNs : 0);
    if (a.fault == Fault::Late) {
        late = Datagram{a.bytes, due, from};
        return;
    }
    // The late answer goes out at last, to whoever sent its request, just before this one.
    if (late) {
        late->due = due;
        out.push_back(*std::exchange(late, std::nullopt));
    }
    out.push_back({a.bytes, due, from});
    flush(monoNs());
}

void UdpFront::Impl::flush(qint64 now) {
    while (!out.empty() && out.front().due <= now) {
        const Datagram &d = out.front();
        // A datagram the system cannot take now is lost, as on a busy network.
        ::sendto(serving.fd(), d.bytes.constData(), size_t(d.bytes.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&d.to.addr), d.to.len);
        out.pop_front();
    }
}

UdpFront::UdpFront(DriveSim &drive) : d(std::make_unique<Impl>(drive)) {}

UdpFront::~UdpFront() {
    stop();
}

bool UdpFront::listen(const QString &host, quint16 port, QString *error) {
    if (d->serving.running()) return true;
    QString why;
    const int fd = net::bindSocket(host, port, SOCK_DGRAM, &d->port, &why);
    const auto serve = [impl = d.get()] { impl->serve(); };
    const bool ok = fd >= 0 && d->serving.start(fd, serve, &why);
    if (!ok && error) *error = why;
    return ok;
}

void UdpFront::stop() {
    d->serving.stop();
    d->out.clear();
    d->late.reset();
}

quint16 UdpFront::port() const {
    return d->port;
}

void UdpFront::dropRequests(int count) {
    std::lock_guard lock(d->mutex);
    d->dropCount = std::max(0, count);
}

quint64 UdpFront::senders() const {
    return d->senderCount.load();
}

}  // namespace sim
