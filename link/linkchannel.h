#pragma once
// LinkChannel: one Modbus RTU master link: a serial port, its answer time-out and the receive path
// that collects, classifies and hands over each answer. The tool windows' shared port (TfmPublic)
// and the Parameters Manage window's own port are two instances, each with its own LinkState.
//
// Who may use the link. An owner (a tool window, the drive link, a command of the CLI) uses the link
// only through a LinkSession, which activate() hands out. Activation does three things in one call:
//  - it takes the link over: an exchange still in flight, or one whose end was dropped (below), is
//    abandoned: its end reaches nobody and frees nothing, and the link is idle for the new owner. A
//    channel starts busy, so nothing goes out before an owner has opened the link and activated;
//  - it registers the owner's routine, called with each of the session's finished exchanges;
//  - it turns the session's delivery on (its WorkFlag).
// The session is move-only, like std::unique_ptr. Destroying or resetting it turns its delivery off:
// it waits until a call of its routine in flight on another thread has returned, and the routine is
// never called again; an ended session sends nothing. An exchange that ends after its session has
// ended is dropped: nobody hears of it and it frees nothing, so the link stays busy until the next
// activation takes it over (every owner activates before it sends). A later activation for the same
// task ends the earlier session too: one session per owner. A session addresses one station, the
// first byte of every request it sends, or any station for an owner whose user types the address
// with each request.
//
// Who may send. One request is in flight at a time. A session's sender takes the link with
// LinkSession::tryClaim(), which gives a LinkClaim only while the link is idle (atomically: of two
// threads claiming at once, one wins). The claim is move-only, like std::unique_lock: LinkClaim::send()
// uses it up, and the link becomes idle again when that exchange ends, after the session's routine has
// returned; a claim that goes unsent gives the link back when it is destroyed, so no path can leave
// the link busy for good. The session (its routine and station) travels with the claim and the
// request into the port object, which alone knows the request in flight and whom its answer is for.
// One send is deliberately stronger than a claim: LinkSession::sendStep(), for steps paced by their
// owner's tick rather than by answers (the Scope's connect and initialise). On the serial line each
// step goes out whatever the link's state and abandons an exchange still open; on a network, whose
// answers may take longer than a tick and where a second request would only queue behind the first,
// a step goes out only while the link is idle. Nothing else marks the link idle.
//
// Transport. open() chooses it from the settings through the transport table: the serial port, or a
// network transport (link/linktransport.h); everything above the transport is the same for all of
// them. Where the transport's answer time-outs are settings (a network's), an exchange waits for the
// setting the channel was told (setNetworkTimeoutSetting), as a network's round trip has nothing to
// do with a line's character times; else for the time-out the channel was made with.
//
// Threads. The transport (its serial port or socket), the answer time-out and the receive path live on a link
// thread of the channel's own, so neither a send nor a time-out waits for the thread that created the channel
// (its "home" thread: the UI thread in the program, the main thread in the CLI), whatever it is doing.
//  - open()/close() are called on the home thread and block until the link thread has done them.
//  - activate() and a session's reset may be called from any thread.
//  - A session's sends and LinkClaim::send() may be called from any thread (UI, Command Sequence
//    worker, Scope worker), also from several at once, while the channel lives and the session is
//    neither moved nor reset. A send posts the frame
//    to the link thread, which sets TxBuf, RxCntExpect and RxdCnt, arms the time-out and only then
//    writes. Set-up and byte counting run on the same thread, so no answer byte is ever counted
//    against a half set-up request.
//  - Silences. On a transport with line silences (the serial line) no request leaves less than the
//    line's end-of-frame silence (link/linetiming.h) after the last byte received, whatever it was
//    (an answer, the tail of an answer that came too late, noise), nor after the end of the last
//    request on the wire, nor while bytes are arriving: the link thread holds the request, its claim
//    taken, until the line has been silent that long, and drops what came meanwhile. A line that
//    does not fall silent within the request's answer time-out ends the exchange unanswered,
//    nothing sent.
//  - Receiving: bytes that come while no request is in flight are line noise and are dropped. On an
//    RTU framing the answer is found among the bytes received (core/answersearch.h): stray bytes
//    before and after it, and frames of other stations, are dropped; with the serial setting Echo
//    the echo of the request comes first and is stripped (an echo that differs ends the exchange as
//    a wrong answer). An exchange ends when its answer is in, when a corrupted answer of the right
//    length is in, or at the time-out, where the bytes received are classified as they came; a
//    broadcast (station 0) ends as soon as it is written. See classifyAnswer. A time-out that fires
//    well after its deadline (the link thread itself was held up) waits once more, for the
//    time-out again, before the exchange ends unanswered.
//  - A finished exchange is classified on the link thread. The session's routine is then called on
//    the home thread (queued) with a copy of the answer, and the link becomes idle after it returns.
//    An owner whose routine is safe off the home thread may ask to be called on the link thread
//    instead; the home thread's load then never delays the link becoming idle. A routine is called
//    while the link is still busy and its session is held: it must not wait for the user (no modal
//    dialog); it hands results on instead.
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "core/globals.h"
#include "link/exchangetimes.h"
#include "link/linestats.h"
#include "link/linkstate.h"
#include "link/linktransport.h"
#include "link/modbus.h"
#include "link/registers.h"
#include "link/usbserial.h"

class LinkPort;

// Error value of a send. Nothing was written unless it is None.
enum class SendError {
    None,
    BadFrame,  // not an 8-byte request with a correct CRC, or not to the session's station
    NotOpen,   // the port is closed (never opened, closed, or lost), or the session has ended
    Busy       // sendIfIdle, sendStep on a network, or a send with an empty claim: the link is taken
};

// What an owner routine sees of a finished exchange: RxBuf as it was, and the request it answers.
struct LinkAnswer {
    std::array<UBYTE, kRxBufSize> RxBuf{};
    SLONG received = 0;   // bytes stored when the exchange ended
    int RxCntExpect = 0;  // length of the complete answer, in bytes
    // The request as its far end received it: a Modbus TCP request to any station carries the unit id
    // it went to (LinkTransport::addressed).
    std::array<UBYTE, 8> request{};
    // The failed check of a kRxChkWrongAnswer; Framing with RX_CHK_OTHER_ERR: the network link found
    // bytes that no answer of its protocol begins with.
    AnswerFault fault = AnswerFault::None;
    int exceptionCode = -1;  // the code of an exception answer, else -1
    // When the exchange ended on the link thread: its last byte handled, or the time-out. Monotonic;
    // pauses that the protocol counts from an answer are counted from here, not from when the
    // owner routine got round to it.
    std::chrono::steady_clock::time_point ended{};
    std::span<const UBYTE> answer() const { return bytes(received); }
    // Register word k of a read answer (high byte first, after station, function and byte count).
    UWORD word(int k) const { return UWORD(RxBuf[size_t(3 + 2 * k)] << 8 | RxBuf[size_t(4 + 2 * k)]); }
    // A read answer (function 3) whose byte count says `words` registers, all of them received.
    bool holdsRead(int words) const {
        return received >= 5 + 2 * words && RxBuf[1] == reg::FN_READ_HOLDING && RxBuf[2] == UBYTE(2 * words);
    }
    std::span<const UBYTE> bytes(int n) const { return {RxBuf.data(), size_t(qBound(0, n, kRxBufSize))}; }
};

using OwnerRoutine = std::function<void(SLONG RX_CHK_RS, const LinkAnswer &answer)>;

// The station of a session that leaves the address to each request.
inline constexpr std::optional<UBYTE> kStationPerRequest = std::nullopt;

namespace linkdetail {
struct SessionSlot;
}  // namespace linkdetail

class LinkChannel;

// The right to send one request on a LinkChannel for the session it came from (see the top of this
// file). Move-only; empty when the claim failed or has been used. Must not outlive its channel.
class LinkClaim {
  public:
    LinkClaim() = default;
    ~LinkClaim() { release(); }
    LinkClaim(LinkClaim &&other) noexcept
        : channel_(std::exchange(other.channel_, nullptr)),
          number_(other.number_),
          session_(std::move(other.session_)) {}
    LinkClaim &operator=(LinkClaim &&other) noexcept {
        if (this != &other) {
            release();
            channel_ = std::exchange(other.channel_, nullptr);
            number_ = other.number_;
            session_ = std::move(other.session_);
        }
        return *this;
    }
    LinkClaim(const LinkClaim &) = delete;
    LinkClaim &operator=(const LinkClaim &) = delete;

    explicit operator bool() const { return channel_ != nullptr; }

    // Sends the 8-byte request `frame` and uses the claim up, whatever the result. Anything but None:
    // nothing was written and the link is idle again. `answerTimeout`: how long this exchange waits
    // for its answer; zero: the channel's own time-out. Any thread.
    SendError send(std::span<const UBYTE> frame,
                   std::chrono::milliseconds answerTimeout = std::chrono::milliseconds::zero());

  private:
    friend class LinkChannel;
    LinkClaim(LinkChannel *channel, quint64 number, std::shared_ptr<linkdetail::SessionSlot> session)
        : channel_(channel), number_(number), session_(std::move(session)) {}
    void release();

    LinkChannel *channel_ = nullptr;
    quint64 number_ = 0;  // the claim's number in CommIdleFlag
    std::shared_ptr<linkdetail::SessionSlot> session_;
};

// An owner's use of a LinkChannel, from its activation (LinkChannel::activate) until it is reset,
// destroyed or ended by its task's next activation (see the top of this file). Move-only. The session
// may outlive its channel, which it then only ends; its sends need the channel.
class LinkSession {
  public:
    LinkSession() = default;
    ~LinkSession() { reset(); }
    LinkSession(LinkSession &&other) noexcept
        : channel_(std::exchange(other.channel_, nullptr)), slot_(std::move(other.slot_)) {}
    LinkSession &operator=(LinkSession &&other) noexcept {
        if (this != &other) {
            reset();
            channel_ = std::exchange(other.channel_, nullptr);
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    LinkSession(const LinkSession &) = delete;
    LinkSession &operator=(const LinkSession &) = delete;

    // Ends the session: its delivery off, waiting out a call of its routine in flight on another
    // thread. A routine may end its own session. Nothing when it has ended already.
    void reset();
    // False once ended: reset, or by a later activation of its task.
    explicit operator bool() const;

    // The sends: each checks that `frame` is an 8-byte request with a correct CRC to the session's
    // station (else BadFrame) and that the port is open and the session has not ended (else NotOpen).
    // The link for one request while it is idle, else an empty claim.
    [[nodiscard]] LinkClaim tryClaim() const;
    // tryClaim() and LinkClaim::send() in one: Busy (nothing sent) while the link is taken.
    SendError sendIfIdle(std::span<const UBYTE> frame) const;
    // A step paced by the owner's tick (see the top of this file): on a network Busy, and nothing
    // sent, while the link is taken; on the serial line it abandons an exchange still open.
    SendError sendStep(std::span<const UBYTE> frame) const;
    // Whether sendStep() waits for the link to be idle (a network) rather than overriding (the serial
    // line), as last opened: a step then stays open until its answer or its time-out.
    bool stepsAwaitAnswers() const;
    // Whether a request sent now would leave at once: the line has been silent for its end-of-frame
    // silence (always, on a transport without line silences). A send never depends on it, since the
    // link holds every request back until then; an owner paced by ticks skips a tick instead.
    bool lineSilent() const;

  private:
    friend class LinkChannel;
    LinkChannel *channel_ = nullptr;
    std::shared_ptr<linkdetail::SessionSlot> slot_;
};

class LinkChannel : public QObject {
    Q_OBJECT
  public:
    enum class OwnerThread { Home, Link };

    // `state` is the channel's link state (buffers, counters, flags), kept by the caller for the
    // channel's life. `answerTimeout`: how long an exchange waits for its answer.
    LinkChannel(LinkState &state, std::chrono::milliseconds answerTimeout, const QString &threadName,
                QObject *parent = nullptr);
    ~LinkChannel() override;

    // Closes the link if open and opens it as `settings` say: the serial port's five fields (device,
    // baud rate, parity, data bits, stop bits), or the network's host, port, protocol and unit id; a
    // network link is connected before it returns (or fails in words a user can act on). Home thread.
    PortError open(const TStSwPr &settings);
    // Which network time-out setting this channel's answers wait for (default SLNETTIMEOUT). Before open().
    void setNetworkTimeoutSetting(SLONG TStSwPr::*field) { networkTimeoutField_ = field; }
    // The link as the user names it ("/dev/ttyUSB0", "tcp://127.0.0.1:5020"), as last opened; any thread.
    QString describe() const;
    // The description of the transport last opened (the serial port before any open); any thread.
    const TransportKind &transport() const { return *transport_.load(); }

    // Measured time from a request leaving to its answer being complete, over the exchanges that
    // were answered (time-outs and broadcasts are not counted). Any thread; updated by the link thread.
    struct RoundTrip {
        std::chrono::microseconds last{0};
        std::chrono::microseconds mean{0};  // moving mean, each new exchange weighing 1/8
        quint64 count = 0;
    };
    RoundTrip roundTrip() const;
    // What the line did since the link was last opened (core/linestats.h). Any thread.
    LineStats::Counts lineStats() const { return stats_.counts(); }
    // An owner asked a request again because the drive answered that it was busy (exception 05 or
    // 06): counted in lineStats(). Any thread.
    void countBusyRetry() { stats_.countBusyRetry(); }
    // The last answered exchanges since open(), with the bytes each put on the wire: the drive's
    // answer time beside the wire time. Any thread; updated by the link thread.
    const ExchangeTimes &exchangeTimes() const { return exchangeTimes_; }
    // The USB adapter of the serial port as last opened, where it has a latency timer; read after the
    // port asked for low-latency mode. Any thread.
    std::optional<UsbSerialAdapter> usbAdapter() const;
    // Where open() reads the adapter's sysfs entries ("/sys"); for tests, before open(). Home thread.
    void setSysfsRoot(const QString &root) { sysfsRoot_ = root; }
    // Closes the port if open; otherwise does nothing. Home thread.
    void close();
    bool isOpen() const { return open_.load(); }
    // The answer time-out in force: as made on a serial port, the setting on a network.
    std::chrono::milliseconds answerTimeout() const { return std::chrono::milliseconds(timeoutMs_.load()); }

    // The activation of the owner `task` (a number of its own, any value) that sends to `station`
    // (kStationPerRequest: any): takes the link over and starts a session whose finished exchanges go to
    // `routine` (none: to nobody, the link still becoming idle), called on `where`. Ends the earlier
    // session of `task`, if any. See the top of this file.
    [[nodiscard]] LinkSession activate(UBYTE task, std::optional<UBYTE> station, OwnerRoutine routine,
                                       OwnerThread where = OwnerThread::Home);

  signals:
    // Link thread: the open link failed (adapter unplugged, I/O error, network connection closed
    // during an exchange or not to be had again) and has been closed. `message` is a sentence that
    // names the device or address. Not followed by openChanged.
    void portLost(const QString &message);
    // Home thread, after each open() and close(): whether the port is open now.
    void openChanged(bool open);

  private:
    friend class LinkPort;
    friend class LinkClaim;
    friend class LinkSession;
    using Session = std::shared_ptr<linkdetail::SessionSlot>;
    // Why `frame` cannot be sent for `session` now (BadFrame, NotOpen), else None.
    SendError refusal(const Session &session, std::span<const UBYTE> frame) const;
    LinkClaim tryClaim(const Session &session);
    // Sends `frame` whatever the link's state, abandoning an exchange still open.
    SendError sendOverriding(const Session &session, std::span<const UBYTE> frame);
    // Abandons the exchange in flight, or one that ended undispatched, and leaves the link idle.
    void takeOver();
    // Checks `frame` and the port, then hands the request to the link thread. On an error the claim
    // `number` is given back.
    SendError sendClaimed(quint64 number, const Session &session, std::span<const UBYTE> frame,
                          std::chrono::milliseconds answerTimeout = std::chrono::milliseconds::zero());
    // Makes the link idle if claim `number` still holds it; a later claim or a take-over keeps it.
    void release(quint64 number);
    // Whether claim `number` is the link's latest: its exchange has not been abandoned.
    bool current(quint64 number) const;
    // Link thread: an exchange of claim `number` has been classified; calls the routine of `session`,
    // then releases the claim.
    void dispatch(quint64 number, const Session &session, SLONG cls, const LinkAnswer &answer);
    // Link thread: one answered exchange of `bytes` on the wire (request and answer) took `took`.
    void noteRoundTrip(std::chrono::steady_clock::duration took, int bytes);

    LinkState &state_;
    const std::chrono::milliseconds serialTimeout_;
    std::atomic<qint64> timeoutMs_;
    SLONG TStSwPr::*networkTimeoutField_ = &TStSwPr::SLNETTIMEOUT;
    std::atomic<const TransportKind *> transport_;
    mutable std::mutex descriptionMutex_;
    QString description_;  // guarded by descriptionMutex_
    std::atomic<qint64> lastRoundTripUs_{0};
    std::atomic<qint64> meanRoundTripUs_{0};
    std::atomic<quint64> roundTrips_{0};
    LineStats stats_;
    // When the line will have been silent for its end-of-frame silence: steady_clock, in ns since
    // its epoch. Written by the link thread on each byte it receives and each request it writes.
    std::atomic<qint64> quietFromNs_{0};
    ExchangeTimes exchangeTimes_;
    std::optional<UsbSerialAdapter> usbAdapter_;  // guarded by descriptionMutex_
    QString sysfsRoot_ = QStringLiteral("/sys");
    QThread thread_;
    LinkPort *port_ = nullptr;
    std::atomic<bool> open_{false};
    std::mutex sessionsMutex_;
    std::array<std::weak_ptr<linkdetail::SessionSlot>, 256> sessionByTask_;  // guarded by sessionsMutex_
};

// True when `frame` is an 8-byte request whose bytes 6 and 7 are the CRC of bytes 0..5.
bool isCheckedRequest(std::span<const UBYTE> frame);
