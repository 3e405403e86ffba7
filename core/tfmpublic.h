#pragma once
// TfmPublic: the one shared serial port, the answer time-out and the receive path of the Modbus link.
//
// Threads. The QSerialPort, the 100 ms answer time-out and the receive path (CommRxDatHandle and the
// classification of CommRxDatOpe) live on one dedicated link thread, so neither a send nor a time-out
// waits for the UI thread, whatever it is doing.
//  - send() may be called from any thread (UI, Command Sequence worker, Scope worker). It clears
//    CommIdleFlag at once, so the next sender sees the link busy, and posts the frame to the link
//    thread, which sets CommTask, TxBuf, RxCntExpect and RxdCnt, arms the time-out and only then
//    writes. Set-up and byte counting run on the same thread, so no answer byte can be counted
//    against a half set-up request.
//  - A finished exchange is classified on the link thread. The owner routine named by CommTask is
//    then called on the UI thread (queued) with a copy of RxBuf, and CommIdleFlag is set after it
//    returns. An owner whose routine is safe off the UI thread may ask to be called on the link
//    thread instead; the UI thread's load then never delays the link becoming idle.
//  - OpenComPort/CloseComPort are called from the UI (or main) thread and block until the link
//    thread has done them.
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QThread>
#include <QTimer>

#include <array>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>

#include "core/globals.h"

class LinkPort;

// Raised by OpenComPort when the device cannot be opened.
class ComPortError : public std::runtime_error {
  public:
    ComPortError(QString device, QSerialPort::SerialPortError code, QString reason);
    const QString &device() const { return device_; }
    QSerialPort::SerialPortError code() const { return code_; }
    const QString &reason() const { return reason_; }
    // A sentence for the user: device, the system's reason and what to do.
    QString message() const;

  private:
    QString device_;
    QSerialPort::SerialPortError code_;
    QString reason_;
};

// What an owner routine sees of a finished exchange: RxBuf as it was, and RxCntExpect.
struct LinkAnswer {
    std::array<UBYTE, kRxBufSize> RxBuf{};
    SLONG received = 0;  // bytes stored when the exchange ended
    UBYTE RxCntExpect = 0;
    std::span<const UBYTE> bytes(int n) const { return {RxBuf.data(), size_t(qBound(0, n, kRxBufSize))}; }
};

using OwnerRoutine = std::function<void(SLONG RX_CHK_RS, const LinkAnswer &answer)>;

class TfmPublic : public QObject {
    Q_OBJECT
  public:
    enum class OwnerThread { Ui, Link };

    explicit TfmPublic(Globals &g, QObject *parent = nullptr);
    ~TfmPublic() override;

    // Closes the port if open, applies StSwPr, opens it. Throws ComPortError on failure.
    void OpenComPort();
    void CloseComPort();
    bool isOpen() const { return open_.load(); }

    // Registers the routine CommRxDatOpe calls for `task`. Register before the first send.
    void setOwner(UBYTE task, OwnerRoutine routine, OwnerThread where = OwnerThread::Ui);

    // The send of the link: `frame` holds the 8 request bytes. Callable from any thread.
    void send(UBYTE task, std::span<const UBYTE> frame);

    Globals &globals() { return g_; }

    // Schedule tick of the Scope's connect and initialise phases, on the UI thread.
    QTimer tmScopeShd;

  signals:
    // Emitted on the link thread each time the answer time-out fires (tmCommTmOutTimer).
    void tmCommTmOutFired();
    // The port failed while open (adapter unplugged, I/O error); it has been closed.
    void portFailed(const QString &message);
    // Each tick of tmScopeShd; the Scope's ScopeShd connects here.
    void scopeShdTick();

  private:
    friend class LinkPort;
    struct Owner {
        OwnerRoutine routine;
        OwnerThread where = OwnerThread::Ui;
    };
    Owner ownerFor(UBYTE task) const;
    // Called on the link thread when an exchange has been classified.
    void dispatch(UBYTE task, SLONG cls, const LinkAnswer &answer);

    Globals &g_;
    QThread thread_;
    LinkPort *port_ = nullptr;
    std::atomic<bool> open_{false};
    mutable std::mutex ownersMutex_;
    std::array<Owner, 4> owners_;
};
