#pragma once
// Values of a parameter row as the drive holds them. A value text with the row's decimals is a
// 16-bit register word, signed or unsigned as the row's attribute says; this is the one place that
// decides whether a ticked row may be written (window and CLI alike) and whether two value texts
// are the same value (compare and the grid's "differs from default" colour).
#include <QString>

#include <optional>
#include <vector>

#include "link/fixedpoint.h"
#include "texts/reason.h"
#include "params/paratable.h"

// The row's format (link/fixedpoint.h): decimals from PR_DOT, sign from bit 7 of PR_ATT2; nullopt
// when PR_DOT is not a digit 0-3 or PR_ATT2 is not a 16-bit word.
std::optional<ValueFormat> valueFormat(const ParaRecord &row);

// Two value texts of rows `rowA` and `rowB` (the same row for Data against Default) hold the same
// value: when both are numbers their rows' registers can hold, their values are compared ("12" and
// "12.0" are equal, "-1" and "65535" are not); otherwise their texts are.
bool sameValue(const QString &a, const ParaRecord &rowA, const QString &b, const ParaRecord &rowB);

// Why a row cannot be written as it stands.
struct WriteProblem {
    int row = -1;    // row index in its table
    QString prNo;    // the row's Pr.No
    QString value;   // its Data text
    QString reason;  // one line naming Pr.No, value and range, in English
    Reason why;      // `reason` in parts, for a window to word in its language
};

// The problem of one row, or nullopt when it can be written: its Data must be a number with at
// most its decimals, within its own Min ... Max (which must be numbers too), and fit its register
// (signed -32768 ... 32767, unsigned 0 ... 65535 as raw words).
std::optional<WriteProblem> writeProblem(const ParaRecord &row, int index = -1);
// Every row a write of `table` would send (ticked and writable) that cannot be written, in order.
std::vector<WriteProblem> writeProblems(const ParaTable &table);
// The message that refuses a write for `problems`: one line per row, and what to do.
Reason writeRefusal(const std::vector<WriteProblem> &problems);
// The same in English.
QString writeRefusalText(const std::vector<WriteProblem> &problems);
