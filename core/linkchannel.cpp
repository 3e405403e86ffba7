#include "core/linkchannel.h"

#include <QTimer>

#include <mutex>

#include "core/modbus.h"
#include "core/portsettings.h"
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

QString PortError::message() const {
    return describeOpenError(device, code, reason);
}

bool isCheckedRequest(std::span<const UBYTE> frame) {
    if (frame.size() != 8) return false;
    const UWORD crc = CrcCalc(5, frame.data());
    return frame[6] == (crc & 0xFF) && frame[7] == (crc >> 8);
}

// Lives on the link thread: the port, the answer time-out and the receive path.
class LinkPort : public QObject {
  public:
    LinkPort(LinkChannel &channel, LinkState &link) : channel_(channel), link_(link) {
        tmCommTmOut_.setSingleShot(true);
        tmCommTmOut_.setTimerType(Qt::PreciseTimer);
        tmCommTmOut_.setInterval(channel.answerTimeout());
        connect(&tmCommTmOut_, &QTimer::timeout, this, &LinkPort::tmCommTmOutTimer);
        connect(&serial_, &QSerialPort::readyRead, this, &LinkPort::CommRxDatHandle);
        connect(&serial_, &QSerialPort::errorOccurred, this, &LinkPort::onError);
    }

    PortError open(const TStSwPr &s) {
        close();
        applyPortSettings(serial_, s);
        if (!serial_.open(QIODevice::ReadWrite)) {
            PortError e{s.STRCOMPORT, serial_.error(), serial_.errorString()};
            serial_.clearError();
            if (e.code == QSerialPort::NoError) e.code = QSerialPort::UnknownError;
            if (e.reason.isEmpty()) e.reason = QStringLiteral("unknown error");
            return e;
        }
        serial_.clear();
        device_ = s.STRCOMPORT;
        channel_.open_ = true;
        return {};
    }

    void close() {
        if (serial_.isOpen()) serial_.close();
        channel_.open_ = false;
    }

    void doSend(UBYTE task, std::array<UBYTE, 8> frame) {
        link_.CommTask = task;
        std::copy(frame.begin(), frame.end(), link_.TxBuf.begin());
        request_ = frame;
        link_.RxCntExpect = expectedAnswerLength(frame);
        link_.RxdCnt = 0;
        link_.CommIdleFlag = false;
        serial_.readAll();  // noise that came since the last exchange belongs to no answer
        inFlight_ = true;
        if (frame[0] == kBroadcastStation) {
            // Nobody answers a broadcast: the exchange ends once the frame is on its way.
            if (serial_.isOpen()) write(frame);
            CommRxDatOpe(RX_STA_READY);
            return;
        }
        tmCommTmOut_.start();
        if (serial_.isOpen()) write(frame);
    }

  private:
    void write(const std::array<UBYTE, 8> &frame) {
        serial_.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size()));
        serial_.flush();
    }

    void CommRxDatHandle() {
        const QByteArray data = serial_.readAll();
        if (!inFlight_) return;  // line noise between exchanges
        SLONG cnt = link_.RxdCnt.load();
        for (char c : data) {
            if (cnt >= kRxBufSize) break;  // surplus beyond RxBuf is dropped
            link_.RxBuf[size_t(cnt++)] = UBYTE(c);
        }
        link_.RxdCnt = cnt;
        // Judged per report: an answer that overruns its length in one report ends at the time-out.
        if (answerComplete(request_, std::span<const UBYTE>(link_.RxBuf.data(), size_t(cnt)))) {
            tmCommTmOut_.stop();
            CommRxDatOpe(RX_STA_READY);
        }
    }

    void tmCommTmOutTimer() {
        tmCommTmOut_.stop();
        emit channel_.answerTimedOut();
        CommRxDatOpe(RX_STA_OT);
    }

    void CommRxDatOpe(SLONG RX_STA) {
        inFlight_ = false;
        if (!link_.WorkFlag.load()) return;
        LinkAnswer answer;
        answer.ended = std::chrono::steady_clock::now();
        answer.RxBuf = link_.RxBuf;
        answer.received = link_.RxdCnt.load();
        answer.RxCntExpect = link_.RxCntExpect.load();
        answer.request = request_;
        const AnswerCheck check = classifyAnswer(request_, answer.answer(), RX_STA == RX_STA_OT);
        answer.fault = check.fault;
        answer.exceptionCode = check.exceptionCode;
        link_.RxdCnt = 0;
        channel_.dispatch(link_.CommTask.load(), check.cls, answer);
    }

    void onError(QSerialPort::SerialPortError error) {
        if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
            error != QSerialPort::WriteError)
            return;
        if (!serial_.isOpen()) return;
        // The system's reason for a vanished device is often a misleading one ("Inappropriate ioctl
        // for device" for a pseudo-terminal whose other end closed): say what happened instead.
        const QString text = QStringLiteral(
                                 "The port %1 was lost or closed: the adapter was unplugged, or the "
                                 "device was closed at its other end.")
                                 .arg(device_);
        serial_.clearError();
        close();
        emit channel_.portLost(text);
    }

    LinkChannel &channel_;
    LinkState &link_;
    std::array<UBYTE, 8> request_{};
    bool inFlight_ = false;  // a request is out and its exchange has not ended
    QString device_;         // as the settings name it (QSerialPort shortens "/dev/pts/3" to "pts/3")
    // Children of this object, so that moveToThread takes them to the link thread.
    QSerialPort serial_{this};
    QTimer tmCommTmOut_{this};
};

LinkChannel::LinkChannel(LinkState &state, std::chrono::milliseconds answerTimeout, const QString &threadName,
                         QObject *parent)
    : QObject(parent), state_(state), timeout_(answerTimeout), owners_(std::make_shared<OwnerTable>()) {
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
    PortError error;
    QMetaObject::invokeMethod(
        port_, [&] { error = port_->open(settings); }, Qt::BlockingQueuedConnection);
    emit openChanged(isOpen());
    return error;
}

void LinkChannel::close() {
    Q_ASSERT(QThread::currentThread() != &thread_);
    QMetaObject::invokeMethod(
        port_, [p = port_] { p->close(); }, Qt::BlockingQueuedConnection);
    emit openChanged(false);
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

bool LinkChannel::claim() {
    BOOL expected = true;
    return state_.CommIdleFlag.compare_exchange_strong(expected, false);
}

void LinkChannel::markIdle() {
    state_.CommIdleFlag = true;
}

bool LinkChannel::idle() const {
    return state_.CommIdleFlag.load();
}

SendError LinkChannel::send(UBYTE task, std::span<const UBYTE> frame) {
    if (!isCheckedRequest(frame)) return SendError::BadFrame;
    if (!isOpen()) return SendError::NotOpen;
    std::array<UBYTE, 8> f{};
    std::copy(frame.begin(), frame.end(), f.begin());
    state_.CommIdleFlag = false;
    QMetaObject::invokeMethod(
        port_, [p = port_, task, f] { p->doSend(task, f); }, Qt::QueuedConnection);
    return SendError::None;
}

SendError LinkChannel::sendIfIdle(UBYTE task, std::span<const UBYTE> frame) {
    if (!isCheckedRequest(frame)) return SendError::BadFrame;
    if (!isOpen()) return SendError::NotOpen;
    if (!claim()) return SendError::Busy;
    const SendError e = send(task, frame);
    if (e != SendError::None) markIdle();  // the port went in between: give the claim back
    return e;
}

void LinkChannel::dispatch(UBYTE task, SLONG cls, const LinkAnswer &answer) {
    const std::shared_ptr<OwnerSlot> slot = task == 0 ? nullptr : owners_->find(task);
    if (!slot) {
        state_.CommIdleFlag = true;
        return;
    }
    if (slot->where == OwnerThread::Link) {
        slot->invoke(cls, answer);
        state_.CommIdleFlag = true;
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, slot, cls, answer] {
            slot->invoke(cls, answer);
            state_.CommIdleFlag = true;
        },
        Qt::QueuedConnection);
}
