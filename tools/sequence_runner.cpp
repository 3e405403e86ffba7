#include "tools/sequence_runner.h"

#include "core/threadpriority.h"

#include "core/modbus.h"
#include "core/tfmpublic.h"
#include "tools/cmdsingle_logic.h"

// The result accounting, shared with the link thread's owner routine so that a routine the link
// thread has already taken stays valid while the runner is being destroyed.
struct SequenceRunner::Accounting {
    Accounting(Globals &globals, std::shared_ptr<std::atomic<bool>> historyOn)
        : g(globals), history(std::move(historyOn)) {}

    void respond(SLONG cls, const LinkAnswer &answer) {
        SequenceState &seq = g.seq;
        switch (cls) {
            case RX_CHK_NULL:
            case RX_CHK_OTHER_ERR:
                ++seq.TmOutCt;
                break;
            case RX_CHK_CRC_ERR:
                ++seq.CrcErrCt;
                break;
            case RX_CHK_MOD_ERR1:
            case RX_CHK_MOD_ERR2:
                ++seq.ModErrCt;
                break;
            default:
                break;
        }
        commResult = cls;
        QString text;
        if (cls == RX_CHK_PASS && history->load())
            text = QStringLiteral("Receive ") + byteList(answer.bytes(answer.RxCntExpect));
        std::lock_guard lock(mutex);
        if (answered) answered(cls, text);
    }

    Globals &g;
    std::shared_ptr<std::atomic<bool>> history;
    std::atomic<SLONG> commResult{RX_CHK_NULL};  // class of the last exchange
    std::mutex mutex;
    std::function<void(SLONG, const QString &)> answered;  // guarded by mutex
};

SequenceRunner::Plan SequenceRunner::planOf(const cmdseq::SeqRows &rows) {
    Plan plan;
    for (size_t i = 0; i < size_t(CMD_NUMS); ++i) {
        plan.chosen[i] = rows[i].chosen;
        plan.delayMs[i] = cmdseq::rowDelayMs(rows[i]);
    }
    return plan;
}

SequenceRunner::SequenceRunner(Globals &g, TfmPublic &pub)
    : g_(g), pub_(pub), acct_(std::make_shared<Accounting>(g, history_)) {}

SequenceRunner::~SequenceRunner() {
    stop();
    std::lock_guard lock(acct_->mutex);
    acct_->answered = nullptr;
}

void SequenceRunner::setEvents(Events events) {
    Q_ASSERT(!running());
    {
        std::lock_guard lock(acct_->mutex);
        acct_->answered = std::move(events.answered);
    }
    events.answered = nullptr;
    events_ = std::move(events);
}

void SequenceRunner::registerOwner() {
    std::weak_ptr<Accounting> weak = acct_;
    pub_.setOwner(
        TASK_SEQUENCE,
        [weak](SLONG cls, const LinkAnswer &answer) {
            if (const std::shared_ptr<Accounting> a = weak.lock()) a->respond(cls, answer);
        },
        TfmPublic::OwnerThread::Link);
}

void SequenceRunner::CmdSequenceResponse(SLONG RX_CHK_RS, const LinkAnswer &answer) {
    acct_->respond(RX_CHK_RS, answer);
}

void SequenceRunner::resetCounters(SequenceState &seq) {
    seq.SendCt = 0;
    seq.ModErrCt = 0;
    seq.CrcErrCt = 0;
    seq.TmOutCt = 0;
    seq.OverlapErrCt = 0;
}

SequenceRunner::StartOutcome SequenceRunner::start(cmdseq::SeqRows &rows) {
    StartOutcome out;
    if (running()) stop();
    const UBYTE code = cmdseq::AllCmdVrf(rows, g_.seq, &out.failedRow);
    if (code == cmdseq::kNoneChosen) {
        out.result = StartResult::NoneChosen;
        return out;
    }
    if (code != cmdseq::kCmdOk) {
        out.result = StartResult::CommandError;
        out.code = code;
        return out;
    }
    try {
        pub_.OpenComPort();
    } catch (const ComPortError &e) {
        out.result = StartResult::PortError;
        out.portError = e.message();
        return out;
    }
    g_.link.CommIdleFlag = true;
    g_.link.WorkFlag = true;
    resetCounters(g_.seq);
    acct_->commResult = RX_CHK_NULL;
    commExcept_ = false;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    worker_ = std::thread(&SequenceRunner::WorkThread, this, planOf(rows));
    return out;
}

void SequenceRunner::stop(bool letExchangeEnd) {
    if (!worker_.joinable()) return;
    if (!letExchangeEnd) g_.link.WorkFlag = false;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    // The worker's only wait is on wake_, so it ends at once; joining cannot hang.
    worker_.join();
    if (letExchangeEnd) {
        const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(150);
        while (!g_.link.CommIdleFlag.load() && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_.link.WorkFlag = false;
    }
}

SequenceRunner::Clock::time_point SequenceRunner::SearchForNextCmd(const Plan &plan,
                                                                   Clock::time_point scheduledAt) {
    UBYTE idx = g_.seq.CmdIdx.load();
    for (int step = 0; step < CMD_NUMS; ++step) {
        idx = UBYTE((idx + 1) % CMD_NUMS);
        if (plan.chosen[idx]) break;
    }
    g_.seq.CmdIdx = idx;
    return scheduledAt + std::chrono::milliseconds(plan.delayMs[idx]);
}

void SequenceRunner::WorkThread(Plan plan) {
    raiseCurrentThreadPriority();
    g_.seq.CmdIdx = CMD_NUMS - 1;
    Clock::time_point due = SearchForNextCmd(plan, Clock::now());
    std::unique_lock lock(mutex_);
    while (true) {
        if (wake_.wait_until(lock, due, [this] { return stopRequested_; })) return;
        lock.unlock();
        const UBYTE idx = g_.seq.CmdIdx.load();
        if (!g_.link.CommIdleFlag.load()) {
            // Two frames in flight would collide on a half-duplex line: skip this one.
            commExcept_ = true;
        } else {
            if (commExcept_) {
                if (acct_->commResult.load() == RX_CHK_PASS) ++g_.seq.OverlapErrCt;
                commExcept_ = false;
            }
            CommCmdGen(g_.seq.TxCmdAry[idx], due);
        }
        g_.seq.CmdIdxLast = idx;
        due = SearchForNextCmd(plan, Clock::now());
        lock.lock();
    }
}

void SequenceRunner::CommCmdGen(const std::array<UBYTE, 8> &frame, Clock::time_point due) {
    ++g_.seq.SendCt;
    if (events_.sent) events_.sent(history_->load() ? cmdsingle::sendLine(frame, logTimeStamp()) : QString());
    const Clock::time_point sentAt = Clock::now();
    pub_.send(TASK_SEQUENCE, frame);
    if (events_.timing) events_.timing(int(g_.seq.CmdIdx.load()), due, sentAt);
}
