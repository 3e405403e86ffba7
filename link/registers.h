#pragma once
// The drive's Modbus register map as the program relies on it. A register address is
// group × 256 + index; every register is 16 bits, high byte first.
#include "core/types.h"

namespace reg {

constexpr UWORD GROUP_COUNT = 0x2111;  // low byte: number of parameter groups N
constexpr UWORD DRIVE_TYPE = 0x2504;   // high: type byte, low: model byte
constexpr UWORD BUILD_WORD1 = 0x241E;  // two build words, read together
constexpr UWORD BUILD_WORD2 = 0x241F;
constexpr UWORD VERSION_WORD = 0x0007;  // published version word
constexpr UWORD MAP_SWITCH = 0x0D00;    // 1 while the monitor map is edited, 0 after
constexpr UWORD MONITOR_BASE = 0x2410;  // monitor variable i at MONITOR_BASE + i
constexpr int MONITOR_COUNT = 64;
constexpr UWORD RUN_STATUS = 0x2418;  // monitor variable 8
constexpr int MAP_GROUP = 13;         // the monitor map is the last MAP_COUNT parameters of it
constexpr int MAP_COUNT = 9;
constexpr int DESCRIPTOR_WORDS = 20;  // read of one parameter descriptor
constexpr int GROUP_MAX = 16;

constexpr UWORD address(int group, int index) {
    return UWORD(group * 256 + index);
}
// Group directory: low byte of (N + 1) × 256 + g is the highest parameter index of group g.
constexpr UWORD groupDirectory(int groupCount, int group) {
    return address(groupCount + 1, group);
}

// Parameter descriptor, register offsets within the 20-register read.
namespace desc {
constexpr int VALUE = 0;
constexpr int MAX = 1;
constexpr int MIN = 2;
constexpr int ATTR = 3;
constexpr int DEFAULT = 4;
constexpr int DESCRIPTION = 5;  // 11 registers, 22 bytes
constexpr int DESCRIPTION_BYTES = 22;
constexpr int UNIT = 16;  // 4 registers, 8 bytes
constexpr int UNIT_BYTES = 8;
}  // namespace desc

// Attribute word of a parameter.
namespace attr {
constexpr UWORD READ_ONLY = 0x0008;
constexpr UWORD SIGNED = 0x0080;
constexpr UWORD DECIMALS_MASK = 0x0300;
constexpr int DECIMALS_SHIFT = 8;
constexpr UWORD HIDDEN = 0x8000;
}  // namespace attr

// Run-status word, monitor variable 8.
namespace runsta {
constexpr UWORD RUNNING = 0x0001;
constexpr UWORD REVERSE = 0x0002;
constexpr UWORD ERROR = 0x0100;
constexpr UWORD WARNING = 0x0200;
}  // namespace runsta

// Station numbers.
constexpr UBYTE STATION_PARAMS = 255;
constexpr UBYTE STATION_SCOPE = 1;

// Modbus function and exception codes.
constexpr UBYTE FN_READ_HOLDING = 3;
constexpr UBYTE FN_WRITE_SINGLE = 6;
constexpr UBYTE EX_ILLEGAL_ADDRESS = 2;
constexpr UBYTE EX_ILLEGAL_VALUE = 3;

}  // namespace reg
