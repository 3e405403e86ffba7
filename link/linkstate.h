#pragma once
// The state of one Modbus link, the link's own (link/linkchannel.h).
#include <QtGlobal>

#include <array>
#include <atomic>

#include "core/globals.h"

class LinkChannel;

// CommIdleFlag: true while no request is in flight. Besides the flag the word numbers the claims of
// the link, so that the end of an exchange frees the link only for the claim it was sent under: an
// exchange that was taken over can never free the claim of the owner that took over. Read it from
// any thread; only LinkChannel changes it (link/linkchannel.h).
class CommIdleWord {
  public:
    static constexpr quint64 kBusy = 1;  // low bit: busy; the bits above it: the number of the claim

    BOOL load() const { return (word_.load() & kBusy) == 0; }
    operator BOOL() const { return load(); }

  private:
    friend class LinkChannel;
    // Busy at start: nothing is sent before an owner has opened the port and taken the link.
    std::atomic<quint64> word_{kBusy};
};

// State of one Modbus link, the link's own (see link/linkchannel.h): owners reach the link through
// their sessions, never through this. RxBuf and TxBuf are written only on the link thread; everything
// another thread may read is atomic.
struct LinkState {
    std::array<UBYTE, kRxBufSize> RxBuf{};
    std::array<UBYTE, kTxBufSize> TxBuf{};
    std::atomic<SLONG> RxdCnt{0};
    std::atomic<int> RxCntExpect{0};  // bytes; 0 for a broadcast, which no drive answers
    CommIdleWord CommIdleFlag;
};
