#pragma once
// Modbus RTU frames: CRC-16/MODBUS, expected answer length, classification of a finished exchange.
#include <QString>

#include <span>

#include "core/globals.h"
#include "core/types.h"

// CRC over P[0] .. P[CNT] inclusive: CNT is the index of the last covered byte, not a count.
UWORD CrcCalc(UBYTE CNT, const UBYTE *P);
inline UWORD CrcCalc(UBYTE CNT, const TAByte &P) {
    return CrcCalc(CNT, P.data());
}

// Length of the complete answer to an 8-byte request: 5 + 2 × byte 5 (modulo 256) for function 3,
// 8 for every other function code.
UBYTE expectedAnswerLength(std::span<const UBYTE> request);

// Builds an 8-byte request from its first six bytes, appending the CRC low byte first.
TAByte buildRequest(UBYTE slave, UBYTE function, UWORD address, UWORD countOrValue);
void appendCrc(TAByte &frame);

// Result class of a finished exchange, first matching rule wins. `buf` holds at least
// min(RxdCnt, kRxBufSize) received bytes.
SLONG classifyExchange(SLONG RX_STA, SLONG RxdCnt, UBYTE RxCntExpect, std::span<const UBYTE> buf);

// "01 03 00 " : each byte as two upper-case hex digits followed by one space.
QString byteList(std::span<const UBYTE> bytes);

// Local time as written at the start of every log line: "yyyy-mm-dd hh:nn:ss:zzz".
QString logTimeStamp();
