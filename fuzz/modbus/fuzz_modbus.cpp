// The receive path and the classification of an exchange: a request, then arbitrary answer bytes that
// arrive split at arbitrary points, collected the way the shared port's reader collects them (into
// RxBuf, surplus beyond it dropped, the check requested when the count reaches the expected length or
// by the time-out) and classified.
//
// Input layout: 6 bytes request head (station, function, address, count or value; the CRC is
// appended), 1 byte number of chunks N, N bytes chunk lengths, then the answer bytes. Answer bytes
// left after the last chunk arrive as one more chunk.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/modbus.h"

#define FUZZ_CHECK(cond)               \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

namespace {
bool crcHolds(const std::array<UBYTE, kRxBufSize> &buf, SLONG count) {
    if (count < 3) return false;
    const UWORD crc = CrcCalc(UBYTE(count - 3), buf.data());
    return buf[size_t(count - 2)] == (crc & 0xFF) && buf[size_t(count - 1)] == (crc >> 8);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7) return 0;
    TAByte request(data, data + 6);
    appendCrc(request);
    FUZZ_CHECK(request.size() == 8);
    const UBYTE expect = expectedAnswerLength(request);

    size_t pos = 6;
    const size_t chunks = data[pos++];
    const size_t lengthsAt = pos;
    pos = std::min(size, pos + chunks);
    const size_t chunkCount = pos - lengthsAt;

    std::array<UBYTE, kRxBufSize> buf{};
    SLONG cnt = 0;
    SLONG RX_STA = RX_STA_OT;
    for (size_t c = 0; c <= chunkCount && pos < size && RX_STA == RX_STA_OT; ++c) {
        const size_t len = c < chunkCount ? size_t(data[lengthsAt + c]) : size - pos;
        const size_t end = std::min(size, pos + len);
        for (; pos < end; ++pos) {
            if (cnt >= kRxBufSize) continue;  // surplus beyond RxBuf is dropped
            buf[size_t(cnt++)] = data[pos];
        }
        if (cnt == expect) RX_STA = RX_STA_READY;
    }

    const SLONG cls = classifyExchange(RX_STA, cnt, expect, buf);
    FUZZ_CHECK(cls >= RX_CHK_NULL && cls <= RX_CHK_OTHER_ERR);
    FUZZ_CHECK((cls == RX_CHK_NULL) == (RX_STA == RX_STA_OT && cnt == 0));
    if (cls == RX_CHK_PASS) FUZZ_CHECK(cnt == expect && crcHolds(buf, cnt));
    if (cls == RX_CHK_MOD_ERR1 || cls == RX_CHK_MOD_ERR2)
        FUZZ_CHECK(cnt == 5 && (buf[1] & 0x80) && crcHolds(buf, 5));
    (void)byteList(std::span<const UBYTE>(buf.data(), size_t(cnt)));
    return 0;
}
