#pragma once
// The shell's texts: the main window's status bar, the Option dialog's refusals and a settings file
// not written. Keys and English texts of section "Texts" of the
// language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class ShellTx : int {
    SimulatedDrive,
    ParaMagLink,  // %1 the parameter window's link text
    OptionNoHost,
    OptionBadHost,  // %1 the host
    OptionBadPort,  // %1 the port
    OptionNoDirectory,
    OptionNoSpace,
    OptionSpaceWarning,
    // Option and COM Setup: a settings file not written; the file system's reason comes before it.
    SettingsNotSaved,
    Count
};

// Every text of ShellTx, in its order.
std::span<const UiTextEntry> textCatalogue(ShellTx);
