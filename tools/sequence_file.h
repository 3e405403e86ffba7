#pragma once
// Rules of the Command Sequence list: the row check, the check of all chosen rows and the .seq file.
#include <QString>

#include <array>
#include <span>

#include "core/globals.h"
#include "files/safefile.h"
#include "tools/sequence_state.h"

namespace cmdseq {

constexpr UBYTE kCmdOk = 0;
constexpr UBYTE kCmdBadIndex = 1;
constexpr UBYTE kCmdBadLength = 2;
constexpr UBYTE kCmdNotHex = 3;
constexpr UBYTE kCmdAboveFF = 4;
constexpr UBYTE kCmdBadDelay = 5;
constexpr UBYTE kCmdDelayRange = 6;
// A read (function 3) of more registers than one answer frame holds: it could never pass.
constexpr UBYTE kCmdCountRange = 7;
// A read sent to station 0: no drive answers a broadcast, so it could only time out.
constexpr UBYTE kCmdBroadcastRead = 8;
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

// Writes the chosen rows into `path` (safely, see safefile.h), keeping the file's other sections and
// keys. An existing file that cannot be read is kept aside first; the result's message then says where.
// Something at `path` that is not a regular file (a folder, FIFO or device) is refused and left as it
// is, as is a path in a folder that does not exist.
FileResult saveSeqFile(const QString &path, const SeqRows &rows);
// Replaces `rows` with the file's chosen rows; the CRC cells stay empty. A missing file gives no row
// (and FileError::Missing). A file that cannot be read (not a regular file, too large, not text)
// leaves `rows` unchanged and returns why.
FileResult loadSeqFile(const QString &path, SeqRows &rows);

}  // namespace cmdseq
