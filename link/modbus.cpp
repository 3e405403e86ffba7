/*
 * Builds Modbus RTU requests and judges their answers, with one CRC routine under both. While
 * bytes arrive, answerComplete tells whether the exchange can end early; once it has ended,
 * classifyAnswer gives the verdict, and both measure the answer against expectedAnswerLength. The
 * fault it reports can then go to wrongAnswerText together with the same request and answer, to be
 * put into words for the log.
 */
#include "link/modbus.h"

#include <QDateTime>

UWORD CrcCalc(UBYTE CNT, const UBYTE *P) {
    UWORD crc = 0xFFFF;
    // The index is an int because the bound is inclusive: a UBYTE counter could never pass a CNT
    // of 255, and the loop would not end.
    for (int i = 0; i <= CNT; ++i) {
        crc ^= P[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? UWORD((crc >> 1) ^ 0xA001) : UWORD(crc >> 1);
    }
    return crc;
}

int expectedAnswerLength(std::span<const UBYTE> request) {
    if (request.size() < 6) return 8;
    if (request[0] == kBroadcastStation) return 0;
    // High byte first, and held in an int: a quantity of 65535 gives a length of 131075 instead of
    // wrapping to a small one that a short answer could match.
    const int quantity = (int(request[4]) << 8) | request[5];
    switch (request[1]) {
        case 1:  // coils and discrete inputs: a bit each, packed eight to a byte
        case 2:
            // Rounds up to whole bytes: 10 coils need (10 + 7) / 8 = 2 data bytes, so the answer
            // has 7. The 5 are station, function, byte count and the two CRC bytes.
            return 5 + (quantity + 7) / 8;
        case 3:
        case 4:
            return 5 + 2 * quantity;
        default:  // 05, 06, 15 and 16 echo address and value or quantity; others are taken alike
            return 8;
    }
}

void appendCrc(TAByte &frame) {
    // Room for the CRC has to exist first, as putCrc overwrites the last two bytes.
    frame.resize(frame.size() + 2);
    putCrc(frame);
}

void putCrc(std::span<UBYTE> frame) {
    // Size less 3 is the index of the last byte before the CRC: 5 for a frame of 8 bytes.
    const UWORD crc = CrcCalc(UBYTE(frame.size() - 3), frame.data());
    frame[frame.size() - 2] = UBYTE(crc & 0xFF);
    frame[frame.size() - 1] = UBYTE(crc >> 8);
}

bool crcMatches(std::span<const UBYTE> frame) {
    // The upper bound keeps the index within a UBYTE, 254 at most. The longest answer that can
    // match is thus the 257 bytes of a 126-register read.
    if (frame.size() < 4 || frame.size() > 257) return false;
    const UWORD crc = CrcCalc(UBYTE(frame.size() - 3), frame.data());
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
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

namespace {
bool stationMatches(std::span<const UBYTE> request, std::span<const UBYTE> answer) {
    return request[0] == kAnyStation || answer[0] == request[0];
}

bool isExceptionFor(std::span<const UBYTE> request, std::span<const UBYTE> answer) {
    // The size test comes first because the later ones index into the answer.
    return answer.size() == 5 && (answer[1] & 0x80) && stationMatches(request, answer) &&
           (answer[1] & 0x7F) == request[1] && crcMatches(answer);
}
}  // namespace

bool answerComplete(std::span<const UBYTE> request, std::span<const UBYTE> answer) {
    if (request.size() < 6 || answer.empty()) return false;
    // A refused read of 2 registers ends at 5 bytes instead of 9; without the second test it would
    // wait for the time-out. The length must be equal, so a tenth byte arriving with the ninth
    // leaves the exchange incomplete.
    return int(answer.size()) == expectedAnswerLength(request) || isExceptionFor(request, answer);
}

AnswerCheck classifyAnswer(std::span<const UBYTE> request, std::span<const UBYTE> answer, bool timedOut) {
    AnswerCheck out;
    if (request.size() < 6) {
        out.cls = RX_CHK_OTHER_ERR;
        return out;
    }
    if (request[0] == kBroadcastStation) {  // nobody answers a broadcast; it passes once written
        out.cls = RX_CHK_PASS;
        return out;
    }
    // Without a time-out, an empty answer goes on to the length check and becomes
    // RX_CHK_OTHER_ERR.
    if (timedOut && answer.empty()) return out;  // RX_CHK_NULL
    const auto wrong = [&](AnswerFault fault) {
        out.cls = kRxChkWrongAnswer;
        out.fault = fault;
        return out;
    };
    // Judged before the expected length, since an exception has 5 bytes whatever was asked for.
    // The CRC goes first: in a damaged frame, neither the station nor the function byte means
    // anything.
    if (answer.size() == 5) {
        if (!crcMatches(answer)) {
            out.cls = RX_CHK_CRC_ERR;
            return out;
        }
        // Stands for 5 good bytes without the exception bit, and for exception codes other than 2
        // and 3.
        out.cls = RX_CHK_OTHER_ERR;
        if (!(answer[1] & 0x80)) return out;
        if (!stationMatches(request, answer)) return wrong(AnswerFault::Station);
        if ((answer[1] & 0x7F) != request[1]) return wrong(AnswerFault::Function);
        out.exceptionCode = answer[2];
        if (answer[2] == 2) out.cls = RX_CHK_MOD_ERR1;
        if (answer[2] == 3) out.cls = RX_CHK_MOD_ERR2;
        return out;
    }
    const int expected = expectedAnswerLength(request);
    if (int(answer.size()) != expected || expected < 4) {
        out.cls = RX_CHK_OTHER_ERR;
        return out;
    }
    if (!crcMatches(answer)) {
        out.cls = RX_CHK_CRC_ERR;
        return out;
    }
    if (!stationMatches(request, answer)) return wrong(AnswerFault::Station);
    if (answer[1] != request[1]) return wrong(AnswerFault::Function);
    const UBYTE function = request[1];
    // The length already fits the request, so this catches a count byte that disagrees with it:
    // for 10 registers, 25 - 5 = 20 is required.
    if (function >= 1 && function <= 4 && int(answer[2]) != expected - 5)
        return wrong(AnswerFault::ByteCount);
    // Bytes 2 to 5 hold the address and the value or quantity. Functions outside both lists pass
    // on length, CRC, station and function alone.
    if ((function == 5 || function == 6 || function == 15 || function == 16) &&
        !std::equal(request.begin() + 2, request.begin() + 6, answer.begin() + 2))
        return wrong(AnswerFault::Echo);
    out.cls = RX_CHK_PASS;
    return out;
}

QString exceptionText(int code) {
    static const char *const kNames[] = {nullptr,
                                         "Illegal function",
                                         "Illegal data address",
                                         "Illegal data value",
                                         "Slave device failure",
                                         "Acknowledge",
                                         "Slave device busy",
                                         nullptr,
                                         "Memory parity error",
                                         nullptr,
                                         "Gateway path unavailable",
                                         "Gateway target device failed to respond"};
    const QString hex = QStringLiteral("%1").arg(code & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    // The code is the index, so the null entries hold the places of 0, 7 and 9, which read as
    // unknown just like codes beyond the table.
    const char *name = code >= 0 && code < int(std::size(kNames)) ? kNames[code] : nullptr;
    return hex + u' ' + (name ? QString::fromLatin1(name) : QStringLiteral("Unknown exception"));
}

QString wrongAnswerText(AnswerFault fault, std::span<const UBYTE> request, std::span<const UBYTE> answer) {
    if (request.size() < 6 || answer.size() < 3) return {};
    const auto hex = [](std::span<const UBYTE> b) { return byteList(b).trimmed(); };
    switch (fault) {
        case AnswerFault::Station:
            return QStringLiteral("station %1, request to %2")
                .arg(hex(answer.first(1)), hex(request.first(1)));
        case AnswerFault::Function:
            return QStringLiteral("function %1, request %2")
                .arg(hex(answer.subspan(1, 1)), hex(request.subspan(1, 1)));
        case AnswerFault::ByteCount:
            // A ByteCount fault comes only after the length matched the request, so the answer's
            // own size gives the expected count: 25 bytes give 20, shown as "14".
            return QStringLiteral("byte count %1, expected %2")
                .arg(hex(answer.subspan(2, 1)))
                .arg(QStringLiteral("%1")
                         .arg((int(answer.size()) - 5) & 0xFF, 2, 16, QLatin1Char('0'))
                         .toUpper());
        case AnswerFault::Echo:
            // The check at the top assures only 3 bytes, and the echo reaches to the sixth.
            if (answer.size() < 6) return {};
            return QStringLiteral("echo %1, request %2")
                .arg(hex(answer.subspan(2, 4)), hex(request.subspan(2, 4)));
        case AnswerFault::Transaction:
            return QStringLiteral("the answer of another transaction");
        case AnswerFault::Framing:
        case AnswerFault::None:
            break;
    }
    return {};
}

QString byteList(std::span<const UBYTE> bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    // Three characters a byte, counting the space that also follows the last one; wrongAnswerText
    // trims it off.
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
