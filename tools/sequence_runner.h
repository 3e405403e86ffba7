#pragma once
// SequenceRunner: Start and Stop of a Command Sequence, its worker thread and its result accounting.
//
// Threads. start()/stop() are called from one controlling thread (the UI thread or the CLI's main
// thread). The worker waits for each row's absolute due time (scheduling time + delay) on the
// monotonic clock and hands the frame to TfmPublic::send itself, so no send passes through the
// controlling thread. The accounting (CmdSequenceResponse) runs on the link thread: the counters are
// atomics, and the link becomes idle without waiting for a busy UI thread. Events are called on the
// worker or the link thread; a window posts them to its own thread.
#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/globals.h"
#include "tools/sequence_file.h"

class TfmPublic;
struct LinkAnswer;

class SequenceRunner {
  public:
    using Clock = std::chrono::steady_clock;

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
        // Link thread, after each result has been counted: "Receive ..." for a passing answer while
        // history is on, else empty.
        std::function<void(SLONG RX_CHK_RS, const QString &receiveText)> answered;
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
    void setHistoryEnabled(bool on) { history_->store(on); }

    // Registers CmdSequenceResponse as the link's TASK_SEQUENCE owner, called on the link thread.
    void registerOwner();

    // Checks the chosen rows (filling TxCmdAry and the CRC cells), opens the shared port, sets
    // CommIdleFlag and WorkFlag, zeroes the counters and starts the worker. Nothing starts on failure.
    StartOutcome start(cmdseq::SeqRows &rows);
    // Clears WorkFlag and wakes the worker, which ends without sending again. With `letExchangeEnd`
    // the exchange in flight gets up to 150 ms to be counted before WorkFlag is cleared.
    void stop(bool letExchangeEnd = false);
    bool running() const { return worker_.joinable(); }

    static void resetCounters(SequenceState &seq);

    // The result accounting of one exchange (owner routine of TASK_SEQUENCE).
    void CmdSequenceResponse(SLONG RX_CHK_RS, const LinkAnswer &answer);

  private:
    struct Accounting;
    void WorkThread(Plan plan);
    // Advances CmdIdx cyclically to the next chosen row; returns its due time from `scheduledAt`.
    Clock::time_point SearchForNextCmd(const Plan &plan, Clock::time_point scheduledAt);
    void CommCmdGen(const std::array<UBYTE, 8> &frame, Clock::time_point due);

    Globals &g_;
    TfmPublic &pub_;
    std::shared_ptr<std::atomic<bool>> history_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Accounting> acct_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::thread worker_;
    Events events_;            // sent and timing; answered lives in the accounting
    bool commExcept_ = false;  // worker only: a send was skipped on a busy link
};
