#include "link/linkchannel.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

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

// Lives on the link thread: the transport, the answer time-out and the receive path.
class LinkPort : public QObject {
  public:
    LinkPort(LinkChannel &channel, LinkState &link) : channel_(channel), link_(link) {
        tmCommTmOut_.setSingleShot(true);
        tmCommTmOut_.setTimerType(Qt::PreciseTimer);
        connect(&tmCommTmOut_, &QTimer::timeout, this, &LinkPort::tmCommTmOutTimer);
    }

    PortError open(const TransportKind &kind, const TStSwPr &s, std::chrono::milliseconds timeout) {
        close();
        tmCommTmOut_.setInterval(timeout);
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

    // Sends `frame` for `session` under claim `number`; a claim abandoned before its request left is
    // not sent at all.
    void doSend(quint64 number, const std::shared_ptr<SessionSlot> &session, std::array<UBYTE, 8> frame,
                std::chrono::milliseconds timeout) {
        if (!channel_.current(number)) return;
        std::copy(frame.begin(), frame.end(), link_.TxBuf.begin());
        link_.RxCntExpect = expectedAnswerLength(frame);
        link_.RxdCnt = 0;
        if (transport_ && transport_->isOpen()) {
            if (inFlight_) transport_->ended(false);  // overridden: its answer is nobody's now
            if (const QString why = transport_->prepare(); !why.isEmpty()) lose(why);  // ends at the time-out
        }
        inFlight_ = Exchange{number, session, frame, transport_ ? transport_->addressed(frame) : frame};
        sent_ = std::chrono::steady_clock::now();
        if (frame[0] == kBroadcastStation) {
            // Nobody answers a broadcast: the exchange ends once the frame is on its way.
            if (transport_ && transport_->isOpen()) transport_->send(frame);
            CommRxDatOpe(RX_STA_READY);
            return;
        }
        waitFor_ = timeout > std::chrono::milliseconds::zero() ? timeout : channel_.answerTimeout();
        watchedAgain_ = false;
        deadline_ = sent_ + waitFor_;
        tmCommTmOut_.start(waitFor_);
        if (transport_ && transport_->isOpen()) transport_->send(frame);
    }

  private:
    void CommRxDatHandle() {
        AnswerFault decided = AnswerFault::None;
        const QByteArray data = transport_->take(&decided);
        if (!inFlight_) return;  // line noise between exchanges
        SLONG cnt = link_.RxdCnt.load();
        for (char c : data) {
            if (cnt >= kRxBufSize) break;  // surplus beyond RxBuf is dropped
            link_.RxBuf[size_t(cnt++)] = UBYTE(c);
        }
        link_.RxdCnt = cnt;
        if (decided != AnswerFault::None) {
            tmCommTmOut_.stop();
            CommRxDatOpe(RX_STA_READY, decided);
            return;
        }
        // Judged per report: an answer that overruns its length in one report ends at the time-out.
        if (answerComplete(inFlight_->addressed, std::span<const UBYTE>(link_.RxBuf.data(), size_t(cnt)))) {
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

    // `decided`: what the transport found in the bytes themselves (CommRxDatHandle).
    void CommRxDatOpe(SLONG RX_STA, AnswerFault decided = AnswerFault::None) {
        if (!inFlight_) return;
        const Exchange ended = *inFlight_;
        inFlight_.reset();
        if (transport_) transport_->ended(RX_STA == RX_STA_OT);
        if (RX_STA != RX_STA_OT && ended.request[0] != kBroadcastStation)
            channel_.noteRoundTrip(std::chrono::steady_clock::now() - sent_);
        // Taken over while it was on the line, or its session ended before it did: nobody waits for
        // it, and it frees nothing.
        if (!channel_.current(ended.claim) || !ended.session->WorkFlag.load()) return;
        LinkAnswer answer;
        answer.ended = std::chrono::steady_clock::now();
        answer.RxBuf = link_.RxBuf;
        answer.received = link_.RxdCnt.load();
        answer.RxCntExpect = link_.RxCntExpect.load();
        answer.request = ended.addressed;
        AnswerCheck check = classifyAnswer(ended.addressed, answer.answer(), RX_STA == RX_STA_OT);
        if (decided == AnswerFault::Framing)
            check = AnswerCheck{RX_CHK_OTHER_ERR, decided, -1};
        else if (decided != AnswerFault::None)
            check = AnswerCheck{kRxChkWrongAnswer, decided, -1};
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
    std::optional<Exchange> inFlight_;  // from the send until the exchange ends
    std::chrono::steady_clock::time_point sent_{};
    std::chrono::milliseconds waitFor_{0};              // the exchange's answer time-out
    std::chrono::steady_clock::time_point deadline_{};  // when its time-out is due
    bool watchedAgain_ = false;                         // the time-out was late once and waits again
    std::unique_ptr<LinkTransport> transport_;          // created on this thread by open()
    // A child of this object, so that moveToThread takes it to the link thread.
    QTimer tmCommTmOut_{this};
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
    PortError error;
    QMetaObject::invokeMethod(
        port_, [&] { error = port_->open(kind, settings, timeout); }, Qt::BlockingQueuedConnection);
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

void LinkChannel::noteRoundTrip(std::chrono::steady_clock::duration took) {
    const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    const qint64 mean = meanRoundTripUs_.load();
    lastRoundTripUs_ = us;
    meanRoundTripUs_ = roundTrips_.fetch_add(1) == 0 ? us : mean + (us - mean) / 8;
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
