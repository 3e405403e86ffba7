#pragma once
// Modbus RTU frames: CRC-16/MODBUS, expected answer length, classification of a finished exchange.
// Everything here is a pure function of its arguments (no port, no state), so a fuzzer or a test
// can feed it any bytes.
#include <QString>

#include <algorithm>
#include <span>

#include "core/globals.h"
#include "core/types.h"

// Largest register count of a read (function 3) that fits one RTU answer frame.
constexpr int kMaxReadRegisters = 125;
// Station 0: a broadcast, carried out by every drive and answered by none.
constexpr UBYTE kBroadcastStation = 0;
// Station 255: any drive; a drive answers it with its own address.
constexpr UBYTE kAnyStation = 255;

// CRC over P[0] .. P[CNT] inclusive: CNT is the index of the last covered byte, not a count.
UWORD CrcCalc(UBYTE CNT, const UBYTE *P);
inline UWORD CrcCalc(UBYTE CNT, const TAByte &P) {
    return CrcCalc(CNT, P.data());
}

// Length in bytes of the complete answer to an 8-byte request, from the quantity in bytes 4..5 (no
// wrap-around): 5 + 2 × the register count for functions 3 and 4, 5 + one byte per eight bits for 1
// and 2, 8 for every other function code (05, 06, 15 and 16 answer with an echo), 0 for a broadcast.
int expectedAnswerLength(std::span<const UBYTE> request);

// Builds an 8-byte request from its first six bytes, appending the CRC low byte first.
TAByte buildRequest(UBYTE slave, UBYTE function, UWORD address, UWORD countOrValue);
void appendCrc(TAByte &frame);
// Writes the CRC of all but the last two bytes of `frame` (at least 3) into those two, low byte first.
void putCrc(std::span<UBYTE> frame);
// True when the last two bytes of `frame` (at least 4 bytes) are the CRC of the others.
bool crcMatches(std::span<const UBYTE> frame);

// Which check of a well-formed answer failed (kRxChkWrongAnswer), or which exception it carries.
// Transaction: a Modbus TCP answer that carries another request's transaction id. Framing: no
// answer at all but bytes a network link cannot frame (an MBAP header that is not Modbus TCP's).
enum class AnswerFault { None, Station, Function, ByteCount, Echo, Transaction, Framing };

struct AnswerCheck {
    SLONG cls = RX_CHK_NULL;
    AnswerFault fault = AnswerFault::None;
    int exceptionCode = -1;  // the code of a well-formed exception answer, else -1
};

// True when the bytes received so far, `answer`, end the exchange without waiting for the time-out:
// the expected count is reached, or a complete exception answer (station, function | 0x80, good
// CRC, 5 bytes) has come.
bool answerComplete(std::span<const UBYTE> request, std::span<const UBYTE> answer);

// Classifies a finished exchange from the request sent and every answer byte received; `timedOut`
// when the time-out ended it. First matching rule wins: nothing at the time-out → RX_CHK_NULL;
// 5 bytes: CRC, then an exception (code 2 → RX_CHK_MOD_ERR1, 3 → RX_CHK_MOD_ERR2, other codes
// RX_CHK_OTHER_ERR with exceptionCode set) from the right station and function; the expected count:
// CRC, then station, function, byte count (reads) and echo (writes); anything else RX_CHK_OTHER_ERR.
// A request shorter than 6 bytes gives RX_CHK_OTHER_ERR.
AnswerCheck classifyAnswer(std::span<const UBYTE> request, std::span<const UBYTE> answer, bool timedOut);

// "02 Illegal data address": the exception code and its name.
QString exceptionText(int code);
// "station 02, request to 01": what the failed check found, for the log.
QString wrongAnswerText(AnswerFault fault, std::span<const UBYTE> request, std::span<const UBYTE> answer);

// "01 03 00 " : each byte as two upper-case hex digits followed by one space.
QString byteList(std::span<const UBYTE> bytes);

// Local time as written at the start of every log line: "yyyy-mm-dd hh:nn:ss:zzz".
QString logTimeStamp();
