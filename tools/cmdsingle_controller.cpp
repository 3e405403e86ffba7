#include "tools/cmdsingle_controller.h"

#include <QPointer>

#include "core/modbus.h"
#include "core/tfmpublic.h"

CmdSingleController::CmdSingleController(Globals &g, TfmPublic &pub, QObject *parent)
    : QObject(parent), g_(g), pub_(pub) {
    QPointer<CmdSingleController> self(this);
    pub_.setOwner(TASK_CMD_SINGLE, [self](SLONG cls, const LinkAnswer &answer) {
        if (self) self->CmdSingleResponse(cls, answer);
    });
}

CmdSingleController::~CmdSingleController() {
    pub_.setOwner(TASK_CMD_SINGLE, {});
}

void CmdSingleController::FormActivate() {
    try {
        pub_.OpenComPort();
        g_.link.CommIdleFlag = true;
        status_ = QStringLiteral("Com Port Oppened.");
        blCommPortOkFlag1 = true;
    } catch (const ComPortError &) {
        status_ = QStringLiteral("Com Port Open Error!");
        blCommPortOkFlag1 = false;
    }
    g_.link.WorkFlag = true;
    emit statusChanged(status_);
}

bool CmdSingleController::btnReadClick(const cmdsingle::CmdInput &in) {
    return sendRequest(MD_READ, in, RdCmdBuf);
}

bool CmdSingleController::btnWriteClick(const cmdsingle::CmdInput &in) {
    return sendRequest(MD_WRITE, in, WrCmdBuf);
}

bool CmdSingleController::sendRequest(TEmWrRd mode, const cmdsingle::CmdInput &in, TAByte &buf) {
    if (!blCommPortOkFlag1 || !g_.link.CommIdleFlag.load()) return false;
    // Built aside, so that a rejected entry never changes the request that labels the grid rows.
    TAByte frame;
    if (!cmdsingle::CmdVrf(mode, in, frame)) return false;
    buf = frame;
    const QString line = cmdsingle::sendLine(frame, logTimeStamp());
    log_ << line;
    emit logLineAdded(line);
    pub_.send(TASK_CMD_SINGLE, frame);
    return true;
}

void CmdSingleController::CmdSingleResponse(SLONG RX_CHK_RS, const LinkAnswer &answer) {
    const QString text = cmdsingle::responseText(RX_CHK_RS, answer.RxBuf, answer.RxCntExpect);
    if (!text.isEmpty()) {
        if (log_.isEmpty()) log_ << QString();
        log_.last() += text;
        emit logTextAppended(text);
    }
    if (RX_CHK_RS == RX_CHK_PASS && answer.RxBuf[1] == 3) FillGrid(RdCmdBuf, answer);
}

void CmdSingleController::FillGrid(const TAByte &request, const LinkAnswer &answer) {
    const QVector<cmdsingle::GridRow> rows = cmdsingle::FillGrid(request, answer.bytes(answer.RxCntExpect));
    grid_.fill(cmdsingle::GridRow{});
    for (int i = 0; i < rows.size() && i < kGridRows; ++i) grid_[i] = rows[i];
    emit gridChanged();
}
