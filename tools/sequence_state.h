#pragma once
// What a running Command Sequence shares between its worker and the UI thread (tools/sequence_runner.h
// owns it).
#include <array>
#include <atomic>

#include "core/globals.h"

struct SequenceState {
    std::array<std::array<UBYTE, 8>, CMD_NUMS> TxCmdAry{};
    std::atomic<UBYTE> CmdIdx{0};
    std::atomic<UBYTE> CmdIdxLast{0};
    std::atomic<ULONG> SendCt{0};
    std::atomic<ULONG> ModErrCt{0};
    std::atomic<ULONG> CrcErrCt{0};
    std::atomic<ULONG> OverlapErrCt{0};
    std::atomic<ULONG> TmOutCt{0};
};
