#include "link/linkchannel.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "link/answersearch.h"
#include "link/linetiming.h"
#include "link/linktransport.h"
#include "link/modbus.h"
#include "link/threadpriority.h"

namespace linkdetail {

// One session's routine and delivery. `call` is held while the routine runs, so that ending the
// session waits for a call in flight; it is recursive so that a routine may end its own session.
struct SessionSlot {
    std::recursive_mutex call;
    OwnerRoutine routine;              // guarded by call
    std::atomic<bool> WorkFlag{true};  // delivery on; written under call
    std::optional<UBYTE> station;
    LinkChannel::OwnerThread where = LinkChannel::OwnerThread::Home;

    void invoke(SLONG cls, const LinkAnswer &answer) {
        std::lock_guard lock(call);
        if (WorkFlag.load() && routine) routine(cls, answer);
    }
    void end() {
        std::lock_guard lock(call);  // waits for a call in flight on another thread
        WorkFlag = false;
        routine = nullptr;
    }
};

}  // namespace linkdetail

using linkdetail::SessionSlot;

void LinkSession::reset() {
    if (slot_) slot_->end();
    slot_.reset();
    channel_ = nullptr;
}

LinkSession::operator bool() const {
    return slot_ && slot_->WorkFlag.load();
}

LinkClaim LinkSession::tryClaim() const {
    if (!*this) return {};
    return channel_->tryClaim(slot_);
}

SendError LinkSession::sendIfIdle(std::span<const UBYTE> frame) const {
    if (!slot_) return SendError::NotOpen;
    if (const SendError e = channel_->refusal(slot_, frame); e != SendError::None) return e;
    return tryClaim().send(frame);
}

SendError LinkSession::sendStep(std::span<const UBYTE> frame) const {
    if (!slot_) return SendError::NotOpen;
    // A second request over an open one would only queue behind it at the gateway, and its answer
    // would come after the link had given up on it.
    if (stepsAwaitAnswers()) return sendIfIdle(frame);
    return channel_->sendOverriding(slot_, frame);
}

bool LinkSession::stepsAwaitAnswers() const {
    return channel_ && !channel_->transport().lineSilences;
}

bool LinkSession::lineSilent() const {
    if (!channel_) return true;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return now >= channel_->quietFromNs_.load();
}

bool isCheckedRequest(std::span<const UBYTE> frame) {
    if (frame.size() != 8) return false;
    const UWORD crc = CrcCalc(5, frame.data());
    return frame[6] == (crc & 0xFF) && frame[7] == (crc >> 8);
}

namespace {
// How late a time-out may fire and still count: beyond this the thread was held up (see
// tmCommTmOutTimer). A quarter of the time-out, at least 2 ms, well above a timer's usual lateness.
std::chrono::steady_clock::duration lateWakeLimit(std::chrono::milliseconds timeout) {
    return std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(2), timeout / 4);
}
}  // namespace

// Lives on the link thread: the transport, the answer time-out, the line's silences and the receive
// path.
class LinkPort : public QObject {
  public:
    LinkPort(LinkChannel &channel, LinkState &link) : channel_(channel), link_(link) {
        tmCommTmOut_.setSingleShot(true);
        tmCommTmOut_.setTimerType(Qt::PreciseTimer);
        connect(&tmCommTmOut_, &QTimer::timeout, this, &LinkPort::tmCommTmOutTimer);
        tmSilence_.setSingleShot(true);
        tmSilence_.setTimerType(Qt::PreciseTimer);
        connect(&tmSilence_, &QTimer::timeout, this, &LinkPort::sendWhenSilent);
    }

    PortError open(const TransportKind &kind, const TStSwPr &s, std::chrono::milliseconds timeout) {
        close();
        tmCommTmOut_.setInterval(timeout);
        silence_ = frameSilenceOf(s);
        requestWireTime_ = kind.lineSilences
                               ? std::chrono::ceil<std::chrono::microseconds>(8 * characterTimeOf(lineFrameOf(s)))
                               : std::chrono::microseconds::zero();
        echo_ = kind.fields.lineSettings && s.BLECHO;
        searchAnswers_ = kind.framing == Framing::Rtu;
        quietFrom_ = {};
        publishQuiet();
        transport_.reset();
        transport_ = makeTransport(kind, s, timeout, this);
        transport_->readable = [this] { CommRxDatHandle(); };
        transport_->lost = [this](const QString &text) { lose(text); };
        if (PortError e = transport_->open(); !e.ok()) return e;
        channel_.open_ = true;
        return {};
    }

    // The transport object stays until the next open(): close() may be called from inside one of
    // its own signals (a lost port or connection). An exchange in flight still ends, at its time-out,
    // so that the link is never left busy.
    void close() {
        if (transport_) transport_->close();
        channel_.open_ = false;
    }

    // Sends `frame` for `session` under claim `number` once the line is silent; a claim abandoned
    // before its request left is not sent at all.
    void doSend(quint64 number, const std::shared_ptr<SessionSlot> &session, std::array<UBYTE, 8> frame,
                std::chrono::milliseconds timeout) {
        if (!channel_.current(number)) return;
        if (inFlight_) {
            // Overridden: its answer is nobody's now, and what is left of it is let finish.
            tmCommTmOut_.stop();
            inFlight_.reset();
            if (transport_ && transport_->isOpen()) transport_->ended(false);
        }
        const std::chrono::milliseconds waitFor =
            timeout > std::chrono::milliseconds::zero() ? timeout : channel_.answerTimeout();
        waiting_ = Waiting{number, session, frame, waitFor, std::chrono::steady_clock::now() + waitFor};
        sendWhenSilent();
    }

  private:
    // A request whose claim is taken, held until the line has been silent for its silence.
    struct Waiting {
        quint64 claim = 0;
        std::shared_ptr<SessionSlot> session;
        std::array<UBYTE, 8> frame{};
        std::chrono::milliseconds waitFor{0};              // its answer time-out
        std::chrono::steady_clock::time_point giveUpAt{};  // a line that is still not silent then ends it
        bool held = false;                                 // it has waited (counted once)
    };

    void sendWhenSilent() {
        if (!waiting_) return;
        if (!channel_.current(waiting_->claim)) {  // taken over while it waited: nobody's now
            waiting_.reset();
            return;
        }
        using namespace std::chrono_literals;
        while (silence_ > std::chrono::microseconds::zero() && transport_ && transport_->isOpen()) {
            auto now = std::chrono::steady_clock::now();
            // Bytes the system holds that the event loop has not handed over yet are arriving now.
            if (transport_->bytesWaiting()) {
                quietFrom_ = std::max(quietFrom_, now + silence_);
                publishQuiet();
            }
            if (now >= quietFrom_) break;
            if (!waiting_->held) {
                waiting_->held = true;
                channel_.stats_.countSilenceWait();
            }
            if (now >= waiting_->giveUpAt) {
                giveUp();
                return;
            }
            // The timer for the bulk of a long wait; a short sleep for the last of it, which a timer
            // of whole milliseconds would overshoot.
            const auto left = quietFrom_ - now;
            if (left > 2ms) {
                tmSilence_.start(std::chrono::duration_cast<std::chrono::milliseconds>(left - 1ms));
                return;
            }
            std::this_thread::sleep_until(quietFrom_);
        }
        tmSilence_.stop();
        transmit(*std::exchange(waiting_, std::nullopt));
    }

    // The line did not fall silent within the request's answer time-out: the exchange ends
    // unanswered, and nothing goes out into the bytes still arriving.
    void giveUp() {
        const Waiting w = *std::exchange(waiting_, std::nullopt);
        link_.RxdCnt = 0;
        inFlight_ =
            Exchange{w.claim, w.session, w.frame, transport_ ? transport_->addressed(w.frame) : w.frame};
        sent_ = std::chrono::steady_clock::now();
        CommRxDatOpe(RX_STA_OT);
    }

    void transmit(const Waiting &w) {
        const std::array<UBYTE, 8> &frame = w.frame;
        std::copy(frame.begin(), frame.end(), link_.TxBuf.begin());
        link_.RxCntExpect = expectedAnswerLength(frame);
        link_.RxdCnt = 0;
        echoLeft_ = echo_ ? int(frame.size()) : 0;
        const bool open = transport_ && transport_->isOpen();
        if (open) {
            if (const QString why = transport_->prepare(); !why.isEmpty()) lose(why);  // ends at the time-out
        }
        inFlight_ = Exchange{w.claim, w.session, frame, transport_ ? transport_->addressed(frame) : frame};
        sent_ = std::chrono::steady_clock::now();
        if (frame[0] == kBroadcastStation) {
            // Nobody answers a broadcast: the exchange ends once the frame is on its way.
            if (transport_ && transport_->isOpen()) write(frame);
            CommRxDatOpe(RX_STA_READY);
            return;
        }
        waitFor_ = w.waitFor;
        watchedAgain_ = false;
        deadline_ = sent_ + waitFor_;
        tmCommTmOut_.start(waitFor_);
        if (transport_ && transport_->isOpen()) write(frame);
    }

    void write(const std::array<UBYTE, 8> &frame) {
        transport_->send(frame);
        channel_.stats_.countRequest();
        // The request itself is on the line until its last character is out; the silence follows it.
        if (silence_ > std::chrono::microseconds::zero()) {
            quietFrom_ = std::max(quietFrom_, std::chrono::steady_clock::now() + requestWireTime_ + silence_);
            publishQuiet();
        }
    }

    void publishQuiet() {
        channel_.quietFromNs_ =
            std::chrono::duration_cast<std::chrono::nanoseconds>(quietFrom_.time_since_epoch()).count();
    }

    void CommRxDatHandle() {
        AnswerFault decided = AnswerFault::None;
        const QByteArray data = transport_->take(&decided);
        // Whatever came, for this exchange or for none, the line was not silent until now.
        if (silence_ > std::chrono::microseconds::zero()) {
            quietFrom_ = std::max(quietFrom_, std::chrono::steady_clock::now() + silence_);
            publishQuiet();
        }
        if (const quint64 dropped = transport_->takeDropped()) channel_.stats_.countStrayBytes(dropped);
        if (!inFlight_) return;  // line noise between exchanges
        qsizetype from = 0;
        SLONG cnt = link_.RxdCnt.load();
        // The adapter's echo of the request comes first; it is no part of the answer.
        for (; echoLeft_ > 0 && from < data.size(); ++from) {
            const size_t at = inFlight_->request.size() - size_t(echoLeft_--);
            if (UBYTE(data[from]) == inFlight_->request[at]) continue;
            // Not the request that was sent: the line or the adapter garbled it, and its answer
            // cannot be trusted. What the echo brought so far is the exchange's answer.
            cnt = 0;
            for (size_t i = 0; i < at; ++i) link_.RxBuf[i] = inFlight_->request[i];
            for (qsizetype i = from; i < data.size() && cnt + SLONG(at) < SLONG(inFlight_->request.size());
                 ++i)
                link_.RxBuf[at + size_t(cnt++)] = UBYTE(data[i]);
            link_.RxdCnt = SLONG(at) + cnt;
            echoLeft_ = 0;
            tmCommTmOut_.stop();
            CommRxDatOpe(RX_STA_READY, AnswerFault::Echo);
            return;
        }
        for (qsizetype i = from; i < data.size(); ++i) {
            if (cnt >= kRxBufSize) break;  // surplus beyond RxBuf is dropped
            link_.RxBuf[size_t(cnt++)] = UBYTE(data[i]);
        }
        link_.RxdCnt = cnt;
        if (decided != AnswerFault::None) {
            tmCommTmOut_.stop();
            CommRxDatOpe(RX_STA_READY, decided);
            return;
        }
        const std::span<const UBYTE> received(link_.RxBuf.data(), size_t(cnt));
        // Judged per report: without the search, an answer that overruns its length in one report
        // ends at the time-out.
        const bool complete =
            searchAnswers_ ? findAnswer(inFlight_->addressed, received).found != AnswerSearch::Found::Nothing
                           : answerComplete(inFlight_->addressed, received);
        if (complete) {
            tmCommTmOut_.stop();
            CommRxDatOpe(RX_STA_READY);
        }
    }

    // A time-out says the drive kept silent while this thread watched the line. A time-out that fires
    // well after its deadline finds a thread that was itself held up (a paused machine or virtual
    // core, a thread not run): an answer may be in the system's buffer unread, or not yet sent by a
    // peer that was held up as well (a simulator, a USB adapter's driver). The link then watches once
    // more, for the time-out again, from when it woke; a drive that really is silent costs one
    // time-out more, and only after such a hold-up.
    void tmCommTmOutTimer() {
        tmCommTmOut_.stop();
        const auto now = std::chrono::steady_clock::now();
        if (inFlight_ && !watchedAgain_ && now - deadline_ > lateWakeLimit(waitFor_)) {
            watchedAgain_ = true;
            deadline_ = now + waitFor_;
            tmCommTmOut_.start(waitFor_);
            return;
        }
        CommRxDatOpe(RX_STA_OT);
    }

    // `decided`: what the transport (or the echo) found in the bytes themselves (CommRxDatHandle).
    void CommRxDatOpe(SLONG RX_STA, AnswerFault decided = AnswerFault::None) {
        if (!inFlight_) return;
        const Exchange ended = *inFlight_;
        inFlight_.reset();
        if (transport_) transport_->ended(RX_STA == RX_STA_OT);
        const bool broadcast = ended.request[0] == kBroadcastStation;
        if (RX_STA != RX_STA_OT && !broadcast)
            channel_.noteRoundTrip(std::chrono::steady_clock::now() - sent_,
                                   int(ended.request.size()) + link_.RxdCnt.load());
        std::span<const UBYTE> bytes(link_.RxBuf.data(), size_t(link_.RxdCnt.load()));
        if (searchAnswers_ && decided == AnswerFault::None && !broadcast) {
            // The answer among the bytes; what lies around it is dropped, not held against it.
            if (const AnswerSearch found = findAnswer(ended.addressed, bytes);
                found.found != AnswerSearch::Found::Nothing) {
                channel_.stats_.countStrayBytes(bytes.size() - size_t(found.length));
                bytes = bytes.subspan(size_t(found.offset), size_t(found.length));
            }
        }
        AnswerCheck check = classifyAnswer(ended.addressed, bytes, RX_STA == RX_STA_OT);
        if (decided == AnswerFault::Framing)
            check = AnswerCheck{RX_CHK_OTHER_ERR, decided, -1};
        else if (decided != AnswerFault::None)
            check = AnswerCheck{kRxChkWrongAnswer, decided, -1};
        if (!broadcast) channel_.stats_.countResult(check.cls, check.exceptionCode);
        // Taken over while it was on the line, or its session ended before it did: nobody waits for
        // it, and it frees nothing.
        if (!channel_.current(ended.claim) || !ended.session->WorkFlag.load()) return;
        LinkAnswer answer;
        answer.ended = std::chrono::steady_clock::now();
        std::copy(bytes.begin(), bytes.end(), answer.RxBuf.begin());
        answer.received = SLONG(bytes.size());
        answer.RxCntExpect = link_.RxCntExpect.load();
        answer.request = ended.addressed;
        answer.fault = check.fault;
        answer.exceptionCode = check.exceptionCode;
        link_.RxdCnt = 0;
        channel_.dispatch(ended.claim, ended.session, check.cls, answer);
    }

    // The link failed (device gone, connection closed or not to be had again): closed, and said so.
    void lose(const QString &why) {
        const QString text = why;  // `why` may live in the transport, which close() winds down
        close();
        emit channel_.portLost(text);
    }

    // A request on the line: its claim, and the session and request its answer belongs to.
    struct Exchange {
        quint64 claim = 0;
        std::shared_ptr<SessionSlot> session;
        std::array<UBYTE, 8> request{};
        std::array<UBYTE, 8> addressed{};  // the request as its far end receives it (LinkTransport)
    };

    LinkChannel &channel_;
    LinkState &link_;
    std::optional<Waiting> waiting_;    // from the send until the line is silent
    std::optional<Exchange> inFlight_;  // from the write until the exchange ends
    std::chrono::steady_clock::time_point sent_{};
    std::chrono::milliseconds waitFor_{0};              // the exchange's answer time-out
    std::chrono::steady_clock::time_point deadline_{};  // when its time-out is due
    bool watchedAgain_ = false;                         // the time-out was late once and waits again
    // The line's rules, as last opened.
    std::chrono::microseconds silence_{0};          // end-of-frame silence; zero: none to keep
    std::chrono::microseconds requestWireTime_{0};  // an 8-byte request on the line
    bool echo_ = false;                             // the adapter echoes what is sent
    bool searchAnswers_ = false;                    // an RTU framing: the answer is found in the bytes
    int echoLeft_ = 0;                              // bytes of the request's echo still to come
    // When the line will have been silent long enough for the next request (see the top of the
    // header): the last byte received or the end of the last request, plus the silence.
    std::chrono::steady_clock::time_point quietFrom_{};
    std::unique_ptr<LinkTransport> transport_;  // created on this thread by open()
    // Children of this object, so that moveToThread takes them to the link thread.
    QTimer tmCommTmOut_{this};
    QTimer tmSilence_{this};
};

LinkChannel::LinkChannel(LinkState &state, std::chrono::milliseconds answerTimeout, const QString &threadName,
                         QObject *parent)
    : QObject(parent),
      state_(state),
      serialTimeout_(answerTimeout),
      timeoutMs_(answerTimeout.count()),
      transport_(transportTable().front()) {
    thread_.setObjectName(threadName);
    port_ = new LinkPort(*this, state_);
    port_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, port_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(port_, &setUpTimingThread, Qt::QueuedConnection);
}

LinkChannel::~LinkChannel() {
    QMetaObject::invokeMethod(
        port_, [p = port_] { p->close(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

PortError LinkChannel::open(const TStSwPr &settings) {
    Q_ASSERT(QThread::currentThread() != &thread_);
    const TransportKind &kind = transportOf(settings);
    const std::chrono::milliseconds timeout =
        kind.fields.timeouts ? std::chrono::milliseconds(settings.*networkTimeoutField_) : serialTimeout_;
    timeoutMs_ = timeout.count();
    transport_ = &kind;
    {
        std::lock_guard lock(descriptionMutex_);
        description_ = describeLink(settings);
    }
    lastRoundTripUs_ = 0;
    meanRoundTripUs_ = 0;
    roundTrips_ = 0;
    stats_.reset();
    exchangeTimes_.clear();
    PortError error;
    QMetaObject::invokeMethod(
        port_, [&] { error = port_->open(kind, settings, timeout); }, Qt::BlockingQueuedConnection);
    {
        // After the open, which asked for low-latency mode: a driver that takes it may lower the timer.
        std::optional<UsbSerialAdapter> adapter;
        if (error.ok() && kind.fields.device) adapter = usbSerialAdapter(settings.STRCOMPORT, sysfsRoot_);
        std::lock_guard lock(descriptionMutex_);
        usbAdapter_ = std::move(adapter);
    }
    emit openChanged(isOpen());
    return error;
}

void LinkChannel::close() {
    Q_ASSERT(QThread::currentThread() != &thread_);
    QMetaObject::invokeMethod(
        port_, [p = port_] { p->close(); }, Qt::BlockingQueuedConnection);
    emit openChanged(false);
}

QString LinkChannel::describe() const {
    std::lock_guard lock(descriptionMutex_);
    return description_;
}

LinkChannel::RoundTrip LinkChannel::roundTrip() const {
    return {std::chrono::microseconds(lastRoundTripUs_.load()),
            std::chrono::microseconds(meanRoundTripUs_.load()), roundTrips_.load()};
}

std::optional<UsbSerialAdapter> LinkChannel::usbAdapter() const {
    std::lock_guard lock(descriptionMutex_);
    return usbAdapter_;
}

void LinkChannel::noteRoundTrip(std::chrono::steady_clock::duration took, int bytes) {
    const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    exchangeTimes_.note(std::chrono::microseconds(us), bytes);
    const qint64 mean = meanRoundTripUs_.load();
    lastRoundTripUs_ = us;
    meanRoundTripUs_ = roundTrips_.fetch_add(1) == 0 ? us : mean + (us - mean) / 8;
    stats_.noteRoundTrip(std::chrono::microseconds(us));
}

LinkSession LinkChannel::activate(UBYTE task, std::optional<UBYTE> station, OwnerRoutine routine,
                                  OwnerThread where) {
    // First the take-over, then the routine: an exchange of an earlier owner that ends in between
    // must find itself abandoned, not handed to the new routine.
    takeOver();
    auto slot = std::make_shared<SessionSlot>();
    slot->routine = std::move(routine);
    slot->station = station;
    slot->where = where;
    Session earlier;
    {
        std::lock_guard lock(sessionsMutex_);
        earlier = std::exchange(sessionByTask_[task], slot).lock();
    }
    if (earlier) earlier->end();
    LinkSession session;
    session.channel_ = this;
    session.slot_ = std::move(slot);
    return session;
}

// CommIdleFlag's word: bit 0 busy, the bits above it the number of the latest claim. Every change
// is one compare-and-swap, so a claim, its release, a take-over and an overriding send never
// interleave half-way.
namespace {
constexpr quint64 kBusy = CommIdleWord::kBusy;
constexpr quint64 numberOf(quint64 word) {
    return word >> 1;
}
}  // namespace

SendError LinkChannel::refusal(const Session &session, std::span<const UBYTE> frame) const {
    if (!isCheckedRequest(frame) || (session->station && frame[0] != *session->station))
        return SendError::BadFrame;
    if (!isOpen() || !session->WorkFlag.load()) return SendError::NotOpen;
    return SendError::None;
}

LinkClaim LinkChannel::tryClaim(const Session &session) {
    std::atomic<quint64> &word = state_.CommIdleFlag.word_;
    quint64 w = word.load();
    while (!(w & kBusy)) {
        // The next number, busy: (n << 1) + 3 == ((n + 1) << 1) | 1.
        if (word.compare_exchange_weak(w, w + 3)) return LinkClaim(this, numberOf(w + 3), session);
    }
    return {};
}

void LinkChannel::release(quint64 number) {
    quint64 busy = number << 1 | kBusy;
    state_.CommIdleFlag.word_.compare_exchange_strong(busy, number << 1);
}

bool LinkChannel::current(quint64 number) const {
    return numberOf(state_.CommIdleFlag.word_.load()) == number;
}

void LinkChannel::takeOver() {
    // A new number, idle: whatever claim held the link no longer frees or receives anything.
    std::atomic<quint64> &word = state_.CommIdleFlag.word_;
    quint64 w = word.load();
    while (!word.compare_exchange_weak(w, (w | kBusy) + 1)) {
    }
}

SendError LinkChannel::sendOverriding(const Session &session, std::span<const UBYTE> frame) {
    if (const SendError e = refusal(session, frame); e != SendError::None) return e;
    std::atomic<quint64> &word = state_.CommIdleFlag.word_;
    quint64 w = word.load();
    while (!word.compare_exchange_weak(w, (w | kBusy) + 2)) {
    }
    return sendClaimed(numberOf((w | kBusy) + 2), session, frame);
}

SendError LinkChannel::sendClaimed(quint64 number, const Session &session, std::span<const UBYTE> frame,
                                   std::chrono::milliseconds answerTimeout) {
    if (const SendError e = refusal(session, frame); e != SendError::None) {
        release(number);
        return e;
    }
    std::array<UBYTE, 8> f{};
    std::copy(frame.begin(), frame.end(), f.begin());
    QMetaObject::invokeMethod(
        port_,
        [p = port_, number, session, f, answerTimeout] { p->doSend(number, session, f, answerTimeout); },
        Qt::QueuedConnection);
    return SendError::None;
}

SendError LinkClaim::send(std::span<const UBYTE> frame, std::chrono::milliseconds answerTimeout) {
    if (!channel_) return SendError::Busy;
    LinkChannel *channel = std::exchange(channel_, nullptr);
    const std::shared_ptr<SessionSlot> session = std::move(session_);
    return channel->sendClaimed(number_, session, frame, answerTimeout);
}

void LinkClaim::release() {
    if (LinkChannel *channel = std::exchange(channel_, nullptr)) channel->release(number_);
    session_.reset();
}

void LinkChannel::dispatch(quint64 number, const Session &session, SLONG cls, const LinkAnswer &answer) {
    if (session->where == OwnerThread::Link) {
        session->invoke(cls, answer);
        release(number);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, session, number, cls, answer] {
            // Taken over while it waited for this thread: dropped, as on the link thread.
            if (current(number)) session->invoke(cls, answer);
            release(number);
        },
        Qt::QueuedConnection);
}
