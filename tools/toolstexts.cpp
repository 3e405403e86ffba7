/*
 * Holds the keys and English texts of the command tools in one constant table and hands it out as
 * a span. The table and the ToolsTx enum are tied together by position alone, so both must be
 * changed together.
 */
#include "tools/toolstexts.h"

#include <array>

namespace {

// Entry n belongs to the enumerator with value n: CmdSingleLost is 2 and takes the third line. One
// entry too many does not compile, but a missing one does and leaves an empty entry at the end.
// The %1 and %2 marks must match the arguments noted beside the enumerators.
constexpr std::array<UiTextEntry, size_t(ToolsTx::Count)> kTexts = {{
    {"CmdSingle.Opened", "Com Port Oppened."},
    {"CmdSingle.OpenError", "Com Port Open Error!"},
    {"CmdSingle.Lost", "Com Port Lost: %1"},
    {"CmdSingle.NotRead", "not read"},
    {"CmdSingle.BadId", "Nothing sent: ID %1 is not 1 to 255."},
    {"CmdSingle.BadPara", "Nothing sent: Address \"%1\" is not a parameter number 0 to 9999."},
    {"CmdSingle.BadHexAddr", "Nothing sent: Address \"%1\" is not 1 to 4 hexadecimal digits."},
    {"CmdSingle.BadLength", "Nothing sent: Length %1 is not 1 to %2."},
    {"CmdSingle.BadHexValue", "Nothing sent: Hex \"%1\" is not a hexadecimal value."},
    {"CmdSingle.BadDecValue", "Nothing sent: Dec \"%1\" is not a value 0 to 65535."},
    {"CmdSingle.HexTooLong", "Nothing sent: Hex \"%1\" has more than 4 digits."},
    {"CmdSingle.NoValue", "Nothing sent: type the value to write in Hex or Dec."},
    {"Sequence.NoneChosen", "No Command Chosen"},
    {"Sequence.CommandError", "Command Error in row %1: %2"},
    {"Sequence.PortError", "COM Port Can't Be Opened"},
    {"Sequence.Working", "Working..."},
    {"Sequence.PortLost", "COM Port Lost"},
    {"Sequence.Stopped", "The sequence was stopped. %1"},
    {"Sequence.SaveNoneChosen", "[Save Err] No Commands Chosen"},
    {"Sequence.SaveRowError", "[Save Err] Row %1: %2"},
    {"Sequence.WrongLength", "Wrong Command Length (Length = 6)"},
    {"Sequence.WrongCommand", "Wrong Command"},
    {"Sequence.WrongDelay", "Wrong Delay Time"},
    {"Sequence.DelayRange", "Delay Time Out Of Range (20ms < Delay < 12hour)"},
    {"Sequence.CountRange", "Register Count Out Of Range (Count <= 125)"},
    {"Sequence.BroadcastRead", "Broadcast Read (No Drive Answers ID 0)"},
    {"Sequence.Saved", "%1 chosen commands saved to %2."},
}};

}  // namespace

// The argument's type alone selects this overload; its value is ignored. The span stays valid
// because the table is static.
std::span<const UiTextEntry> textCatalogue(ToolsTx) {
    return kTexts;
}
