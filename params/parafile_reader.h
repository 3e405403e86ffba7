#pragma once
// Reader of parameter files (SpreadsheetML, "XML Spreadsheet 2003") into a ParaTable, and the slot
// rules of "Open File". Worksheets are taken by tag name in document order; in each Table, rows and
// cells by the numbers a spreadsheet program shows: Row and Cell elements counted in order, an
// ss:Index attribute giving the number where empty rows or cells before it were left out (as a
// spreadsheet program saves them). Worksheet 0 identifies the drive (rows 1-9); worksheet g + 1
// holds group g, its title in row 1 and its parameter rows from row 4. A file that does not fit is
// refused with a message naming sheet and row, and nothing reads past the storage.
#include <QByteArray>
#include <QString>

#include <array>

#include "texts/langtables.h"
#include "texts/reason.h"
#include "params/paratable.h"
#include "params/xmltree.h"

// Largest parameter file read. The largest valid file (21 groups, 700 rows) is about 1 MB as the
// program writes it, somewhat less once a spreadsheet program has saved it again; larger files are
// refused unread.
constexpr qint64 kMaxParaFileBytes = 4 * 1024 * 1024;
// What a parameter file can hold besides. The deepest nesting of the format is a rich-text run in a
// cell comment (Workbook, Worksheet, Table, Row, Cell, Comment, Data, Font, B, I), well below the
// depth allowed; the largest valid file has about 21,000 elements, a spreadsheet program's styles and
// options included, so the element bound leaves several times that. Memory while reading stays a
// small multiple of what the largest valid file takes.
constexpr XmlLimits kParaFileLimits{16, 60000};

struct ParaFileRead {
    enum class Status {
        Ok,
        CannotOpen,  // the file cannot be opened or read
        NotXml,      // not well-formed XML
        BadLayout,   // XML that is not a parameter file this program can hold
    };
    Status status = Status::Ok;
    ParaTable table;  // complete when status is Ok; flag clear until ParaTables::load()
    QString error;    // what is wrong, in English; names the file when read from a path
    Reason why;       // `error` in parts, for a window to word in its language

    void setWhy(Reason r) {
        error = r.worded(nullptr);
        why = std::move(r);
    }
    QString worded(const LangTables *texts) const { return why.isEmpty() ? error : why.worded(texts); }
};

// Reads a document from memory. The table's FileDir stays empty. A document nested deeper or holding
// more elements than a parameter file can is refused (BadLayout) as soon as that shows, and the
// message says which.
ParaFileRead readParaFileBytes(const QByteArray &bytes);
// Reads the file at path; on success the table's FileDir is path.
ParaFileRead readParaFile(const QString &path);

// Outcome of reading a file into a slot of the window ("Open File").
struct SlotLoad {
    enum class Status {
        Loaded,       // the slot holds the file now
        Ignored,      // name not ending in ".xml" (any case): nothing happens, no message
        SameAsOther,  // the other slot holds this path: Msg[6]
        Failed,       // cannot open, not XML, or bad layout: Msg[3], the slot stays as it was
    };
    Status status = Status::Ignored;
    QString message;  // the text to show; empty for Loaded and Ignored
};

// The slot "Open File" fills: TABLE_F1 while it is free, else TABLE_F2 while that is free, else -1
// (both full: show Msg[5]).
int freeFileSlot(const ParaTables &tables);
// Reads path into slot (TABLE_F1 or TABLE_F2) of tables. A failure leaves the slot as it was. The
// message of a failure is Msg[3], followed by a line saying what is wrong with the file.
SlotLoad loadFileIntoSlot(ParaTables &tables, UBYTE slot, const QString &path, const LangTables &texts);

// The nine value labels of a file's identification panel, in the order B1..B6, D1..D3: model,
// version with its sub-versions, rated current, rated voltage, kW(HP), file path, type, serial,
// model byte as read. Unknown family or series show "?".
std::array<QString, 9> fileInfoLabels(const ParaTable &table, UBYTE langId);
