#pragma once
// How the answers of a drive's identification registers read (link/registers.h: group count 0x2111,
// drive type and model 0x2504, the group directory, build words 0x241E). The Parameters Manage drive
// link and the Scope each keep their own order of steps and their own pacing, and decode here.
#include <QtGlobal>

#include "core/types.h"

namespace driveid {

// 0x2111: the number of parameter groups. The parameter link takes the low byte; the Scope checks
// the whole word against the groups its monitor map needs.
constexpr UBYTE groupCountByte(UWORD word) {
    return UBYTE(word & 0xFF);
}

// 0x2504: the drive-type byte (high nibble the family, low nibble the series) and the model byte.
struct DriveTypeWord {
    UBYTE type = 0;
    UBYTE model = 0;
};
constexpr DriveTypeWord driveTypeOf(UWORD word) {
    return {UBYTE(word >> 8), UBYTE(word & 0xFF)};
}

// A group directory entry: the low byte is the highest parameter index of the group.
constexpr UBYTE groupLastIndexByte(UWORD word) {
    return UBYTE(word & 0xFF);
}

// 0x241E and 0x241F: the two build words as one number, the first word high, for comparing builds.
constexpr quint32 buildNumberOf(UWORD build1, UWORD build2) {
    return quint32(build1) << 16 | build2;
}

}  // namespace driveid
