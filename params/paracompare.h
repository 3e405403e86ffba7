#pragma once
// Parameter compare: the rows of the compare grid for one of six modes, one table against its
// defaults or two tables against each other, and the carrying of the grid's check boxes back into
// the tables. Values are compared as numbers where both parse ("10" and "10.0" of a one-decimal
// row are equal, see sameValue()); two tables are paired by Pr.No. Nothing here changes a table
// except carryCompareToggle().
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "params/paratable.h"

// Compare modes, the item index of the mode dialog.
constexpr UBYTE CPMD_F1_DEF = 0;
constexpr UBYTE CPMD_F2_DEF = 1;
constexpr UBYTE CPMD_DR_DEF = 2;
constexpr UBYTE CPMD_F1_F2 = 3;
constexpr UBYTE CPMD_F1_DR = 4;
constexpr UBYTE CPMD_F2_DR = 5;
constexpr int kCompareModes = 6;

// Item texts of the mode dialog, also shown beside "Compare Mode:".
extern const std::array<QString, kCompareModes> kCompareModeTexts;

// The compare grid's eleven columns: the parameter grid's first ten, then "Note".
constexpr int kCompareColumns = 11;
constexpr int COL_NOTE = 10;
extern const std::array<QString, kCompareColumns> kCompareTitles;

// Whether a mode can run now.
enum class CompareCheck {
    Ok,
    BadMode,          // not 0-5
    NotLoaded,        // a table of the mode is not loaded
    DriveTypeDiffer,  // two tables of different drive-type bytes
};
CompareCheck compareRequirement(const ParaTables &tables, UBYTE mode);

// One grid row below the title row.
struct CompareRow {
    enum class Kind {
        Data,         // a table row: columns 0-9 from PR_CHK...PR_ATT, the table's name in Note
        Placeholder,  // the table lacks this row: "X", "-" in columns 1-9, the table's name
        Separator,    // "X" and nothing else, after each pair of two-table modes
    };
    Kind kind = Kind::Data;
    std::array<QString, kCompareColumns> cells;
    UBYTE table = 0;  // Data: table index the row comes from
    int row = -1;     // Data: row index in that table
};

struct CompareResult {
    UBYTE mode = 0;
    std::vector<CompareRow> rows;  // grid row r (r >= 1) is rows[r - 1]
    // Generation of each table when the result was made; only the mode's tables are checked.
    std::array<quint64, 3> generations{};

    bool differs() const { return !rows.empty(); }
    // The tables of the mode are still the ones compared: none was closed or reloaded since.
    bool isCurrent(const ParaTables &tables) const;
};

// The two tables of a two-table mode (3-5) or the one table of a defaults mode (0-2, both equal).
std::pair<UBYTE, UBYTE> compareTables(UBYTE mode);

// Runs the compare of mode; nullopt (and the reason in *check) when its requirement does not hold,
// in which case the window leaves the previous result and page as they were.
std::optional<CompareResult> ParaCompare(const ParaTables &tables, UBYTE mode, CompareCheck *check = nullptr);

// The user ticked (checked) or unticked the box of grid row gridRow (title row 0). Carries it into
// PR_CHK of the row's table and into the result, and returns the text the box now shows ("V" or
// "X"). A row that is not "Writable" cannot be selected and shows "X", as in the parameter grids.
// Nothing is carried from a separator or placeholder row, from a row outside the result, or from a
// result that is no longer current (the window then clears it): nullopt.
std::optional<QString> carryCompareToggle(CompareResult &result, int gridRow, bool checked,
                                          ParaTables &tables);
