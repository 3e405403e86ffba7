// The receive path and the classification of an exchange: a request, then arbitrary answer bytes that
// arrive split at arbitrary points, collected the way the shared port's reader collects them (into
// RxBuf, surplus beyond it dropped, the exchange ended as soon as the answer is complete or else by
// the time-out) and classified.
//
// Input layout: 6 bytes request head (station, function, address, count or value; the CRC is
// appended), 1 byte number of chunks N, N bytes chunk lengths, then the answer bytes. Answer bytes
// left after the last chunk arrive as one more chunk.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/modbus.h"

#define FUZZ_CHECK(cond)               \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7) return 0;
    TAByte request(data, data + 6);
    appendCrc(request);
    FUZZ_CHECK(request.size() == 8);
    const int expect = expectedAnswerLength(request);
    FUZZ_CHECK(expect >= 0);    // may exceed RxBuf: the row check refuses such reads, the link must not
    if (expect == 0) return 0;  // a broadcast awaits no answer: bytes after it are noise, dropped

    size_t pos = 6;
    const size_t chunks = data[pos++];
    const size_t lengthsAt = pos;
    pos = std::min(size, pos + chunks);
    const size_t chunkCount = pos - lengthsAt;

    std::array<UBYTE, kRxBufSize> buf{};
    size_t cnt = 0;
    bool complete = false;
    for (size_t c = 0; c <= chunkCount && pos < size && !complete; ++c) {
        const size_t len = c < chunkCount ? size_t(data[lengthsAt + c]) : size - pos;
        const size_t end = std::min(size, pos + len);
        for (; pos < end && !complete; ++pos) {
            if (cnt >= buf.size()) continue;  // surplus beyond RxBuf is dropped
            buf[cnt++] = data[pos];
            complete = answerComplete(request, std::span<const UBYTE>(buf.data(), cnt));
        }
    }

    const std::span<const UBYTE> answer(buf.data(), cnt);
    const AnswerCheck check = classifyAnswer(request, answer, !complete);
    FUZZ_CHECK(check.cls >= RX_CHK_NULL && check.cls <= kRxChkWrongAnswer);
    FUZZ_CHECK((check.cls == RX_CHK_NULL) == (!complete && cnt == 0));
    if (check.cls == RX_CHK_PASS) FUZZ_CHECK(int(cnt) == expect && cnt >= 4 && crcMatches(answer));
    if (check.cls == RX_CHK_MOD_ERR1 || check.cls == RX_CHK_MOD_ERR2)
        FUZZ_CHECK(cnt == 5 && (buf[1] & 0x80) && crcMatches(answer));
    (void)byteList(answer);
    if (check.cls == kRxChkWrongAnswer) (void)wrongAnswerText(check.fault, request, answer);
    if (check.exceptionCode >= 0) (void)exceptionText(check.exceptionCode);
    return 0;
}
