#include "tools/cmdsingle_logic.h"

#include "core/modbus.h"

#include <cctype>

namespace cmdsingle {

namespace {
bool parseHexDigits(const QString &text, uint *out) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() > 0x7F || !std::isxdigit(static_cast<unsigned char>(c.toLatin1()))) return false;
    bool ok = false;
    *out = text.toUInt(&ok, 16);
    return ok;
}

QString hex4(uint v) {
    return QStringLiteral("%1H").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

SLONG GetAddrPara(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < 0 || v > 9999) return kInvalidPara;
    return v;
}

SLONG GetAddrHex(const QString &text) {
    if (text.size() > 4) return kInvalidHex;
    uint v = 0;
    if (!parseHexDigits(text, &v) || v > 0xFFFF) return kInvalidHex;
    return SLONG(v);
}

bool CmdVrf(TEmWrRd WR_RD, const CmdInput &in, TAByte &ARY_WD) {
    ARY_WD.assign(8, 0);
    if (in.id < 1 || in.id > 255) return false;
    ARY_WD[0] = UBYTE(in.id);
    ARY_WD[1] = WR_RD == MD_WRITE ? 6 : 3;

    if (in.paraMode) {
        const SLONG v = GetAddrPara(in.addr);
        if (v >= kInvalidPara) return false;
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
        if (in.wrDatHex.size() >= 1 && in.wrDatHex.size() <= 4) {
            if (!parseHexDigits(in.wrDatHex, &value)) return false;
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

    const UWORD crc = CrcCalc(5, ARY_WD);
    ARY_WD[6] = UBYTE(crc & 0xFF);
    ARY_WD[7] = UBYTE(crc >> 8);
    return true;
}

QString sendLine(std::span<const UBYTE> frame, const QString &timeStamp) {
    return QLatin1Char('[') + timeStamp + QStringLiteral("]  Send ") + byteList(frame) +
           QStringLiteral(".........");
}

QString responseText(SLONG RX_CHK_RS, std::span<const UBYTE> rx, UBYTE RxCntExpect) {
    const auto first = [&](size_t n) { return rx.first(std::min(n, rx.size())); };
    switch (RX_CHK_RS) {
        case RX_CHK_PASS:
            return QStringLiteral("Receive ") + byteList(first(RxCntExpect));
        case RX_CHK_CRC_ERR:
            return QStringLiteral("Receive ") + byteList(first(RxCntExpect)) + QStringLiteral(" (CRC Error)");
        case RX_CHK_MOD_ERR1:
        case RX_CHK_MOD_ERR2:
            return QStringLiteral("Receive ") + byteList(first(5)) + QStringLiteral(" (Modbus Error)");
        case RX_CHK_NULL:
            return QStringLiteral("No Response. Time Out");
        default:
            return {};
    }
}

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
