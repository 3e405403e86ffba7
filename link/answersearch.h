#pragma once
// Finding the answer to a request among the bytes a serial line delivered. A line carries more than
// the answer: a transceiver turning round or a USB adapter hands over a stray byte before or after
// it, and on a bus of several drives another station's frame may pass. The answer is the first
// complete frame in the bytes whose CRC is right, whose function is the request's (or its
// exception) and whose station is the request's (any but 0 for a request to station 255); what
// lies around it is dropped. Pure functions, like core/modbus.h.
#include <span>

#include "core/types.h"

struct AnswerSearch {
    enum class Found {
        Nothing,  // no answer in the bytes yet
        Answer,   // the answer, at `offset`
        Damaged   // no answer, but the bytes from the first one on have the head and the length of
                  // the answer and a wrong CRC: a corrupted answer, ending the exchange as one
    };
    Found found = Found::Nothing;
    int offset = 0;  // where the frame starts in the bytes
    int length = 0;  // its bytes, CRC included
};

// Looks for the answer to the 8-byte `request` in `received`, the bytes of the exchange so far.
AnswerSearch findAnswer(std::span<const UBYTE> request, std::span<const UBYTE> received);
