#pragma once
// The texts of the widgets every window shares: the user manual. Keys and English texts of section "Texts" of
// the language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class WidgetsTx : int {
    ManualMissing,    // %1 the path
    ManualNoProgram,  // %1 the path
    Count
};

// Every text of WidgetsTx, in its order.
std::span<const UiTextEntry> textCatalogue(WidgetsTx);
