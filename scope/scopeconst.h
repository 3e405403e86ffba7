#pragma once
// Constant tables of the Scope: sign names, channel colours, cursor kinds and status-lamp masks.
#include <QString>
#include <QtGlobal>

#include <array>

#include "core/types.h"

constexpr int kScopeChannels = 8;
constexpr int kStatusLamps = 6;

// Channel grid columns.
constexpr int GRID_COL0_CHANNEL = 0;
constexpr int GRID_COL1_EN = 1;
constexpr int GRID_COL2_COLOR = 2;
constexpr int GRID_COL3_VALUE = 3;
constexpr int GRID_COL4_STATUS = 4;
constexpr int GRID_COL5_GAIN = 5;
constexpr int GRID_COL6_SIGN = 6;
constexpr int GRID_COL7_STATUS_IDX = 7;

inline const std::array<QString, 3> STR_SIGN = {QStringLiteral("Hex"), QStringLiteral("Signed"),
                                                QStringLiteral("Unsigned")};
// 0xRRGGBB, the same layout as QRgb, so that QColor takes them as they are.
constexpr std::array<unsigned int, kScopeChannels> CH_COLORS = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF,
                                                                0x808000, 0x00FFFF, 0x000000, 0x800000};
// Cursor kind of each cursor line: 0 vertical line, 1 period, 2 peak-peak.
constexpr std::array<UBYTE, 5> LN_TP = {0, 1, 1, 2, 2};
// Run-status bit tested for each lamp, and the level of that bit that lights it.
constexpr std::array<UWORD, kStatusLamps> MASK1 = {0x0001, 0x0001, 0x0002, 0x0002, 0x0100, 0x0200};
constexpr std::array<UBYTE, kStatusLamps> MASK2 = {1, 0, 0, 1, 1, 1};
