/*
 * Keeps the shell's keys and English texts in a constant table and hands it out as a view, which
 * stays valid for the whole run.
 */
#include "shell/shelltexts.h"

#include <array>

namespace {

// Position ties a row to its enumerator: OptionBadPort is 4, so its text must be the fifth row.
// Too many rows fail to compile, but a forgotten one compiles and shifts those after it.
constexpr std::array<UiTextEntry, size_t(ShellTx::Count)> kTexts = {{
    {"Port.Simulated", "simulated drive"},
    {"Port.ParaMagLink", "Parameters Manage: %1"},
    {"Option.NoHost",
     "[TabSheet Communication Set Error]:No host given. Enter the address or name of the device server or "
     "gateway."},
    {"Option.BadHost",
     "[TabSheet Communication Set Error]:\"%1\" is neither an IP address nor a host name. Enter an address "
     "such as 192.168.1.20 or a name such as gateway.plant.local."},
    {"Option.BadPort",
     "[TabSheet Communication Set Error]:The TCP port %1 is outside 1 to 65535. Device servers and gateways "
     "usually serve Modbus on port 502."},
    {"Option.NoDirectory", "[TabSheet Scope Set Error]:Directory Specified Dose Not Exists."},
    {"Option.NoSpace", "[TabSheet Scope Set Error]:Disk Dose Not Have Enough Space."},
    {"Option.SpaceWarning", "The settings are saved; scope recordings may not fit on that volume."},
    {"Settings.NotSaved", "The settings were not saved."},
}};

}  // namespace

std::span<const UiTextEntry> textCatalogue(ShellTx) {
    return kTexts;
}
