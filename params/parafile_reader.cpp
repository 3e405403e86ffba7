#include "params/parafile_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "files/filetexts.h"
#include "files/safefile.h"
#include "params/driveident.h"
#include "params/paramstexts.h"
#include "params/xmltree.h"

namespace {

// Rows and cells by the numbers a spreadsheet program shows (1-based): rows 1-9 of the
// identification sheet; a group sheet's title in row 1 and its parameters from row 4.
constexpr int kIdRowFirst = 1;
constexpr int kIdRowFuncNum = 9;
constexpr int kGroupTitleRow = 1;
constexpr int kGroupFirstParaRow = 4;
// Rows past the last a group of 256 parameters uses, and cells past what row 9 of 21 groups uses,
// play no part: they are not kept.
constexpr int kKeptRows = kGroupFirstParaRow + 256;
constexpr int kKeptColumns = 1 + kMaxGroups + 10;
// Cells are counted up to this column, so that a row's width can be told in a message.
constexpr int kCountedColumns = 1024;

// A layout failure, carried up to the reader's result.
struct LayoutError {
    Reason text;
};

// One row's cells by column; columns that the file leaves out (a spreadsheet program omits empty
// cells and numbers the next one with ss:Index) hold -1 and read as empty.
struct RowCells {
    std::vector<XmlTree::NodeId> byColumn;  // [column - 1], at most kKeptColumns
    int last = 0;                           // highest column with a cell
    int lastWithText = 0;                   // highest column whose cell has text
};

class Reader {
  public:
    explicit Reader(const XmlTree &doc)
        : doc_(doc), sheets_(doc.elementsByTagName(QStringLiteral("Worksheet"))) {}

    ParaTable read() {
        ParaTable t;
        readIdentification(t);
        readGroups(t);
        t.computeHeaderRows();
        return t;
    }

  private:
    using Rows = std::vector<XmlTree::NodeId>;  // [row - 1]: the Row element, or -1 for a row left out

    [[noreturn]] void fail(Reason what) const { throw LayoutError{std::move(what)}; }

    Reason sheetName(int w) const {
        const QString name = doc_.attribute(sheets_[size_t(w)], QStringLiteral("ss:Name"));
        return name.isEmpty() ? Reason(ParamsTx::PrWorksheet, {w + 1})
                              : Reason(ParamsTx::PrSheetNamed, {name, w + 1});
    }

    // The Row elements of worksheet w's Table by number (ss:Index honoured; Column and other
    // elements before the rows take no number).
    Rows tableRows(int w) const {
        const std::vector<XmlTree::NodeId> &top = doc_.children(sheets_[size_t(w)]);
        if (top.empty() || doc_.name(top.front()) != QLatin1String("Table"))
            fail(Reason(ParamsTx::PrNoTable, {sheetName(w)}));
        Rows rows;
        int number = 0;
        for (XmlTree::NodeId child : doc_.children(top.front())) {
            if (!doc_.isElement(child) || doc_.name(child) != QLatin1String("Row")) continue;
            const int index = doc_.ssIndex(child);
            if (index > 0 && index <= number)
                fail(Reason(ParamsTx::PrRowOrder, {sheetName(w), index, number}));
            number = index > 0 ? index : number + 1;
            if (number > kKeptRows) break;
            rows.resize(size_t(number), -1);
            rows.back() = child;
        }
        return rows;
    }

    RowCells cellsOf(int w, const Rows &rows, int r) const {
        RowCells out;
        if (r > int(rows.size()) || rows[size_t(r - 1)] < 0) return out;
        int column = 0;
        for (XmlTree::NodeId child : doc_.children(rows[size_t(r - 1)])) {
            if (!doc_.isElement(child) || doc_.name(child) != QLatin1String("Cell")) continue;
            const int index = doc_.ssIndex(child);
            if (index > 0 && index <= column)
                fail(Reason(ParamsTx::PrCellOrder, {sheetName(w), r, index, column}));
            column = std::min(index > 0 ? index : column + 1, kCountedColumns);
            out.last = column;
            if (!doc_.text(child).isEmpty()) out.lastWithText = column;
            if (column <= kKeptColumns) {
                out.byColumn.resize(size_t(column), -1);
                out.byColumn.back() = child;
            }
            if (column == kCountedColumns) break;
        }
        return out;
    }

    QString textAt(const RowCells &cells, int column) const {
        if (column > int(cells.byColumn.size()) || cells.byColumn[size_t(column - 1)] < 0) return {};
        return doc_.text(cells.byColumn[size_t(column - 1)]);
    }

    // The text of cell c (1-based) of row r, which the row must reach.
    QString cell(int w, const Rows &rows, int r, int c, ParamsTx what) const {
        if (r > int(rows.size())) fail(Reason(ParamsTx::PrRowMissing, {sheetName(w), r, what}));
        const RowCells cells = cellsOf(w, rows, r);
        if (c > cells.last) fail(Reason(ParamsTx::PrCellMissing, {sheetName(w), r, c, what}));
        return textAt(cells, c);
    }

    // A byte-sized decimal number; more than 255 is refused rather than cut to its low byte.
    UBYTE byteValue(const QString &text, const Reason &where) const {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok, 10);
        if (!ok) fail(Reason(ParamsTx::PrNotNumber, {where, text}));
        if (v < 0 || v > 255) fail(Reason(ParamsTx::PrNotByte, {where, v}));
        return UBYTE(v);
    }

    void readIdentification(ParaTable &t) const {
        if (sheets_.empty()) fail(ParamsTx::PrNoWorksheet);
        const Rows rows = tableRows(0);
        DriveInfoRecord &info = t.DrInfo;
        info.MODEL = cell(0, rows, kIdRowFirst, 2, ParamsTx::PrFieldModel);
        info.VERSION = cell(0, rows, 2, 2, ParamsTx::PrFieldVersion);
        const QString sub = cell(0, rows, 2, 3, ParamsTx::PrFieldSubVersion);
        info.SUBVER1 = sub.left(4);
        info.SUBVER2 = sub.right(4);
        info.RTCUR = cell(0, rows, 3, 2, ParamsTx::PrFieldRatedCurrent);
        info.RTVOL = cell(0, rows, 4, 2, ParamsTx::PrFieldRatedVoltage);
        info.HP = cell(0, rows, 5, 2, ParamsTx::PrFieldPower);
        info.DRTYPE = cell(0, rows, 6, 2, ParamsTx::PrFieldDriveType);
        info.DRMODLE = cell(0, rows, 7, 2, ParamsTx::PrFieldDriveModel);
        info.GPSNUM = cell(0, rows, 8, 2, ParamsTx::PrFieldGroupCount);
        (void)cell(0, rows, kIdRowFuncNum, 1, ParamsTx::PrFieldParameterCounts);
        const auto where = [&](int r, ParamsTx what) {
            return Reason(ParamsTx::PrRowField, {sheetName(0), r, what});
        };
        t.DriveType = byteValue(info.DRTYPE, where(6, ParamsTx::PrFieldDriveType));
        t.DriveModel = byteValue(info.DRMODLE, where(7, ParamsTx::PrFieldDriveModel));
        const UBYTE groups = byteValue(info.GPSNUM, where(8, ParamsTx::PrFieldGroupCount));
        if (groups > kMaxGroups)
            fail(Reason(ParamsTx::PrTooManyGroups,
                        {where(8, ParamsTx::PrFieldGroupCount), groups, int(kMaxGroups)}));
        t.GpsNum = groups;

        const Reason counts = where(kIdRowFuncNum, ParamsTx::PrFieldParameterCounts);
        // One value per group after the label cell; empty cells after the last value (a spreadsheet
        // program may keep formatted ones) are no values.
        const RowCells cells = cellsOf(0, rows, kIdRowFuncNum);
        const int values = std::max(cells.lastWithText, int(groups) + 1) - 1;
        if (values > kMaxGroups) fail(Reason(ParamsTx::PrTooManyValues, {counts, values, int(kMaxGroups)}));
        if (cells.last - 1 < groups)
            fail(Reason(ParamsTx::PrValuesForGroups, {counts, cells.last - 1, groups}));
        for (int g = 0; g < values; ++g)
            t.FuncNum[size_t(g)] = byteValue(textAt(cells, 2 + g), Reason(ParamsTx::PrCell, {counts, g + 2}));
        if (t.expectedRows() > kMaxParaRows)
            fail(Reason(ParamsTx::PrTooManyParameters, {counts, t.expectedRows(), int(kMaxParaRows)}));
        if (int(sheets_.size()) < 1 + groups)
            fail(Reason(ParamsTx::PrGroupSheets, {groups, int(sheets_.size()) - 1}));
    }

    void readGroups(ParaTable &t) const {
        t.ParaArray.reserve(size_t(t.expectedRows()));
        for (int g = 0; g < t.GpsNum; ++g) {
            const int w = g + 1;
            const Rows rows = tableRows(w);
            const int params = t.groupRows(g);
            if (int(rows.size()) < kGroupFirstParaRow - 1 + params)
                fail(Reason(ParamsTx::PrGroupRows,
                            {sheetName(w), g, params, qMax(0, int(rows.size()) - (kGroupFirstParaRow - 1))}));
            const XmlTree::NodeId title = rows.empty() ? -1 : rows[size_t(kGroupTitleRow - 1)];
            t.groupTitles.append(title < 0 ? QString() : doc_.text(title));
            for (int f = 0; f < params; ++f) t.ParaArray.push_back(readParameter(w, rows, g, f));
        }
    }

    ParaRecord readParameter(int w, const Rows &rows, int g, int f) const {
        const int r = kGroupFirstParaRow + f;
        const RowCells cells = cellsOf(w, rows, r);
        const Reason where(ParamsTx::PrRow, {sheetName(w), r});
        if (cells.last < ParaRecord::kFieldCount)
            fail(Reason(ParamsTx::PrRowCells, {where, cells.last, int(ParaRecord::kFieldCount)}));
        ParaRecord p;
        for (int c = 0; c < ParaRecord::kFieldCount; ++c) p.field(c) = textAt(cells, c + 1);
        // Rows are later found by their Pr.No and written by it, so it must name this very row.
        const auto no = parsePrNo(p.PR_NO);
        if (!no || no->first != g || no->second != f)
            fail(Reason(ParamsTx::PrPrNo, {where, p.PR_NO, formatPrNo(g, f)}));
        if (!attributeWord(p.PR_ATT2)) fail(Reason(ParamsTx::PrAttribute, {where, p.PR_ATT2}));
        bool ok = false;
        const int dot = p.PR_DOT.toInt(&ok, 10);
        if (!ok || dot < 0 || dot > 3) fail(Reason(ParamsTx::PrDot, {where, p.PR_DOT}));
        return p;
    }

    const XmlTree &doc_;
    std::vector<XmlTree::NodeId> sheets_;
};

}  // namespace

ParaFileRead readParaFileBytes(const QByteArray &bytes) {
    ParaFileRead out;
    Reason where;
    XmlTree::Failure failure = XmlTree::Failure::None;
    const std::optional<XmlTree> doc = XmlTree::parse(bytes, nullptr, kParaFileLimits, &failure, &where);
    if (!doc) {
        out.status = ParaFileRead::Status::BadLayout;
        if (failure == XmlTree::Failure::TooDeep) {
            out.setWhy(Reason(ParamsTx::PrTooDeep, {where}));
        } else if (failure == XmlTree::Failure::TooMuchMarkup) {
            out.setWhy(Reason(ParamsTx::PrTooMuchMarkup, {where, int(kMaxGroups), int(kMaxParaRows)}));
        } else {
            out.status = ParaFileRead::Status::NotXml;
            out.setWhy(Reason(ParamsTx::PrNotXml, {where}));
        }
        return out;
    }
    try {
        out.table = Reader(*doc).read();
    } catch (const LayoutError &e) {
        out.status = ParaFileRead::Status::BadLayout;
        out.setWhy(e.text);
        out.table = ParaTable{};
    }
    return out;
}

ParaFileRead readParaFile(const QString &path) {
    ParaFileRead out;
    // Only a regular file within the limit is read: a FIFO or a device would block or never end.
    FileData file = readRegularFile(path, kMaxParaFileBytes);
    if (!file.result) {
        out.status = file.result.error == FileError::TooLarge ? ParaFileRead::Status::BadLayout
                                                              : ParaFileRead::Status::CannotOpen;
        out.error = file.result.message;
        out.why = file.result.why;
        return out;
    }
    const QByteArray bytes = std::move(file.bytes);
    out = readParaFileBytes(bytes);
    if (out.status == ParaFileRead::Status::Ok)
        out.table.FileDir = path;
    else
        out.setWhy(Reason(FilesTx::FsNamed, {path, out.why}));
    return out;
}

int freeFileSlot(const ParaTables &tables) {
    if (!tables.loaded(TABLE_F1)) return TABLE_F1;
    if (!tables.loaded(TABLE_F2)) return TABLE_F2;
    return -1;
}

SlotLoad loadFileIntoSlot(ParaTables &tables, UBYTE slot, const QString &path, const LangTables &texts) {
    SlotLoad out;
    if (slot != TABLE_F1 && slot != TABLE_F2) return out;
    const UBYTE other = slot == TABLE_F1 ? TABLE_F2 : TABLE_F1;
    if (!path.isEmpty() && path == tables.table(other)->FileDir) {
        out.status = SlotLoad::Status::SameAsOther;
        out.message = texts.msg(6);
        return out;
    }
    if (path.right(4).toLower() != QLatin1String(".xml")) return out;
    ParaFileRead read = readParaFile(path);
    if (read.status != ParaFileRead::Status::Ok) {
        out.status = SlotLoad::Status::Failed;
        out.message = texts.msg(3);
        if (!read.error.isEmpty())
            out.message += (out.message.isEmpty() ? QString() : QStringLiteral("\n")) + read.worded(&texts);
        return out;
    }
    tables.load(slot, std::move(read.table));
    out.status = SlotLoad::Status::Loaded;
    return out;
}

std::array<QString, 9> fileInfoLabels(const ParaTable &table, UBYTE langId) {
    const DriveInfoRecord &i = table.DrInfo;
    return {i.MODEL,
            i.VERSION + u' ' + i.SUBVER1 + i.SUBVER2,
            i.RTCUR,
            i.RTVOL,
            i.HP,
            table.FileDir,
            driveTypeLabel(table.DriveType, langId),
            driveSerialLabel(table.DriveType),
            i.DRMODLE};
}
