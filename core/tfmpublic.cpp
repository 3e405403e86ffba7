/*
 * Runs request and answer exchanges over one serial port on a thread of its own. A frame passes
 * from send() to LinkPort::doSend, which arms the time-out and writes; the exchange ends when the
 * expected byte count is reached or the time-out fires, and CommRxDatOpe classifies it and hands
 * it to dispatch, which calls the routine registered for the task. LinkState is shared by both
 * sides, and its CommIdleFlag tells senders when the link is free. Owners must be registered
 * before their task is sent.
 */
#include "core/tfmpublic.h"

#include "core/modbus.h"
#include "core/portsettings.h"
#include "core/threadpriority.h"

// Lives on the link thread: the port, the answer time-out and the receive path.
class LinkPort : public QObject {
  public:
    LinkPort(TfmPublic &owner, LinkState &link) : owner_(owner), link_(link) {
        tmCommTmOut_.setSingleShot(true);
        tmCommTmOut_.setTimerType(Qt::PreciseTimer);
        tmCommTmOut_.setInterval(100);
        connect(&tmCommTmOut_, &QTimer::timeout, this, &LinkPort::tmCommTmOutTimer);
        connect(&serial_, &QSerialPort::readyRead, this, &LinkPort::CommRxDatHandle);
        connect(&serial_, &QSerialPort::errorOccurred, this, &LinkPort::onError);
    }

    // Returns an empty string on success, else the error, with its code in `code`.
    QString open(const TStSwPr &s, QSerialPort::SerialPortError *code) {
        // An open port is closed first, so a failed open leaves no port open and open_ false.
        close();
        applyPortSettings(serial_, s);
        if (!serial_.open(QIODevice::ReadWrite)) {
            *code = serial_.error();
            // Copied before clearError, which resets the error the text belongs to.
            const QString reason = serial_.errorString();
            serial_.clearError();
            return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
        }
        // Discards bytes left in the buffers, which would otherwise be counted as part of the
        // first answer.
        serial_.clear();
        owner_.open_ = true;
        return {};
    }

    // A time-out already armed keeps running, so an exchange cut off by CloseComPort still ends
    // through tmCommTmOutTimer.
    void close() {
        if (serial_.isOpen()) serial_.close();
        owner_.open_ = false;
    }

    // With the port closed nothing is written but the timer still runs, so the request ends as a
    // time-out after 100 ms instead of never ending.
    void doSend(UBYTE task, std::array<UBYTE, 8> frame) {
        link_.CommTask = task;
        std::copy(frame.begin(), frame.end(), link_.TxBuf.begin());
        link_.RxCntExpect = expectedAnswerLength(frame);
        link_.RxdCnt = 0;
        tmCommTmOut_.start();
        // Cleared again although send() did so: an earlier exchange may have finished in between
        // and set it.
        link_.CommIdleFlag = false;
        if (serial_.isOpen()) {
            serial_.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size()));
            serial_.flush();
        }
    }

  private:
    void CommRxDatHandle() {
        const QByteArray data = serial_.readAll();
        SLONG cnt = link_.RxdCnt.load();
        for (char c : data) {
            if (cnt >= kRxBufSize) break;  // surplus beyond RxBuf is dropped
            link_.RxBuf[size_t(cnt++)] = UBYTE(c);
        }
        link_.RxdCnt = cnt;
        // Only an exact match ends the exchange early. With 8 bytes expected, 5 and then 3
        // complete it on the second call, while 9 arriving at once leave it to the time-out.
        if (cnt == link_.RxCntExpect.load()) {
            tmCommTmOut_.stop();
            CommRxDatOpe(RX_STA_READY);
        }
    }

    void tmCommTmOutTimer() {
        tmCommTmOut_.stop();
        emit owner_.tmCommTmOutFired();
        CommRxDatOpe(RX_STA_OT);
    }

    void CommRxDatOpe(SLONG RX_STA) {
        // With WorkFlag off the finished exchange is dropped and no owner routine runs.
        if (!link_.WorkFlag.load()) return;
        LinkAnswer answer;
        // The routine gets a copy, because the next exchange may refill RxBuf while a queued call
        // still waits on the UI thread.
        answer.RxBuf = link_.RxBuf;
        answer.received = link_.RxdCnt.load();
        answer.RxCntExpect = link_.RxCntExpect.load();
        const SLONG cls = classifyExchange(RX_STA, answer.received, answer.RxCntExpect, answer.RxBuf);
        link_.RxdCnt = 0;
        owner_.dispatch(link_.CommTask.load(), cls, answer);
    }

    void onError(QSerialPort::SerialPortError error) {
        // Failures to open, such as PermissionError, are passed over here because open() returns
        // them to its caller.
        if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
            error != QSerialPort::WriteError)
            return;
        const QString text = QStringLiteral("%1: %2").arg(serial_.portName(), serial_.errorString());
        serial_.clearError();
        if (error == QSerialPort::ResourceError) close();
        emit owner_.portFailed(text);
    }

    TfmPublic &owner_;
    LinkState &link_;
    // Children of this object, so that moveToThread takes them to the link thread.
    QSerialPort serial_{this};
    QTimer tmCommTmOut_{this};
};

// The base class is initialised before the members, so describeOpenError reads both strings before
// they are moved from.
ComPortError::ComPortError(QString device, QSerialPort::SerialPortError code, QString reason)
    : std::runtime_error(describeOpenError(device, code, reason).toStdString()),
      device_(std::move(device)),
      code_(code),
      reason_(std::move(reason)) {}

QString ComPortError::message() const {
    return describeOpenError(device_, code_, reason_);
}

TfmPublic::TfmPublic(Globals &g, QObject *parent) : QObject(parent), g_(g) {
    thread_.setObjectName(QStringLiteral("link"));
    // Created without a parent, since Qt does not move an object that has one to another thread.
    // The finished signal below deletes it.
    port_ = new LinkPort(*this, g_.link);
    port_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, port_, &QObject::deleteLater);
    thread_.start();
    // Posted rather than called, because it acts on the thread it runs in.
    QMetaObject::invokeMethod(port_, &raiseCurrentThreadPriority, Qt::QueuedConnection);

    tmScopeShd.setInterval(100);
    connect(&tmScopeShd, &QTimer::timeout, this, &TfmPublic::scopeShdTick);
    tmScopeShd.start();
}

// The port is closed on its own thread while the event loop still runs, and wait() keeps the
// members LinkPort refers to alive until that thread has ended. Destroying this object from the
// link thread would deadlock.
TfmPublic::~TfmPublic() {
    QMetaObject::invokeMethod(
        port_, [p = port_] { p->close(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void TfmPublic::OpenComPort() {
    Q_ASSERT(QThread::currentThread() != &thread_);
    QString error;
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    const TStSwPr settings = g_.StSwPr;
    // Blocking lets the lambda use these locals by reference. The error comes back as text and is
    // thrown below, on the caller's thread, since exceptions must not pass through Qt's event
    // loop.
    QMetaObject::invokeMethod(
        port_, [&] { error = port_->open(settings, &code); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) throw ComPortError(settings.STRCOMPORT, code, error);
}

void TfmPublic::CloseComPort() {
    QMetaObject::invokeMethod(
        port_, [p = port_] { p->close(); }, Qt::BlockingQueuedConnection);
}

// A later call for the same task replaces its routine; a task of 4 or more is ignored without
// notice.
void TfmPublic::setOwner(UBYTE task, OwnerRoutine routine, OwnerThread where) {
    if (task >= owners_.size()) return;
    std::lock_guard lock(ownersMutex_);
    owners_[task] = Owner{std::move(routine), where};
}

// Returns a copy, so the routine runs without the mutex held and may itself call setOwner.
TfmPublic::Owner TfmPublic::ownerFor(UBYTE task) const {
    if (task >= owners_.size()) return {};
    std::lock_guard lock(ownersMutex_);
    return owners_[task];
}

// The frame is copied to exactly 8 bytes, so the caller's buffer may go at once. A shorter one is
// padded with zeros (6 bytes get two) and a longer one is cut.
void TfmPublic::send(UBYTE task, std::span<const UBYTE> frame) {
    std::array<UBYTE, 8> f{};
    std::copy_n(frame.begin(), std::min<size_t>(frame.size(), f.size()), f.begin());
    g_.link.CommIdleFlag = false;
    QMetaObject::invokeMethod(
        port_, [p = port_, task, f] { p->doSend(task, f); }, Qt::QueuedConnection);
}

void TfmPublic::dispatch(UBYTE task, SLONG cls, const LinkAnswer &answer) {
    Owner owner = ownerFor(task);
    // Without a routine the link is freed here, or senders waiting for CommIdleFlag would wait for
    // good.
    if (!owner.routine) {
        g_.link.CommIdleFlag = true;
        return;
    }
    if (owner.where == OwnerThread::Link) {
        owner.routine(cls, answer);
        g_.link.CommIdleFlag = true;
        return;
    }
    // With `this` as context, Qt runs the call on this object's thread and discards it if the
    // object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, routine = std::move(owner.routine), cls, answer] {
            routine(cls, answer);
            g_.link.CommIdleFlag = true;
        },
        Qt::QueuedConnection);
}
