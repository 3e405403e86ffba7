#include "sim/drivesim.h"

#include "link/modbus.h"
#include "link/threadpriority.h"
#include "sim/drivesim_impl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace sim {

qint64 monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

static quint16 frameCrc(const QByteArray &frame, int length) {
    return CrcCalc(UBYTE(length - 1), reinterpret_cast<const UBYTE *>(frame.constData()));
}

bool crcOk(const QByteArray &frame) {
    const int n = int(frame.size());
    if (n < 4) return false;
    const quint16 crc = frameCrc(frame, n - 2);
    return quint8(frame[n - 2]) == (crc & 0xFF) && quint8(frame[n - 1]) == (crc >> 8);
}

void appendFrameCrc(QByteArray &frame) {
    const quint16 crc = frameCrc(frame, int(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

namespace {

void closeFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

qint64 byteTimeNs(const LineOptions &line) {
    const int bits = 1 + line.dataBits + (line.parity == 'N' || line.parity == 'n' ? 0 : 1) + line.stopBits;
    return qint64(bits) * 1'000'000'000 / std::max(1, line.baud);
}

qint64 DriveSim::Impl::byteNs() const {
    std::lock_guard lock(mutex);
    return byteTimeNs(line);
}

LineOptions DriveSim::Impl::lineNow() const {
    std::lock_guard lock(mutex);
    return line;
}

qint64 DriveSim::Impl::silenceNs() const {
    return std::max(kMinSilenceNs, byteNs() * 7 / 2);
}

void DriveSim::Impl::serve() {
    bool blocked = false;  // the last write hit a full pty buffer
    while (!stopping.load()) {
        qint64 now = monoNs();
        blocked = !flush(now);
        qint64 frameDue = -1;  // when the bytes received so far end a frame, if nothing more comes
        if (strict.load()) {
            framer.setLine(lineNow());
            takeFrames(now);
            frameDue = framer.frameDueNs();
        } else {
            const qint64 silence = silenceNs();
            if (!rx.isEmpty() && now - lastRxNs >= silence) onSilence();
            if (!rx.isEmpty()) frameDue = lastRxNs + silence;
        }

        qint64 wait = -1;
        if (!out.empty() && !blocked) wait = std::max<qint64>(0, out.front().due - now);
        if (frameDue >= 0) {
            const qint64 untilSilence = std::max<qint64>(0, frameDue - now);
            wait = wait < 0 ? untilSilence : std::min(wait, untilSilence);
        }
        pollfd fds[3] = {{masterFd, short(POLLIN | (blocked ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0},
                         {openWatchFd, POLLIN, 0}};
        timespec ts{wait / 1'000'000'000, long(wait % 1'000'000'000)};
        const int n = ppoll(fds, 3, wait < 0 ? nullptr : &ts, nullptr);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (fds[1].revents & POLLIN) {
            eventfd_t value;
            eventfd_read(wakeFd, &value);
        }
        // Opens are handled before any data: a client's open is queued before its first request.
        noticeOpens();
        if (fds[0].revents & POLLIN) receive(monoNs());
    }
}

// Each client starts on a clean line, as on a real port: answers nobody read (the client closed
// before they came), answers still queued and half-received requests go when a client opens, and
// while no client has the slave open nothing is written. Counting starts with the first open seen.
void DriveSim::Impl::noticeOpens() {
    alignas(inotify_event) char buf[4096];
    bool changed = false;
    ssize_t n;
    while ((n = ::read(openWatchFd, buf, sizeof buf)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
            if (ev->mask & IN_OPEN) {
                ++clients;
                opens.fetch_add(1);
                tracking = changed = true;
            }
            if (ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                clients = std::max(0, clients - 1);
                changed = true;
            }
            at += ssize_t(sizeof(inotify_event)) + ev->len;
        }
    }
    if (!changed) return;
    tcflush(slaveFd, TCIFLUSH);
    out.clear();
    lastDue = 0;
    rx.clear();
    framer.reset();
}

void DriveSim::Impl::receive(qint64 now) {
    char buf[512];
    const ssize_t n = ::read(masterFd, buf, sizeof buf);
    if (n <= 0) return;
    // Straight back, ahead of any answer still queued; bytes a full pty buffer refuses are lost,
    // as they are on an adapter whose master does not read.
    if (echo.load() && listened()) {
        const ssize_t echoed = ::write(masterFd, buf, size_t(n));
        Q_UNUSED(echoed)
    }
    if (strict.load()) {
        framer.receive(QByteArray(buf, n), now);
        takeFrames(now);
        return;
    }
    if (rx.isEmpty()) firstRxNs = now;
    lastRxNs = now;
    rx.append(buf, n);
    extractFrames(now);
}

// Functions 3 and 6 are complete at 8 bytes; any other request is known only by the silence after it.
void DriveSim::Impl::extractFrames(qint64 now) {
    while (rx.size() >= 8 && (rx[1] == 3 || rx[1] == 6)) {
        const QByteArray frame = rx.left(8);
        rx.remove(0, 8);
        const qint64 onLine = firstRxNs + 8 * byteNs();
        handleFrame(frame, std::max(now, onLine));
        firstRxNs = now;
    }
    if (rx.size() > kMaxFrame) {
        stray.fetch_add(quint64(rx.size()));
        rx.clear();
        discarded.fetch_add(1);
    }
}

void DriveSim::Impl::onSilence() {
    const QByteArray frame = rx;
    rx.clear();
    const bool other = frame.size() >= 4 && frame[1] != 3 && frame[1] != 6;
    if (other && crcOk(frame)) {
        handleFrame(frame, lastRxNs);
        return;
    }
    if (other) {
        ignored.fetch_add(1);
        badCrc.fetch_add(1);
    } else {
        discarded.fetch_add(1);
        stray.fetch_add(quint64(frame.size()));
    }
}

// Frames the silence ended: a violation or a fragment gets no answer; any other frame is a request,
// over on the line at the pace of its bytes, however fast the pty handed them over.
void DriveSim::Impl::takeFrames(qint64 now) {
    for (const RtuFrame &f : framer.take(now)) {
        if (f.violation) {
            violationCount.fetch_add(1);
        } else if (f.overrun || f.bytes.size() < 4) {
            discarded.fetch_add(1);
            stray.fetch_add(quint64(f.bytes.size()));
        } else {
            handleFrame(f.bytes, std::max(f.lastNs, f.firstNs + f.bytes.size() * byteNs()));
        }
    }
}

void DriveSim::Impl::dropAnswers(qint64 now) {
    if (out.empty()) return;
    out.clear();
    framer.answerEnded(now);
}

void DriveSim::Impl::handleFrame(const QByteArray &frame, qint64 arrivalEnd) {
    const std::optional<Reply> reply = respond(frame, arrivalEnd);
    if (!reply) return;
    if (reply->fault == Fault::Late) {
        late = reply->answer;  // goes out in front of the next answer
        return;
    }
    QByteArray answer = std::exchange(late, {}) + reply->answer;
    if (glitch.load() && ++answersQueued % 3 == 0) answer.prepend('\0');
    // A drive framing by the silence knows the request has ended only when the silence has.
    const bool strictNow = strict.load();
    const qint64 turnaround =
        strictNow ? std::max(reply->turnaroundNs, framer.silenceNs()) : reply->turnaroundNs;
    // Started before it is queued: queueing writes what is already due, and an answer due at once
    // (the serving thread woken late) ends there, which must not be undone by a start after it.
    if (strictNow) framer.answerStarted();
    queueAnswer(answer, arrivalEnd, reply->fault == Fault::Split, reply->paced || strictNow, reply->byteNs,
                turnaround);
}

void DriveSim::Impl::queueAnswer(const QByteArray &answer, qint64 arrivalEnd, bool split, bool paced,
                                 qint64 byteNs, qint64 turnaround) {
    // A split answer pauses 1.5 characters (under the 3.5 of an inter-frame silence) at two places.
    const qint64 gap = std::max<qint64>(byteNs * 3 / 2, 100'000);
    const int cut1 = 2;
    const int cut2 = int(answer.size()) / 2 + 1;
    const qint64 now = monoNs();
    qint64 due = std::max(lastDue, paced ? arrivalEnd + turnaround : now);
    for (int i = 0; i < answer.size(); ++i) {
        const bool gapHere = split && (i == cut1 || i == cut2);
        if (gapHere) due += gap;
        if (paced) due += byteNs;
        if (out.empty() || out.back().due != due || i == 0 || gapHere)
            out.push_back({QByteArray(1, answer[i]), due, gapHere || i == 0});
        else
            out.back().bytes.append(answer[i]);
    }
    if (!answer.isEmpty()) out.back().last = true;
    lastDue = due;
    flush(now);
}

// Writes every chunk that is due, and with it the bytes of the same piece due within kWriteAheadNs:
// one wake-up per millisecond of answer instead of one per character (87 µs at 115200 baud), so that
// a loaded machine's wake-up latency does not add up over the 23 characters of a scope answer. A
// piece still never starts before its due time, an answer's last byte never goes before its own (so no
// answer is complete sooner than the line allows), and a split answer's pauses stay. False when the
// pty would block.
bool DriveSim::Impl::flush(qint64 now) {
    constexpr qint64 kWriteAheadNs = 1'000'000;
    if (!listened()) {
        dropAnswers(now);  // nobody listens: the bytes would only linger for the next client
        return true;
    }
    while (!out.empty() && out.front().due <= now) {
        QByteArray bytes;
        auto it = out.begin();
        bytes.append((it++)->bytes);
        while (it != out.end() && !it->gapBefore && it->due <= (it->last ? now : now + kWriteAheadNs))
            bytes.append((it++)->bytes);
        const ssize_t n = ::write(masterFd, bytes.constData(), size_t(bytes.size()));
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            dropAnswers(now);  // the pty is gone; nothing will ever read these bytes
            return true;
        }
        // Drop what was written; keep an unwritten tail in the first remaining chunk.
        qint64 left = n;
        while (left > 0) {
            Chunk &c = out.front();
            if (left >= c.bytes.size()) {
                left -= c.bytes.size();
                const bool answerDone = c.last;
                out.pop_front();
                if (answerDone && out.empty()) framer.answerEnded(now);
            } else {
                c.bytes.remove(0, left);
                left = 0;
            }
        }
        if (n < bytes.size()) return false;
    }
    return true;
}

DriveSim::DriveSim(const ParamSet &params) : d(std::make_unique<Impl>()) {
    d->regs = std::make_unique<DriveRegisters>(params);
}

DriveSim::DriveSim(const QString &paramsFile) : d(std::make_unique<Impl>()) {
    QString error;
    auto params = paramsFile.isEmpty() ? ParamSet::builtIn(&error) : ParamSet::fromFile(paramsFile, &error);
    if (params)
        d->regs = std::make_unique<DriveRegisters>(std::move(*params));
    else
        d->loadError = error;
}

DriveSim::~DriveSim() {
    stop();
}

bool DriveSim::start(QString *error) {
    auto failed = [&](const QString &what) {
        if (error) *error = what;
        closeFd(d->masterFd);
        closeFd(d->slaveFd);
        closeFd(d->wakeFd);
        closeFd(d->openWatchFd);
        return false;
    };
    if (d->thread.joinable()) return true;
    if (!d->regs) return failed(d->loadError);
    if (openpty(&d->masterFd, &d->slaveFd, nullptr, nullptr, nullptr) != 0)
        return failed(QStringLiteral("openpty failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
    // Raw at once, so that no echo or line editing ever touches a frame.
    termios tio{};
    if (tcgetattr(d->slaveFd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(d->slaveFd, TCSANOW, &tio);
    }
    fcntl(d->masterFd, F_SETFL, fcntl(d->masterFd, F_GETFL) | O_NONBLOCK);
    fcntl(d->masterFd, F_SETFD, FD_CLOEXEC);
    fcntl(d->slaveFd, F_SETFD, FD_CLOEXEC);
    char name[128] = {};
    if (ttyname_r(d->slaveFd, name, sizeof name) != 0)
        return failed(QStringLiteral("cannot name the pty slave: ") +
                      QString::fromLocal8Bit(std::strerror(errno)));
    d->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0)
        return failed(QStringLiteral("eventfd failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
    d->openWatchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->openWatchFd < 0 || inotify_add_watch(d->openWatchFd, name, IN_OPEN | IN_CLOSE) < 0)
        return failed(QStringLiteral("cannot watch the pty slave: ") +
                      QString::fromLocal8Bit(std::strerror(errno)));
    {
        std::lock_guard lock(d->mutex);
        d->path = QString::fromLocal8Bit(name);
    }
    d->stopping = false;
    d->rx.clear();
    d->out.clear();
    d->lastDue = 0;
    d->clients = 0;
    d->tracking = false;
    d->framer.reset();
    d->thread = std::thread([impl = d.get()] {
        if (impl->raised.load()) setUpTimingThread();
        impl->serve();
    });
    return true;
}

void DriveSim::setRaisedPriority(bool on) {
    d->raised = on;
}

void DriveSim::stop() {
    if (!d->thread.joinable()) return;
    d->stopping = true;
    eventfd_write(d->wakeFd, 1);
    d->thread.join();
    closeFd(d->masterFd);
    closeFd(d->slaveFd);
    closeFd(d->wakeFd);
    closeFd(d->openWatchFd);
}

bool DriveSim::isRunning() const {
    return d->thread.joinable();
}

QString DriveSim::slavePath() const {
    std::lock_guard lock(d->mutex);
    return d->path;
}

void DriveSim::setLine(LineOptions line) {
    std::lock_guard lock(d->mutex);
    d->line = line;
}

void DriveSim::setPacing(bool on, LineOptions line, int turnaroundUs) {
    std::lock_guard lock(d->mutex);
    d->pacing = on;
    d->line = line;
    d->turnaroundNs = qint64(std::max(0, turnaroundUs)) * 1000;
}

void DriveSim::setTurnaroundJitter(int jitterUs) {
    std::lock_guard lock(d->mutex);
    d->jitterNs = qint64(std::max(0, jitterUs)) * 1000;
}

void DriveSim::setFraming(Framing framing) {
    d->strict = framing == Framing::Strict;
}

void DriveSim::setGlitch(bool on) {
    d->glitch = on;
}

void DriveSim::setEcho(bool on) {
    d->echo = on;
}

quint64 DriveSim::requestsServed() const {
    return d->served.load();
}
quint64 DriveSim::framesIgnored() const {
    return d->ignored.load();
}
quint64 DriveSim::fragmentsDiscarded() const {
    return d->discarded.load();
}
quint64 DriveSim::badCrcFrames() const {
    return d->badCrc.load();
}
quint64 DriveSim::strayBytes() const {
    return d->stray.load();
}
quint64 DriveSim::violations() const {
    return d->violationCount.load();
}
quint64 DriveSim::clientOpens() const {
    return d->opens.load();
}

}  // namespace sim
