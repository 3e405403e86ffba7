/*
 * Runs one read or write exchange from the options to an exit status. The request is built and
 * verified first, so a bad entry ends the run before the port is opened. Then the answer routine
 * and the port-lost handler are put in place, the request is sent, and a local event loop waits
 * until one of the two quits it. Both leave their results in locals of runSingleCommand, which are
 * printed only after the loop has ended.
 */
#include "cli/singlecommand.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "link/linestats.h"
#include "link/modbus.h"
#include "link/tfmpublic.h"
#include "tools/cmdsingle_logic.h"

// RX_CHK_OTHER_ERR has no case of its own and falls to default; the resulting kExitOther is what
// makes runSingleCommand explain the incomplete answer on err.
int exitCodeOf(SLONG RX_CHK_RS) {
    switch (RX_CHK_RS) {
        case RX_CHK_PASS:
            return kExitPass;
        case RX_CHK_NULL:
            return kExitNoAnswer;
        case RX_CHK_CRC_ERR:
            return kExitCrc;
        case RX_CHK_MOD_ERR1:
        case RX_CHK_MOD_ERR2:
        case kRxChkWrongAnswer:
            return kExitModbus;
        default:
            return kExitOther;
    }
}

namespace {
// Names the entry that made the request invalid, checking in the order the request is built.
QString invalidEntry(const CliOptions &o) {
    if (o.paraMode && cmdsingle::GetAddrPara(o.addr) >= cmdsingle::kInvalidPara)
        return QStringLiteral("invalid parameter number '%1': --para takes 0 to 9999").arg(o.addr);
    if (!o.paraMode && cmdsingle::GetAddrHex(o.addr) >= cmdsingle::kInvalidHex)
        return QStringLiteral("invalid address '%1': --addr takes 1 to 4 hexadecimal digits").arg(o.addr);
    // The values are not parsed again: with the address found good, a value that was given is
    // taken as the cause, the hexadecimal one first.
    if (!o.valueHex.isEmpty())
        return QStringLiteral("invalid value '%1': --value-hex takes 1 to 4 hexadecimal digits")
            .arg(o.valueHex);
    if (!o.valueDec.isEmpty())
        return QStringLiteral("invalid value '%1': --value takes 0 to 65535").arg(o.valueDec);
    return QStringLiteral("invalid request");
}

// Why an exchange failed that ended with neither an answer nor an exception: the bytes that came
// against the answer the request asks for.
QString incompleteAnswerText(const LinkAnswer &a, std::chrono::milliseconds timeout) {
    if (a.fault == AnswerFault::Framing)
        return QStringLiteral(
                   "the %1 bytes that came are no Modbus TCP answer: their MBAP header gives another "
                   "protocol or an impossible length")
            .arg(a.received);
    // The receive buffer holds 256 bytes and the link drops the surplus, so a count of 256 is only
    // a lower bound and gets "or more".
    if (a.received > a.RxCntExpect)
        return QStringLiteral(
                   "the answer was longer than the request asks for: %1%2 bytes came, the "
                   "answer to the request has %3")
            .arg(a.received)
            .arg(a.received >= kRxBufSize ? QStringLiteral(" or more") : QString())
            .arg(a.RxCntExpect);
    return QStringLiteral(
               "no whole answer came within %1 ms: %2 bytes came, the answer to the request has %3")
        .arg(timeout.count())
        .arg(a.received)
        .arg(a.RxCntExpect);
}
}  // namespace

int runSingleCommand(const CliOptions &o, QTextStream &out, QTextStream &err) {
    const TEmWrRd mode = o.command == CliOptions::Command::Write ? MD_WRITE : MD_READ;
    cmdsingle::CmdInput in;
    in.id = o.id;
    in.addr = o.addr;
    in.paraMode = o.paraMode;
    in.wrDatHex = o.valueHex;
    in.wrDatDec = o.valueDec;
    in.rdDatLen = o.count;
    TAByte request;
    if (!cmdsingle::CmdVrf(mode, in, request)) {
        err << "velmora-cli: " << invalidEntry(o) << "\n";
        return kExitUsage;
    }

    Globals g;
    g.StSwPr = o.port;
    TfmPublic pub(g);
    if (const PortError e = pub.OpenComPort(); !e.ok()) {
        err << "velmora-cli: " << e.message() << "\n";
        return kExitUsage;
    }
    QEventLoop loop;
    int status = kExitNoAnswer;
    QString line = cmdsingle::sendLine(request, logTimeStamp());
    QVector<cmdsingle::GridRow> rows;
    LinkAnswer ended;
    const LinkSession session =
        pub.link().activate(TASK_CMD_SINGLE, kStationPerRequest, [&](SLONG cls, const LinkAnswer &answer) {
            // An exception of any code is a Modbus error to the caller.
            status = answer.exceptionCode >= 0 ? kExitModbus : exitCodeOf(cls);
            line += cmdsingle::responseText(cls, answer);
            ended = answer;
            // Only a passed function 3 answer to a read has registers to show; otherwise rows
            // stays empty and the loop that prints it does nothing.
            if (cls == RX_CHK_PASS && answer.RxBuf[1] == 3 && mode == MD_READ)
                rows = cmdsingle::FillGrid(request, answer.bytes(answer.RxCntExpect));
            loop.quit();
        });
    QString lost;
    // Connected before the send, so that a loss right after it is seen. The signal comes from the
    // link thread and is queued to this one, where loop lives, so lost needs no lock.
    QObject::connect(&pub.link(), &LinkChannel::portLost, &loop, [&](const QString &message) {
        lost = message;
        loop.quit();
    });
    // After a refused send no answer routine runs, so the loop below must not be entered: nothing
    // would quit it.
    if (session.sendIfIdle(request) != SendError::None) {
        err << "velmora-cli: the port was lost before the request left\n";
        return kExitPortLost;
    }
    loop.exec();
    // A lost port takes precedence over status and leaves out the rows.
    if (!lost.isEmpty()) {
        out << line << "\n";
        err << "velmora-cli: " << lost << "\n";
        if (o.stats) out << lineStatsLine(pub.link().lineStats()) << "\n";
        return kExitPortLost;
    }

    out << line << "\n";
    // The log line shows only what was sent: the window's line stays without an ending.
    if (status == kExitOther)
        err << "velmora-cli: " << incompleteAnswerText(ended, pub.link().answerTimeout()) << "\n";
    for (const cmdsingle::GridRow &r : rows)
        out << r.address << '\t' << r.hex << '\t' << r.dec << '\t' << r.bin << "\n";
    if (o.stats) out << lineStatsLine(pub.link().lineStats()) << "\n";
    return status;
}
