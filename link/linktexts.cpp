#include "link/linktexts.h"

#include <array>

namespace {

constexpr std::array<UiTextEntry, size_t(LinkTx::Count)> kTexts = {{
    {"Port.Open", "Port open"},
    {"Port.Closed", "Port closed"},
    {"Port.Lost", "Port lost"},
}};

}  // namespace

std::span<const UiTextEntry> textCatalogue(LinkTx) {
    return kTexts;
}
