/*
 * Sends single Modbus read or write requests and shows the exchange as log lines and, for reads,
 * as grid rows. FormActivate must come first: it opens the port and registers CmdSingleResponse
 * for the answers. A click then goes through sendRequest, which claims the link, checks the entry,
 * records the frame and sends it; the answer completes the last log line and, after a read,
 * refreshes or outdates the grid.
 */
#include "tools/cmdsingle_controller.h"

#include "link/modbus.h"
#include "link/tfmpublic.h"
#include "tools/toolstexts.h"

CmdSingleController::CmdSingleController(TfmPublic &pub, QObject *parent) : QObject(parent), pub_(pub) {
    connect(&pub_.link(), &LinkChannel::portLost, this, &CmdSingleController::onPortLost);
}

CmdSingleController::~CmdSingleController() = default;

void CmdSingleController::FormActivate() {
    const PortError error = pub_.OpenComPort();
    blCommPortOkFlag1 = error.ok();
    portError_ = error.ok() ? QString() : error.message();
    status_ = text(blCommPortOkFlag1 ? ToolsTx::CmdSingleOpened : ToolsTx::CmdSingleOpenError);
    // Also when the port failed: nothing is sent then, and the next activation opens it again.
    session_ =
        pub_.link().activate(TASK_CMD_SINGLE, kStationPerRequest,
                             [this](SLONG cls, const LinkAnswer &answer) { CmdSingleResponse(cls, answer); });
    emit statusChanged(status_);
}

bool CmdSingleController::btnReadClick(const cmdsingle::CmdInput &in) {
    return sendRequest(MD_READ, in, RdCmdBuf);
}

bool CmdSingleController::btnWriteClick(const cmdsingle::CmdInput &in) {
    return sendRequest(MD_WRITE, in, WrCmdBuf);
}

bool CmdSingleController::sendRequest(TEmWrRd mode, const cmdsingle::CmdInput &in, TAByte &buf) {
    if (!blCommPortOkFlag1) return false;
    // Claimed first: on a busy link nothing happens, not even a rejection, and a click racing a busy
    // link logs nothing it did not send.
    LinkClaim claim = session_.tryClaim();
    if (!claim) return false;
    // Built aside, so that a rejected entry never changes the request that labels the grid rows.
    TAByte frame;
    if (!cmdsingle::CmdVrf(mode, in, frame)) {
        emit entryRejected(cmdsingle::CmdVrfReason(mode, in, texts_));
        return false;
    }
    emit entryRejected(QString());
    // Stored before sending, because CmdSingleResponse() needs lastSent_ and the stored read
    // request to interpret the answer.
    buf = frame;
    lastSent_ = mode;
    const QString line = cmdsingle::sendLine(frame, logTimeStamp());
    log_ << line;
    emit logLineAdded(line);
    return claim.send(frame) == SendError::None;
}

void CmdSingleController::onPortLost(const QString &message) {
    // From here on sendRequest() refuses every click until FormActivate() has opened the port
    // again.
    blCommPortOkFlag1 = false;
    portError_ = message;
    status_ = text(ToolsTx::CmdSingleLost).arg(message);
    emit statusChanged(status_);
}

void CmdSingleController::CmdSingleResponse(SLONG RX_CHK_RS, const LinkAnswer &answer) {
    const QString ending = cmdsingle::responseText(RX_CHK_RS, answer);
    if (!ending.isEmpty()) {
        // last() needs an element, so with an empty log the ending gets an empty line to extend.
        if (log_.isEmpty()) log_ << QString();
        log_.last() += ending;
        emit logTextAppended(ending);
    }
    if (lastSent_ != MD_READ) return;
    if (RX_CHK_RS == RX_CHK_PASS && answer.RxBuf[1] == 3)
        FillGrid(RdCmdBuf, answer);
    else
        markGridNotCurrent();
}

void CmdSingleController::markGridNotCurrent() {
    // Signals only when a row really changed, so a second failed read in succession emits nothing.
    bool marked = false;
    for (cmdsingle::GridRow &row : grid_) {
        if (row.address.isEmpty() || !row.current) continue;
        row.current = false;
        marked = true;
    }
    if (marked) emit gridChanged();
}

void CmdSingleController::FillGrid(const TAByte &request, const LinkAnswer &answer) {
    const QVector<cmdsingle::GridRow> rows = cmdsingle::FillGrid(request, answer.bytes(answer.RxCntExpect));
    // The whole grid is blanked first: when a read of 2 rows follows one of 5, the last three do
    // not keep old values. Rows beyond kGridRows are dropped.
    grid_.fill(cmdsingle::GridRow{});
    for (int i = 0; i < rows.size() && i < kGridRows; ++i) grid_[i] = rows[i];
    emit gridChanged();
}
