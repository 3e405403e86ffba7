/*
 * Tries each offset in the received bytes as the start of a frame, comparing station and function
 * before the CRC, and stops at the first frame that passes all three.
 */
#include "link/answersearch.h"

#include "link/modbus.h"

namespace {
bool stationFits(UBYTE requested, UBYTE answered) {
    // A drive answers station 255 as itself, never as the broadcast address.
    return requested == kAnyStation ? answered != kBroadcastStation : answered == requested;
}
}  // namespace

AnswerSearch findAnswer(std::span<const UBYTE> request, std::span<const UBYTE> received) {
    AnswerSearch out;
    if (request.size() < 6 || request[0] == kBroadcastStation) return out;
    const int answerLength = expectedAnswerLength(request);
    const int size = int(received.size());
    for (int at = 0; at + 1 < size; ++at) {
        if (!stationFits(request[0], received[size_t(at)])) continue;
        const UBYTE function = received[size_t(at + 1)];
        int length = 0;
        if (function == request[1])
            length = answerLength;
        else if (function == (request[1] | 0x80))
            length = 5;
        // Length stays 0 when the function does not fit; a frame running past the received bytes
        // may still be arriving, so it is not called damaged.
        if (length < 4 || at + length > size) continue;
        if (crcMatches(received.subspan(size_t(at), size_t(length)))) {
            out.found = AnswerSearch::Found::Answer;
            out.offset = at;
            out.length = length;
            return out;
        }
        // Only a misfit at offset 0 counts as damaged, and the search goes on: an intact frame
        // further along overwrites this result.
        if (at == 0) {
            out.found = AnswerSearch::Found::Damaged;
            out.length = length;
        }
    }
    return out;
}
