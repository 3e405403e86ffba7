#pragma once
// Fixed-width names used throughout the program.
#include <cstdint>
#include <vector>

using UBYTE = std::uint8_t;
using SBYTE = std::int8_t;
using UWORD = std::uint16_t;
using SWORD = std::int16_t;
using ULONG = std::uint32_t;
using SLONG = std::int32_t;
using BOOL = bool;

// Growable array of bytes; every request and answer frame is one.
using TAByte = std::vector<UBYTE>;
