#pragma once
// The link's texts: the state of the shared port. Keys and English texts of section "Texts" of the
// language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class LinkTx : int {
    // Main window status bar.
    PortOpen,
    PortClosed,
    PortLost,
    Count
};

// Every text of LinkTx, in its order.
std::span<const UiTextEntry> textCatalogue(LinkTx);
