#include "core/linkchannel.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "core/linktransport.h"
#include "core/modbus.h"
#include "core/threadpriority.h"

namespace linkdetail {

// One registered routine. `call` is held while the routine runs, so that unregistering waits for a
// call in flight; it is recursive so that a routine may unregister itself.
struct OwnerSlot {
    std::recursive_mutex call;
    OwnerRoutine routine;  // guarded by call
    bool active = true;    // guarded by call
    UBYTE task = 0;
    LinkChannel::OwnerThread where = LinkChannel::OwnerThread::Home;

    void invoke(SLONG cls, const LinkAnswer &answer) {
        std::lock_guard lock(call);
        if (active && routine) routine(cls, answer);
    }
};

struct OwnerTable {
    std::mutex mutex;
    std::array<std::shared_ptr<OwnerSlot>, 256> byTask;  // by task; guarded by mutex

    std::shared_ptr<OwnerSlot> find(UBYTE task) {
        std::lock_guard lock(mutex);
        return byTask[task];
    }
};

}  // namespace linkdetail

using linkdetail::OwnerSlot;
using linkdetail::OwnerTable;

void LinkOwner::reset() {
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->call);  // waits for a call in flight on another thread
        slot_->active = false;
        slot_->routine = nullptr;
    }
    if (const std::shared_ptr<OwnerTable> table = table_.lock()) {
        std::lock_guard lock(table->mutex);
        if (table->byTask[slot_->task] == slot_) table->byTask[slot_->task].reset();
    }
    slot_.reset();
    table_.reset();
}

bool LinkOwner::registered() const {
    return slot_ != nullptr;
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

    // Sends `frame` for `task` under claim `number`; a claim abandoned before its request left is
    // not sent at all.
    void doSend(quint64 number, UBYTE task, std::array<UBYTE, 8> frame, std::chrono::milliseconds timeout) {
        if (!channel_.current(number)) return;
        link_.CommTask = task;
        std::copy(frame.begin(), frame.end(), link_.TxBuf.begin());
        link_.RxCntExpect = expectedAnswerLength(frame);
        link_.RxdCnt = 0;
        if (transport_ && transport_->isOpen()) {
            if (inFlight_) transport_->ended(false);  // overridden: its answer is nobody's now
            if (const QString why = transport_->prepare(); !why.isEmpty()) lose(why);  // ends at the time-out
        }
        inFlight_ = Exchange{number, task, frame, transport_ ? transport_->addressed(frame) : frame};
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
        emit channel_.answerTimedOut();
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
        if (!link_.WorkFlag.load()) return;
        // Taken over while it was on the line: nobody waits for it, and it frees nothing.
        if (!channel_.current(ended.claim)) return;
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
        channel_.dispatch(ended.claim, ended.task, check.cls, answer);
    }

    // The link failed (device gone, connection closed or not to be had again): closed, and said so.
    void lose(const QString &why) {
        const QString text = why;  // `why` may live in the transport, which close() winds down
        close();
        emit channel_.portLost(text);
    }

    // A request on the line: its claim, and the owner and request its answer belongs to.
    struct Exchange {
        quint64 claim = 0;
        UBYTE task = 0;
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
      transport_(transportTable().front()),
      owners_(std::make_shared<OwnerTable>()) {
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

LinkOwner LinkChannel::registerOwner(UBYTE task, OwnerRoutine routine, OwnerThread where) {
    auto slot = std::make_shared<OwnerSlot>();
    slot->routine = std::move(routine);
    slot->task = task;
    slot->where = where;
    {
        std::lock_guard lock(owners_->mutex);
        owners_->byTask[task] = slot;
    }
    LinkOwner handle;
    handle.slot_ = std::move(slot);
    handle.table_ = owners_;
    return handle;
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

LinkClaim LinkChannel::tryClaim() {
    std::atomic<quint64> &word = state_.CommIdleFlag.word_;
    quint64 w = word.load();
    while (!(w & kBusy)) {
        // The next number, busy: (n << 1) + 3 == ((n + 1) << 1) | 1.
        if (word.compare_exchange_weak(w, w + 3)) return LinkClaim(this, numberOf(w + 3));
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

SendError LinkChannel::sendOverriding(UBYTE task, std::span<const UBYTE> frame) {
    if (!isCheckedRequest(frame)) return SendError::BadFrame;
    if (!isOpen()) return SendError::NotOpen;
    std::atomic<quint64> &word = state_.CommIdleFlag.word_;
    quint64 w = word.load();
    while (!word.compare_exchange_weak(w, (w | kBusy) + 2)) {
    }
    return sendClaimed(numberOf((w | kBusy) + 2), task, frame);
}

SendError LinkChannel::sendIfIdle(UBYTE task, std::span<const UBYTE> frame) {
    if (!isCheckedRequest(frame)) return SendError::BadFrame;
    if (!isOpen()) return SendError::NotOpen;
    LinkClaim claim = tryClaim();
    return claim.send(task, frame);
}

SendError LinkChannel::sendClaimed(quint64 number, UBYTE task, std::span<const UBYTE> frame,
                                   std::chrono::milliseconds answerTimeout) {
    const SendError e = !isCheckedRequest(frame) ? SendError::BadFrame
                        : !isOpen()              ? SendError::NotOpen
                                                 : SendError::None;
    if (e != SendError::None) {
        release(number);
        return e;
    }
    std::array<UBYTE, 8> f{};
    std::copy(frame.begin(), frame.end(), f.begin());
    QMetaObject::invokeMethod(
        port_, [p = port_, number, task, f, answerTimeout] { p->doSend(number, task, f, answerTimeout); },
        Qt::QueuedConnection);
    return SendError::None;
}

SendError LinkClaim::send(UBYTE task, std::span<const UBYTE> frame, std::chrono::milliseconds answerTimeout) {
    if (!channel_) return SendError::Busy;
    LinkChannel *channel = std::exchange(channel_, nullptr);
    return channel->sendClaimed(number_, task, frame, answerTimeout);
}

void LinkClaim::release() {
    if (LinkChannel *channel = std::exchange(channel_, nullptr)) channel->release(number_);
}

void LinkChannel::dispatch(quint64 number, UBYTE task, SLONG cls, const LinkAnswer &answer) {
    const std::shared_ptr<OwnerSlot> slot = task == 0 ? nullptr : owners_->find(task);
    if (!slot) {
        release(number);
        return;
    }
    if (slot->where == OwnerThread::Link) {
        slot->invoke(cls, answer);
        release(number);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, slot, number, cls, answer] {
            // Taken over while it waited for this thread: dropped, as on the link thread.
            if (current(number)) slot->invoke(cls, answer);
            release(number);
        },
        Qt::QueuedConnection);
}
