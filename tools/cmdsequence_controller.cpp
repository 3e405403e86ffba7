#include "tools/cmdsequence_controller.h"

#include "core/tfmpublic.h"

CmdSequenceController::CmdSequenceController(Globals &g, TfmPublic &pub, QObject *parent)
    : QObject(parent), g_(g), runner_(g, pub) {
    g_.link.WorkFlag = true;
    cmdseq::clearRows(rows_);
    SequenceRunner::Events events;
    events.sent = [this](const QString &line) {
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
    runner_.registerOwner();
}

CmdSequenceController::~CmdSequenceController() {
    runner_.stop();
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

QString CmdSequenceController::reasonOf(UBYTE code) {
    return code < CMDCHKERRDESP.size() && !CMDCHKERRDESP[code].isEmpty() ? CMDCHKERRDESP[code]
                                                                         : QStringLiteral("Wrong Command");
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
            setSta(QStringLiteral("No Command Chosen"), StaColor::WindowText);
            return;
        case SequenceRunner::StartResult::CommandError:
            // The Part's text first, then which row and why, so that the row can be found at once.
            setSta(QStringLiteral("Command Error in row %1: %2").arg(o.failedRow + 1).arg(reasonOf(o.code)),
                   StaColor::Red);
            return;
        case SequenceRunner::StartResult::PortError:
            portError_ = o.portError;
            setSta(QStringLiteral("COM Port Can't Be Opened"), StaColor::Red);
            return;
        case SequenceRunner::StartResult::Started:
            break;
    }
    portError_.clear();
    emit runningChanged(true);
    emit countersChanged();
    setSta(QStringLiteral("Working..."), StaColor::Lime);
}

void CmdSequenceController::btnStopClick() {
    runner_.stop();
    g_.link.WorkFlag = false;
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
    const UBYTE code = cmdseq::AllCmdVrf(rows_, g_.seq, &failedRow);
    emit rowsChanged();
    if (code == cmdseq::kNoneChosen) return QStringLiteral("[Save Err] No Commands Chosen");
    if (code != cmdseq::kCmdOk)
        return QStringLiteral("[Save Err] Row %1: %2").arg(failedRow + 1).arg(reasonOf(code));
    return {};
}

FileResult CmdSequenceController::saveTo(const QString &path) {
    return cmdseq::saveSeqFile(path, rows_);
}

FileResult CmdSequenceController::loadFrom(const QString &path) {
    if (running()) return {};
    cmdseq::SeqRows rows = rows_;
    FileResult r = cmdseq::loadSeqFile(path, rows);
    if (!r) return r;
    rows_ = rows;
    emit rowsChanged();
    return r;
}

void CmdSequenceController::FormClose() {
    // Keyed on WorkFlag, not on the worker: a run the port loss ended still leaves it set.
    if (!g_.link.WorkFlag.load()) return;
    btnStopClick();
    SequenceRunner::resetCounters(g_.seq);
    emit countersChanged();
}

void CmdSequenceController::setHistoryEnabled(bool on) {
    historyEn_ = on;
    runner_.setHistoryEnabled(on);
}

void CmdSequenceController::onSent(const QString &historyLine) {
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
    if (!running()) return;
    runner_.stop();
    portError_ = message;
    setSta(QStringLiteral("COM Port Lost"), StaColor::Red);
    emit runningChanged(false);
    emit countersChanged();
    emit portLost(QStringLiteral("The sequence was stopped. %1").arg(message));
}

void CmdSequenceController::onAnswered(SLONG RX_CHK_RS, const QString &receiveText) {
    if (historyEn_ && RX_CHK_RS == RX_CHK_PASS && !receiveText.isEmpty() && !memo_.isEmpty()) {
        memo_.last() += receiveText;
        emit memoChanged();
    }
    emit countersChanged();
}
