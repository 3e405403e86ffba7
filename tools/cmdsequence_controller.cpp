/*
 * Connects the Command Sequence grid to a SequenceRunner: it holds the editable rows, starts and
 * stops the runner, and turns what happens into a status text, a memo and change signals. Start
 * hands the rows to the runner, whose callbacks return through queued calls to onSent, onSkipped,
 * onAnswered and onPortLost. Row edits, clearing and loading are refused during a run. sequenceOn_
 * is kept apart from running(): it decides whether FormClose still has to stop the runner and zero
 * the counters.
 */
#include "tools/cmdsequence_controller.h"

#include <algorithm>

#include "link/tfmpublic.h"
#include "tools/toolstexts.h"

CmdSequenceController::CmdSequenceController(Globals &g, TfmPublic &pub, QObject *parent)
    : QObject(parent), g_(g), runner_(g, pub) {
    cmdseq::clearRows(rows_);
    SequenceRunner::Events events;
    events.sent = [this](const QString &line) {
        // The lambda holds its own copy of the text, because it runs later from the event loop of
        // this object's thread, when the callback may have returned. With `this` as context, calls
        // still pending when the controller is destroyed are dropped.
        QMetaObject::invokeMethod(
            this, [this, line] { onSent(line); }, Qt::QueuedConnection);
    };
    events.skipped = [this](int, const QString &line) {
        QMetaObject::invokeMethod(
            this, [this, line] { onSkipped(line); }, Qt::QueuedConnection);
    };
    events.answered = [this](SLONG cls, const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, cls, text] { onAnswered(cls, text); }, Qt::QueuedConnection);
    };
    events.portLost = [this](const QString &message) {
        QMetaObject::invokeMethod(
            this, [this, message] { onPortLost(message); }, Qt::QueuedConnection);
    };
    runner_.setEvents(std::move(events));
}

CmdSequenceController::~CmdSequenceController() {
    // Stopped in the body, while the members are still alive; they are destroyed only after it.
    runner_.stop();
}

int CmdSequenceController::chosenCount() const {
    return int(std::count_if(rows_.begin(), rows_.end(), [](const cmdseq::SeqRow &r) { return r.chosen; }));
}

void CmdSequenceController::setChosen(int row, bool chosen) {
    if (running() || row < 0 || row >= CMD_NUMS) return;
    rows_[size_t(row)].chosen = chosen;
}

void CmdSequenceController::setCommand(int row, const QString &text) {
    if (running() || row < 0 || row >= CMD_NUMS) return;
    rows_[size_t(row)].command = text;
}

void CmdSequenceController::setDelay(int row, const QString &text) {
    if (running() || row < 0 || row >= CMD_NUMS) return;
    rows_[size_t(row)].delay = text;
}

QString CmdSequenceController::reasonOf(UBYTE code) const {
    switch (code) {
        case cmdseq::kCmdBadLength:
            return text(ToolsTx::SeqWrongLength);
        case cmdseq::kCmdBadDelay:
            return text(ToolsTx::SeqWrongDelay);
        case cmdseq::kCmdDelayRange:
            return text(ToolsTx::SeqDelayRange);
        case cmdseq::kCmdCountRange:
            return text(ToolsTx::SeqCountRange);
        case cmdseq::kCmdBroadcastRead:
            return text(ToolsTx::SeqBroadcastRead);
        default:
            return text(ToolsTx::SeqWrongCommand);
    }
}

void CmdSequenceController::setSta(const QString &text, StaColor color) {
    staVisible_ = true;
    staText_ = text;
    staColor_ = color;
    emit staChanged();
}

void CmdSequenceController::btnStartClick() {
    if (running()) return;
    staVisible_ = true;
    const SequenceRunner::StartOutcome o = runner_.start(rows_);
    emit rowsChanged();  // CRC cells
    switch (o.result) {
        case SequenceRunner::StartResult::NoneChosen:
            setSta(text(ToolsTx::SeqNoneChosen), StaColor::WindowText);
            return;
        case SequenceRunner::StartResult::CommandError:
            // The Part's text first, then which row and why, so that the row can be found at once.
            setSta(text(ToolsTx::SeqCommandError).arg(o.failedRow + 1).arg(reasonOf(o.code)), StaColor::Red);
            return;
        case SequenceRunner::StartResult::PortError:
            portError_ = o.portError;
            setSta(text(ToolsTx::SeqPortError), StaColor::Red);
            return;
        case SequenceRunner::StartResult::Started:
            break;
    }
    portError_.clear();
    sequenceOn_ = true;
    emit runningChanged(true);
    emit countersChanged();
    setSta(text(ToolsTx::SeqWorking), StaColor::Lime);
}

// Has no running() check, so FormClose can use it for a window that never started a sequence; the
// signals go out either way.
void CmdSequenceController::btnStopClick() {
    runner_.stop();
    sequenceOn_ = false;
    staVisible_ = false;
    emit staChanged();
    emit runningChanged(false);
    emit countersChanged();
}

void CmdSequenceController::btnClrCmdClick() {
    if (running()) return;
    cmdseq::clearRows(rows_);
    emit rowsChanged();
}

QString CmdSequenceController::saveError() {
    int failedRow = -1;
    const UBYTE code = cmdseq::AllCmdVrf(rows_, runner_.state(), &failedRow);
    emit rowsChanged();
    if (code == cmdseq::kNoneChosen) return text(ToolsTx::SeqSaveNoneChosen);
    // failedRow counts from 0 but the message from 1, so index 2 is reported as row 3.
    if (code != cmdseq::kCmdOk) return text(ToolsTx::SeqSaveRowError).arg(failedRow + 1).arg(reasonOf(code));
    return {};
}

FileResult CmdSequenceController::saveTo(const QString &path) {
    return cmdseq::saveSeqFile(path, rows_);
}

FileResult CmdSequenceController::loadFrom(const QString &path) {
    if (running()) return {};
    // Loaded into a copy, so that a file that fails partway leaves rows_ as they were and emits
    // nothing.
    cmdseq::SeqRows rows = rows_;
    FileResult r = cmdseq::loadSeqFile(path, rows);
    if (!r) return r;
    rows_ = rows;
    emit rowsChanged();
    return r;
}

void CmdSequenceController::FormClose() {
    if (!sequenceOn_) return;
    btnStopClick();
    // btnStopClick() has already announced the counters with the run's values, so they are
    // announced again once zeroed. After a Stop by hand sequenceOn_ is false, and closing the
    // window leaves the counters alone.
    SequenceRunner::resetCounters(runner_.state());
    emit countersChanged();
}

void CmdSequenceController::setHistoryEnabled(bool on) {
    historyEn_ = on;
    runner_.setHistoryEnabled(on);
}

void CmdSequenceController::onSent(const QString &historyLine) {
    // The size is tested before appending, so the memo can reach 11 lines; the next event empties
    // it and its own line becomes the first. With history off the memo is still emptied, but
    // nothing is added.
    if (memo_.size() > kMemoMaxLines) memo_.clear();
    if (historyEn_ && !historyLine.isEmpty()) memo_ << historyLine;
    emit memoChanged();
    emit countersChanged();
}

void CmdSequenceController::onSkipped(const QString &historyLine) {
    if (memo_.size() > kMemoMaxLines) memo_.clear();
    if (historyEn_ && !historyLine.isEmpty()) memo_ << historyLine;
    emit memoChanged();
    emit countersChanged();
}

void CmdSequenceController::onPortLost(const QString &message) {
    // The call was queued, so the run may have ended in the meantime; a loss arriving then is
    // ignored.
    if (!running()) return;
    runner_.stop();
    sequenceOn_ = false;
    portError_ = message;
    setSta(text(ToolsTx::SeqPortLost), StaColor::Red);
    emit runningChanged(false);
    emit countersChanged();
    emit portLost(text(ToolsTx::SeqStopped).arg(message));
}

void CmdSequenceController::onAnswered(SLONG RX_CHK_RS, const QString &receiveText) {
    // An answer extends the last memo line instead of adding one, so a line must already be there.
    // An answer that fails the check only refreshes the counters.
    if (historyEn_ && RX_CHK_RS == RX_CHK_PASS && !receiveText.isEmpty() && !memo_.isEmpty()) {
        memo_.last() += receiveText;
        emit memoChanged();
    }
    emit countersChanged();
}
