#include "tools/sequence_runner.h"

#include "link/modbus.h"
#include "link/tfmpublic.h"
#include "tools/cmdsingle_logic.h"

// Forwards the link's portLost (emitted on the link thread) to the runner's event for as long as the
// runner lives; the runner clears `report` under the mutex before it goes.
struct SequenceRunner::PortWatch {
    std::mutex mutex;
    std::function<void(const QString &)> report;  // guarded by mutex
    QMetaObject::Connection connection;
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
    : g_(g), pub_(pub), portWatch_(std::make_shared<PortWatch>()) {
    portWatch_->connection = QObject::connect(
        &pub_.link(), &LinkChannel::portLost, &pub_.link(),
        [watch = portWatch_](const QString &message) {
            std::lock_guard lock(watch->mutex);
            if (watch->report) watch->report(message);
        },
        Qt::DirectConnection);
}

SequenceRunner::~SequenceRunner() {
    stop();  // ends the session, waiting for an accounting call in flight
    QObject::disconnect(portWatch_->connection);
    std::lock_guard lock(portWatch_->mutex);
    portWatch_->report = nullptr;
}

void SequenceRunner::setEvents(Events events) {
    Q_ASSERT(!running());
    {
        std::lock_guard lock(portWatch_->mutex);
        portWatch_->report = events.portLost;
    }
    std::lock_guard lock(eventsMutex_);
    events_ = std::move(events);
}

void SequenceRunner::CmdSequenceResponse(SLONG RX_CHK_RS, const LinkAnswer &answer) {
    SequenceState &seq = seq_;
    // Every exception answer, whatever its code, and every answer that does not fit its request
    // are Modbus errors; only the result classes of codes 2 and 3 say so by themselves.
    const SLONG counted =
        answer.exceptionCode >= 0 || RX_CHK_RS == kRxChkWrongAnswer ? RX_CHK_MOD_ERR1 : RX_CHK_RS;
    switch (counted) {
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
    QString text;
    if (RX_CHK_RS == RX_CHK_PASS && history_.load())
        text = QStringLiteral("Receive ") + byteList(answer.bytes(answer.RxCntExpect));
    {
        std::lock_guard lock(eventsMutex_);
        if (events_.answered) events_.answered(RX_CHK_RS, text);
    }
    awaiting_ = false;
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
    const UBYTE code = cmdseq::AllCmdVrf(rows, seq_, &out.failedRow);
    if (code == cmdseq::kNoneChosen) {
        out.result = StartResult::NoneChosen;
        return out;
    }
    if (code != cmdseq::kCmdOk) {
        out.result = StartResult::CommandError;
        out.code = code;
        return out;
    }
    if (const PortError e = pub_.OpenComPort(); !e.ok()) {
        out.result = StartResult::PortError;
        out.portError = e.message();
        return out;
    }
    session_ = pub_.link().activate(
        TASK_SEQUENCE, kStationPerRequest,
        [this](SLONG cls, const LinkAnswer &answer) { CmdSequenceResponse(cls, answer); },
        LinkChannel::OwnerThread::Link);
    awaiting_ = false;  // a result of the last run that never came is nobody's now
    resetCounters(seq_);
    const Plan plan = planOf(rows);
    seq_.CmdIdx = CMD_NUMS - 1;
    const Clock::time_point first = SearchForNextCmd(plan, Clock::now());
    worker_.start(first, [this, plan](Clock::time_point due) { return WorkStep(plan, due); });
    return out;
}

void SequenceRunner::stop(bool letExchangeEnd) {
    if (worker_.running()) {
        worker_.stop();
        if (letExchangeEnd) {
            const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(150);
            while (awaiting_.load() && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // After the worker, which sends through the session; also after a run the port loss ended.
    session_.reset();
}

SequenceRunner::Clock::time_point SequenceRunner::SearchForNextCmd(const Plan &plan,
                                                                   Clock::time_point scheduledAt) {
    UBYTE idx = seq_.CmdIdx.load();
    for (int step = 0; step < CMD_NUMS; ++step) {
        idx = UBYTE((idx + 1) % CMD_NUMS);
        if (plan.chosen[idx]) break;
    }
    seq_.CmdIdx = idx;
    return scheduledAt + std::chrono::milliseconds(plan.delayMs[idx]);
}

std::optional<SequenceRunner::Clock::time_point> SequenceRunner::WorkStep(const Plan &plan,
                                                                          Clock::time_point due) {
    const UBYTE idx = seq_.CmdIdx.load();
    const std::array<UBYTE, 8> &frame = seq_.TxCmdAry[idx];
    if (!pub_.link().isOpen()) return std::nullopt;  // the port is gone; portLost tells the owner
    // Claimed atomically: two frames in flight would collide on a half-duplex line.
    LinkClaim claim = session_.tryClaim();
    if (!claim) {
        ++seq_.OverlapErrCt;
        if (events_.skipped)
            events_.skipped(
                int(idx), history_.load() ? cmdseq::overlapLine(int(idx), frame, logTimeStamp()) : QString());
    } else {
        ++seq_.SendCt;
        if (events_.sent)
            events_.sent(history_.load() ? cmdsingle::sendLine(frame, logTimeStamp()) : QString());
        const Clock::time_point sentAt = Clock::now();
        awaiting_ = true;  // before the send: its result may be counted before the send returns
        if (claim.send(frame) != SendError::None) {
            // The port went just now (portLost tells the owner): this frame never left.
            awaiting_ = false;
            --seq_.SendCt;
            return std::nullopt;
        }
        if (events_.timing) events_.timing(int(idx), due, sentAt);
    }
    seq_.CmdIdxLast = idx;
    // Counted from the hand-off at the due time, not from when the link writes the frame: a send the
    // link holds back for the line's silence does not push the cycle back.
    return SearchForNextCmd(plan, Clock::now());
}
