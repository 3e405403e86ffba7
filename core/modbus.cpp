/*
 * Builds Modbus requests, computes their CRC and sorts finished exchanges into result classes.
 * Requests and answer checks share CrcCalc, so both sides agree on the polynomial and on the low
 * byte coming first.
 */
#include "core/modbus.h"

#include <QDateTime>

UWORD CrcCalc(UBYTE CNT, const UBYTE *P) {
    UWORD crc = 0xFFFF;
    for (int i = 0; i <= CNT; ++i) {
        crc ^= P[i];
        // 0xA001 is the polynomial 0x8005 with its bits reversed, because each byte is shifted out
        // lowest bit first.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? UWORD((crc >> 1) ^ 0xA001) : UWORD(crc >> 1);
    }
    return crc;
}

UBYTE expectedAnswerLength(std::span<const UBYTE> request) {
    // A read of 2 registers gives 5 + 2 × 2 = 9: station, function, byte count, four data bytes
    // and two CRC bytes.
    if (request.size() >= 6 && request[1] == 3) return UBYTE(5 + 2 * request[5]);
    return 8;
}

void appendCrc(TAByte &frame) {
    // Computed before the frame grows, and the frame must not be empty: six bytes give last index
    // 5.
    const UWORD crc = CrcCalc(UBYTE(frame.size() - 1), frame);
    frame.push_back(UBYTE(crc & 0xFF));
    frame.push_back(UBYTE(crc >> 8));
}

TAByte buildRequest(UBYTE slave, UBYTE function, UWORD address, UWORD countOrValue) {
    TAByte frame{slave,
                 function,
                 UBYTE(address >> 8),
                 UBYTE(address & 0xFF),
                 UBYTE(countOrValue >> 8),
                 UBYTE(countOrValue & 0xFF)};
    appendCrc(frame);
    return frame;
}

SLONG classifyExchange(SLONG RX_STA, SLONG RxdCnt, UBYTE RxCntExpect, std::span<const UBYTE> buf) {
    if (RX_STA == RX_STA_OT && RxdCnt == 0) return RX_CHK_NULL;
    // Five bytes is the length of an exception answer, so this case comes before the expected
    // length.
    if (RxdCnt == 5) {
        const UWORD crc = CrcCalc(2, buf.data());
        if (buf[3] != (crc & 0xFF) || buf[4] != (crc >> 8)) return RX_CHK_CRC_ERR;
        if (buf[1] & 0x80) {
            if (buf[2] == 2) return RX_CHK_MOD_ERR1;
            if (buf[2] == 3) return RX_CHK_MOD_ERR2;
        }
        return RX_CHK_OTHER_ERR;
    }
    // The receive path never stores more than the buffer holds, so a count equal to the expected
    // length always lies within it; the bound is checked anyway.
    if (RxdCnt == RxCntExpect && RxdCnt >= 3 && RxdCnt <= SLONG(buf.size())) {
        // For 8 bytes the CRC covers indexes 0 to 5 and is compared with bytes 6 and 7.
        const UWORD crc = CrcCalc(UBYTE(RxdCnt - 3), buf.data());
        if (buf[RxdCnt - 2] == (crc & 0xFF) && buf[RxdCnt - 1] == (crc >> 8)) return RX_CHK_PASS;
        return RX_CHK_CRC_ERR;
    }
    return RX_CHK_OTHER_ERR;
}

QString byteList(std::span<const UBYTE> bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(int(bytes.size()) * 3);
    for (UBYTE b : bytes) {
        out += QLatin1Char(kHex[b >> 4]);
        out += QLatin1Char(kHex[b & 0xF]);
        out += u' ';
    }
    return out;
}

QString logTimeStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
}
