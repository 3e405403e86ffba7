/*
 * Turns the typed entries of one Modbus request into its eight bytes, and the finished exchange
 * back into log text and value rows. CmdVrf reads the address through GetAddrPara or GetAddrHex
 * and stops at the first bad entry. CmdVrfReason runs CmdVrf first and, on a refusal, walks the
 * same checks in the same order to word it, so the two have to change together. Nothing is kept
 * between calls.
 */
#include "tools/cmdsingle_logic.h"

#include "link/modbus.h"
#include "tools/toolstexts.h"

namespace cmdsingle {

namespace {
QString hex4(uint v) {
    return QStringLiteral("%1H").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

// The sentinel lies one above the largest valid number, so callers test with >=. Blanks around the
// number are dropped first: " 42 " gives 42.
SLONG GetAddrPara(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < 0 || v > 9999) return kInvalidPara;
    return v;
}

// Nothing is trimmed here, so blanks count towards the four characters.
SLONG GetAddrHex(const QString &text) {
    if (text.size() > 4) return kInvalidHex;
    uint v = 0;
    if (!parseHexDigits(text, 4, &v)) return kInvalidHex;
    return SLONG(v);
}

bool CmdVrf(TEmWrRd WR_RD, const CmdInput &in, TAByte &ARY_WD) {
    ARY_WD.assign(8, 0);
    if (in.id < 1 || in.id > 255) return false;
    ARY_WD[0] = UBYTE(in.id);
    // Modbus function 6 writes a single register, 3 reads holding registers.
    ARY_WD[1] = WR_RD == MD_WRITE ? 6 : 3;

    if (in.paraMode) {
        const SLONG v = GetAddrPara(in.addr);
        if (v >= kInvalidPara) return false;
        // A parameter number is split in decimal, not at the byte: 1234 gives 12 and 34, sent as
        // 0C 22.
        ARY_WD[2] = UBYTE(v / 100);
        ARY_WD[3] = UBYTE(v % 100);
    } else {
        const SLONG v = GetAddrHex(in.addr);
        if (v >= kInvalidHex) return false;
        ARY_WD[2] = UBYTE(v >> 8);
        ARY_WD[3] = UBYTE(v & 0xFF);
    }

    if (WR_RD == MD_WRITE) {
        uint value = 0;
        // The hex field wins when it holds one to four characters; the decimal one is looked at
        // only otherwise.
        if (in.wrDatHex.size() >= 1 && in.wrDatHex.size() <= 4) {
            if (!parseHexDigits(in.wrDatHex, 4, &value)) return false;
        } else if (in.wrDatDec.size() >= 1 && in.wrDatDec.size() <= 5) {
            bool ok = false;
            const int v = in.wrDatDec.toInt(&ok, 10);
            if (!ok || v < 0 || v > 65535) return false;
            value = uint(v);
        } else {
            return false;
        }
        ARY_WD[4] = UBYTE(value >> 8);
        ARY_WD[5] = UBYTE(value & 0xFF);
    } else {
        if (in.rdDatLen <= 0 || in.rdDatLen > kMaxReadLength) return false;
        ARY_WD[4] = 0;
        ARY_WD[5] = UBYTE(in.rdDatLen);
    }

    // The CRC depends on the bytes before it, so this stays the last step.
    putCrc(ARY_WD);
    return true;
}

QString CmdVrfReason(TEmWrRd WR_RD, const CmdInput &in, const LangTables *texts) {
    TAByte frame;
    if (CmdVrf(WR_RD, in, frame)) return {};
    const auto text = [texts](ToolsTx id) { return uiText(texts, id); };
    if (in.id < 1 || in.id > 255) return text(ToolsTx::CmdSingleBadId).arg(in.id);
    if (in.paraMode && GetAddrPara(in.addr) >= kInvalidPara)
        return text(ToolsTx::CmdSingleBadPara).arg(in.addr);
    if (!in.paraMode && GetAddrHex(in.addr) >= kInvalidHex)
        return text(ToolsTx::CmdSingleBadHexAddr).arg(in.addr);
    // For a read only the length is left once ID and address have passed.
    if (WR_RD == MD_READ) return text(ToolsTx::CmdSingleBadLength).arg(in.rdDatLen).arg(kMaxReadLength);
    if (in.wrDatHex.size() >= 1 && in.wrDatHex.size() <= 4)
        return text(ToolsTx::CmdSingleBadHexValue).arg(in.wrDatHex);
    if (in.wrDatDec.size() >= 1 && in.wrDatDec.size() <= 5)
        return text(ToolsTx::CmdSingleBadDecValue).arg(in.wrDatDec);
    if (!in.wrDatHex.isEmpty()) return text(ToolsTx::CmdSingleHexTooLong).arg(in.wrDatHex);
    if (!in.wrDatDec.isEmpty()) return text(ToolsTx::CmdSingleBadDecValue).arg(in.wrDatDec);
    return text(ToolsTx::CmdSingleNoValue);
}

QString sendLine(std::span<const UBYTE> frame, const QString &timeStamp) {
    return QLatin1Char('[') + timeStamp + QStringLiteral("]  Send ") + byteList(frame) +
           QStringLiteral(".........");
}

QString responseText(SLONG RX_CHK_RS, const LinkAnswer &answer) {
    const QString receive = QStringLiteral("Receive ");
    // Any exception answer is named, also those of codes the result classes do not single out.
    if (answer.exceptionCode >= 0)
        return receive + byteList(answer.bytes(5)) + QStringLiteral(" (Modbus Error) ") +
               exceptionText(answer.exceptionCode);
    switch (RX_CHK_RS) {
        case RX_CHK_PASS:
            return receive + byteList(answer.bytes(answer.RxCntExpect));
        case RX_CHK_CRC_ERR:
            return receive + byteList(answer.bytes(answer.RxCntExpect)) + QStringLiteral(" (CRC Error)");
        case RX_CHK_MOD_ERR1:
        case RX_CHK_MOD_ERR2:
            return receive + byteList(answer.bytes(5)) + QStringLiteral(" (Modbus Error)");
        case kRxChkWrongAnswer:
            return receive + byteList(answer.answer()) + QStringLiteral(" (Wrong Answer) ") +
                   wrongAnswerText(answer.fault, answer.request, answer.answer());
        case RX_CHK_NULL:
            return QStringLiteral("No Response. Time Out");
        default:
            return {};
    }
}

// The row count is the smallest of what the answer announces, what was asked and what bytes
// arrived, so no index runs past the answer. A nine-byte answer with count byte 4 to a request for
// 2 registers gives min(2, 2, 3) = 2 rows, so the two trailing CRC bytes make no row.
QVector<GridRow> FillGrid(std::span<const UBYTE> request, std::span<const UBYTE> answer) {
    QVector<GridRow> rows;
    if (request.size() < 6 || answer.size() < 3) return rows;
    int n = std::min<int>(answer[2] / 2, request[5]);
    n = std::min<int>(n, int(answer.size() - 3) / 2);
    const uint start = 256u * request[2] + request[3];
    for (int i = 0; i < n; ++i) {
        const uint v = 256u * answer[3 + 2 * i] + answer[4 + 2 * i];
        rows.push_back({hex4(start + uint(i)), hex4(v), QString::number(v), IntToBinStr(UWORD(v))});
    }
    return rows;
}

}  // namespace cmdsingle
