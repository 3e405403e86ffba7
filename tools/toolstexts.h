#pragma once
// The command tools' texts: Command Single and Command Sequence. Keys and English texts of section "Texts" of
// the language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class ToolsTx : int {
    // Command Single, Command Sequence, the Scope's port line and the Option dialog's refusals (the
    // texts of the shell and the command tools).
    CmdSingleOpened,
    CmdSingleOpenError,
    CmdSingleLost,  // %1 why
    CmdSingleNotRead,
    CmdSingleBadId,        // %1 the ID
    CmdSingleBadPara,      // %1 the address
    CmdSingleBadHexAddr,   // %1 the address
    CmdSingleBadLength,    // %1 the length, %2 the most
    CmdSingleBadHexValue,  // %1 the text
    CmdSingleBadDecValue,  // %1 the text
    CmdSingleHexTooLong,   // %1 the text
    CmdSingleNoValue,
    SeqNoneChosen,
    SeqCommandError,  // %1 row, %2 Sequence.Wrong*
    SeqPortError,
    SeqWorking,
    SeqPortLost,
    SeqStopped,  // %1 why
    SeqSaveNoneChosen,
    SeqSaveRowError,  // %1 row, %2 Sequence.Wrong*
    SeqWrongLength,
    SeqWrongCommand,
    SeqWrongDelay,
    SeqDelayRange,
    SeqCountRange,
    SeqBroadcastRead,
    SeqSaved,  // %1 count, %2 the file
    Count
};

// Every text of ToolsTx, in its order.
std::span<const UiTextEntry> textCatalogue(ToolsTx);
