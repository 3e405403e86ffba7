/*
 * Lends out a constant table of message keys and English texts.
 */
#include "widgets/widgettexts.h"

#include <array>

namespace {

// Count fixes the size, not the order: rows must follow WidgetsTx.
constexpr std::array<UiTextEntry, size_t(WidgetsTx::Count)> kTexts = {{
    {"Manual.Missing", "The user manual %1 is missing."},
    {"Manual.NoProgram", "No program to open %1 was found."},
}};

}  // namespace

std::span<const UiTextEntry> textCatalogue(WidgetsTx) {
    return kTexts;
}
