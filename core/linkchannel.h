#pragma once
// LinkChannel: one Modbus RTU master link: a serial port, its answer time-out and the receive path
// that collects, classifies and hands over each answer. The tool windows' shared port (TfmPublic)
// and the Parameters Manage window's own port are two instances, each with its own LinkState.
//
// Threads. The QSerialPort, the answer time-out and the receive path live on a link thread of the
// channel's own, so neither a send nor a time-out waits for the thread that created the channel
// (its "home" thread: the UI thread in the program, the main thread in the CLI), whatever it is doing.
//  - open()/close() are called on the home thread and block until the link thread has done them.
//  - send()/sendIfIdle()/claim() may be called from any thread (UI, Command Sequence worker, Scope
//    worker). A send clears CommIdleFlag at once, so the next sender sees the link busy, and posts
//    the frame to the link thread, which sets CommTask, TxBuf, RxCntExpect and RxdCnt, arms the
//    time-out and only then writes. Set-up and byte counting run on the same thread, so no answer
//    byte is ever counted against a half set-up request.
//  - Receiving: bytes that come while no request is in flight are line noise and are dropped. An
//    exchange ends when the expected count is in, when a complete exception answer is in, or at the
//    time-out; a broadcast (station 0) ends as soon as it is written. See classifyAnswer.
//  - A finished exchange is classified on the link thread. The owner routine registered for
//    CommTask is then called on the home thread (queued) with a copy of the answer, and CommIdleFlag
//    is set after it returns. An owner whose routine is safe off the home thread may ask to be called
//    on the link thread instead; the home thread's load then never delays the link becoming idle.
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <span>

#include "core/globals.h"
#include "core/modbus.h"
#include "core/registers.h"

class LinkPort;

// Error value of LinkChannel::open: empty (ok()) on success.
struct PortError {
    QString device;
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    QString reason;  // the system's words
    bool ok() const { return code == QSerialPort::NoError; }
    // A sentence for the user: device, the system's reason and what to do.
    QString message() const;
};

// Error value of a send. Nothing was written unless it is None.
enum class SendError {
    None,
    BadFrame,  // not an 8-byte request with a correct CRC
    NotOpen,   // the port is closed (never opened, closed, or lost)
    Busy       // sendIfIdle only: a request is still in flight
};

// What an owner routine sees of a finished exchange: RxBuf as it was, and the request it answers.
struct LinkAnswer {
    std::array<UBYTE, kRxBufSize> RxBuf{};
    SLONG received = 0;   // bytes stored when the exchange ended
    int RxCntExpect = 0;  // length of the complete answer, in bytes
    std::array<UBYTE, 8> request{};
    AnswerFault fault = AnswerFault::None;  // the failed check of a kRxChkWrongAnswer
    int exceptionCode = -1;                 // the code of an exception answer, else -1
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

namespace linkdetail {
struct OwnerSlot;
struct OwnerTable;
}  // namespace linkdetail

// Registration of an owner routine with a channel, for as long as the handle lives. Destroying or
// resetting the handle unregisters the routine and waits until a call of it that is in flight on
// another thread has returned; after that the routine is never called again. A routine may reset its
// own handle. The handle may outlive the channel. Move-only.
class LinkOwner {
  public:
    LinkOwner() = default;
    ~LinkOwner() { reset(); }
    LinkOwner(LinkOwner &&other) noexcept = default;
    LinkOwner &operator=(LinkOwner &&other) noexcept {
        if (this != &other) {
            reset();
            slot_ = std::move(other.slot_);
            table_ = std::move(other.table_);
        }
        return *this;
    }
    LinkOwner(const LinkOwner &) = delete;
    LinkOwner &operator=(const LinkOwner &) = delete;

    void reset();
    bool registered() const;

  private:
    friend class LinkChannel;
    std::shared_ptr<linkdetail::OwnerSlot> slot_;
    std::weak_ptr<linkdetail::OwnerTable> table_;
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

    // Closes the port if open, applies the five port fields of `settings` (device, baud rate,
    // parity, data bits, stop bits), opens it. Home thread.
    PortError open(const TStSwPr &settings);
    // Closes the port if open; otherwise does nothing. Home thread.
    void close();
    bool isOpen() const { return open_.load(); }
    std::chrono::milliseconds answerTimeout() const { return timeout_; }
    LinkState &state() { return state_; }

    // Registers `routine` as the owner of `task` (any value but 0, which means "no owner") until
    // the returned handle goes; a later registration for the same task replaces it.
    [[nodiscard]] LinkOwner registerOwner(UBYTE task, OwnerRoutine routine,
                                          OwnerThread where = OwnerThread::Home);

    // Takes the link for one request: true when it was idle, and it is then marked busy. Atomic:
    // of two threads claiming at once, one wins. Any thread.
    bool claim();
    // Marks the link idle (an owner taking over the link after activation). Any thread.
    void markIdle();
    bool idle() const;

    // Sends the 8-byte request `frame` for owner `task` without looking at CommIdleFlag (the caller
    // has claimed the link, or deliberately overrides it). Any thread.
    SendError send(UBYTE task, std::span<const UBYTE> frame);
    // claim() and send() in one: Busy (nothing sent) while a request is in flight. Any thread.
    SendError sendIfIdle(UBYTE task, std::span<const UBYTE> frame);

  signals:
    // Link thread: each time the answer time-out fires.
    void answerTimedOut();
    // Link thread: the open port failed (adapter unplugged, I/O error) and has been closed.
    // `message` is a sentence that names the device. Not followed by openChanged.
    void portLost(const QString &message);
    // Home thread, after each open() and close(): whether the port is open now.
    void openChanged(bool open);

  private:
    friend class LinkPort;
    // Link thread: an exchange has been classified; calls the owner and marks the link idle.
    void dispatch(UBYTE task, SLONG cls, const LinkAnswer &answer);

    LinkState &state_;
    const std::chrono::milliseconds timeout_;
    QThread thread_;
    LinkPort *port_ = nullptr;
    std::atomic<bool> open_{false};
    std::shared_ptr<linkdetail::OwnerTable> owners_;
};

// True when `frame` is an 8-byte request whose bytes 6 and 7 are the CRC of bytes 0..5.
bool isCheckedRequest(std::span<const UBYTE> frame);
