#pragma once
// Rules of the Command Sequence list: the row check, the check of all chosen rows and the .seq file.
#include <QString>

#include <array>
#include <span>

#include "core/globals.h"

namespace cmdseq {

constexpr UBYTE kCmdOk = 0;
constexpr UBYTE kCmdBadIndex = 1;
constexpr UBYTE kCmdBadLength = 2;
constexpr UBYTE kCmdNotHex = 3;
constexpr UBYTE kCmdAboveFF = 4;
constexpr UBYTE kCmdBadDelay = 5;
constexpr UBYTE kCmdDelayRange = 6;
constexpr UBYTE kNoneChosen = 255;

constexpr int kMinDelayMs = 10;
constexpr int kMaxDelayMs = 1000000;

// One row of the command grid, as the user typed it (the CRC cell is written by the check).
struct SeqRow {
    bool chosen = false;
    QString command;
    QString crc;
    QString delay;
};
using SeqRows = std::array<SeqRow, CMD_NUMS>;

// Checks row IDX + 1; when valid, fills TxCmdAry[IDX] with its frame and CRC and the row's CRC cell.
UBYTE CmdVrf(UBYTE IDX, SeqRows &rows, SequenceState &seq);
// Checks the chosen rows in row order: kNoneChosen when none is chosen, else the first non-zero code.
// Reports the row (0-based) of that first failure in `failedRow` when given.
UBYTE AllCmdVrf(SeqRows &rows, SequenceState &seq, int *failedRow = nullptr);

// Delay of a row that passed the check, in ms.
int rowDelayMs(const SeqRow &row);

// History line of a row that fell due while the link was still busy and was not sent:
// "[time]  Overlap: row 3 not sent, link busy (01 03 00 00 00 01 84 0A )". `row` is 0-based.
QString overlapLine(int row, std::span<const UBYTE> frame, const QString &timeStamp);

// Empties every cell and un-chooses every row.
void clearRows(SeqRows &rows);

// Writes the chosen rows into `path`, keeping the file's other sections and keys. False on I/O failure.
bool saveSeqFile(const QString &path, const SeqRows &rows);
// Replaces `rows` with the file's chosen rows; the CRC cells stay empty. A missing file gives no row.
void loadSeqFile(const QString &path, SeqRows &rows);

}  // namespace cmdseq
