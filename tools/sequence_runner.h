#pragma once
// SequenceRunner: Start and Stop of a Command Sequence, its paced worker and its result accounting.
//
// Threads. start()/stop() are called from one controlling thread (the UI thread or the CLI's main
// thread). The paced worker (link/pacedworker.h) wakes at each row's absolute due time (scheduling
// time + delay) on the monotonic clock and hands the frame to the shared link itself, so no send
// passes through the controlling thread. The accounting (CmdSequenceResponse) runs on the link
// thread: the counters are atomics, and the link becomes idle without waiting for a busy UI thread.
// Events are called on the worker or the link thread; a window posts them to its own thread.
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "core/globals.h"
#include "link/linkchannel.h"
#include "link/pacedworker.h"
#include "tools/sequence_file.h"

class TfmPublic;

class SequenceRunner {
  public:
    using Clock = PacedWorker::Clock;

    // The chosen rows and their delays, taken from checked rows at Start.
    struct Plan {
        std::array<bool, CMD_NUMS> chosen{};
        std::array<int, CMD_NUMS> delayMs{};
    };
    static Plan planOf(const cmdseq::SeqRows &rows);

    enum class StartResult { Started, NoneChosen, CommandError, PortError };
    struct StartOutcome {
        StartResult result = StartResult::Started;
        UBYTE code = 0;      // the check's code for CommandError
        int failedRow = -1;  // 0-based row of that code
        QString portError;   // the port's message for PortError
    };

    struct Events {
        // Worker thread, before each send: the history line ("[time]  Send ... .........", empty
        // while history is off). SendCt has been counted.
        std::function<void(const QString &historyLine)> sent;
        // Worker thread: a row fell due while the link was still busy; it was not sent and has been
        // counted in OverlapErrCt. The history line names the row (empty while history is off).
        std::function<void(int row, const QString &historyLine)> skipped;
        // Link thread, after each result has been counted: "Receive ..." for a passing answer while
        // history is on, else empty.
        std::function<void(SLONG RX_CHK_RS, const QString &receiveText)> answered;
        // Link thread: the port was lost; the worker sends nothing more. The controlling thread
        // should stop() the run and tell the user. `message` names the device.
        std::function<void(const QString &message)> portLost;
        // Worker thread: the due time and the moment the frame was handed to the link (benches).
        std::function<void(int row, Clock::time_point due, Clock::time_point sent)> timing;
    };

    SequenceRunner(Globals &g, TfmPublic &pub);
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner &) = delete;
    SequenceRunner &operator=(const SequenceRunner &) = delete;

    // Set before start(); not while running.
    void setEvents(Events events);
    // History lines are built only while this is on. Any thread.
    void setHistoryEnabled(bool on) { history_.store(on); }

    // Checks the chosen rows (filling TxCmdAry and the CRC cells), opens the shared port, activates
    // the runner's session on the link (any station, CmdSequenceResponse called on the link thread),
    // zeroes the counters and starts the worker. Nothing starts on failure.
    StartOutcome start(cmdseq::SeqRows &rows);
    // Wakes the worker, which ends without sending again, and ends the session: a result that comes
    // later is not counted. With `letExchangeEnd` the exchange in flight gets up to 150 ms to be
    // counted first.
    void stop(bool letExchangeEnd = false);
    bool running() const { return worker_.running(); }

    static void resetCounters(SequenceState &seq);
    // The rows' frames and the counters of the run; the counters may be read from any thread.
    SequenceState &state() { return seq_; }
    const SequenceState &state() const { return seq_; }

    // The result accounting of one exchange (the routine of the runner's session).
    void CmdSequenceResponse(SLONG RX_CHK_RS, const LinkAnswer &answer);

  private:
    struct PortWatch;
    // One due row: sends it, or counts it as an overlap. Next due time, or nullopt once the port is gone.
    std::optional<Clock::time_point> WorkStep(const Plan &plan, Clock::time_point due);
    // Advances CmdIdx cyclically to the next chosen row; returns its due time from `scheduledAt`.
    Clock::time_point SearchForNextCmd(const Plan &plan, Clock::time_point scheduledAt);

    Globals &g_;
    TfmPublic &pub_;
    SequenceState seq_;
    std::atomic<bool> history_{false};
    // A frame of this runner went out and its result has not been counted yet (stop waits on it).
    std::atomic<bool> awaiting_{false};
    Events events_;  // sent, skipped and timing; answered is read on the link thread under eventsMutex_
    std::mutex eventsMutex_;
    std::shared_ptr<PortWatch> portWatch_;
    LinkSession session_;  // from start() to stop()
    PacedWorker worker_;
};
