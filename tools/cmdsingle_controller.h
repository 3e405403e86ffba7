#pragma once
// CmdSingleController: the rules of the Command Single window without its widgets: activation, the
// send of a read or write, and the result handling into the log and the value rows. UI thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/globals.h"
#include "link/linkchannel.h"
#include "tools/cmdsingle_logic.h"

class TfmPublic;

class CmdSingleController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kGridRows = 10;

    // Listens for the loss of the port.
    explicit CmdSingleController(TfmPublic &pub, QObject *parent = nullptr);
    ~CmdSingleController() override;

    // The language of the status and the refusals (English when null); the caller keeps it alive.
    void setTexts(const LangTables *texts) { texts_ = texts; }

    // FormActivate: reopens the shared port and activates the window's session on the link, for any
    // station, CmdSingleResponse called on this thread.
    void FormActivate();
    // btnReadClick / btnWriteClick: true when a request was sent.
    bool btnReadClick(const cmdsingle::CmdInput &in);
    bool btnWriteClick(const cmdsingle::CmdInput &in);

    // The routine of the window's session: completes the last log line and fills the value rows of a
    // read. A read that brings no values (an exception, a CRC error, no or a wrong answer) marks the
    // rows shown as not current.
    void CmdSingleResponse(SLONG RX_CHK_RS, const LinkAnswer &answer);

    bool portOk() const { return blCommPortOkFlag1; }
    // The window's session on the link: active from its first activation on.
    bool sessionActive() const { return bool(session_); }
    const QString &statusText() const { return status_; }
    // The port's own words for the last failure to open, or for its loss; empty while it is fine.
    const QString &portError() const { return portError_; }
    const QStringList &log() const { return log_; }
    // Value rows 1..10; empty rows hold empty texts. Rows a failed read left are not `current`.
    const QVector<cmdsingle::GridRow> &grid() const { return grid_; }
    const TAByte &rdCmdBuf() const { return RdCmdBuf; }
    const TAByte &wrCmdBuf() const { return WrCmdBuf; }

  signals:
    void statusChanged(const QString &text);
    void logLineAdded(const QString &line);
    // Text appended to the last log line.
    void logTextAppended(const QString &text);
    void gridChanged();
    // Why the last Read or Write sent nothing (which entry, what is wrong); empty after a send.
    void entryRejected(const QString &reason);

  private:
    bool sendRequest(TEmWrRd mode, const cmdsingle::CmdInput &in, TAByte &buf);
    void FillGrid(const TAByte &request, const LinkAnswer &answer);
    void markGridNotCurrent();
    template <TextId E>
    QString text(E id) const {
        return uiText(texts_, id);
    }
    // The shared port failed while open: the window shows it as lost until the next activation.
    void onPortLost(const QString &message);

    TfmPublic &pub_;
    TAByte WrCmdBuf = TAByte(8, 0);
    TAByte RdCmdBuf = TAByte(8, 0);
    bool blCommPortOkFlag1 = false;
    TEmWrRd lastSent_ = MD_READ;  // what the exchange in flight asked
    const LangTables *texts_ = nullptr;
    QString status_;
    QString portError_;
    QStringList log_;
    QVector<cmdsingle::GridRow> grid_ = QVector<cmdsingle::GridRow>(kGridRows);
    LinkSession session_;  // last member: ended first, before the state the routine uses goes
};
