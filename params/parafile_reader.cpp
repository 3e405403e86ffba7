#include "params/parafile_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/safefile.h"
#include "params/driveident.h"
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
    QString text;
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

    [[noreturn]] void fail(const QString &what) const { throw LayoutError{what}; }

    QString sheetName(int w) const {
        const QString name = doc_.attribute(sheets_[size_t(w)], QStringLiteral("ss:Name"));
        return name.isEmpty() ? QStringLiteral("worksheet %1").arg(w + 1)
                              : QStringLiteral("sheet \"%1\" (worksheet %2)").arg(name).arg(w + 1);
    }

    // The Row elements of worksheet w's Table by number (ss:Index honoured; Column and other
    // elements before the rows take no number).
    Rows tableRows(int w) const {
        const std::vector<XmlTree::NodeId> &top = doc_.children(sheets_[size_t(w)]);
        if (top.empty() || doc_.name(top.front()) != QLatin1String("Table"))
            fail(sheetName(w) + QStringLiteral(": its first child is not a Table"));
        Rows rows;
        int number = 0;
        for (XmlTree::NodeId child : doc_.children(top.front())) {
            if (!doc_.isElement(child) || doc_.name(child) != QLatin1String("Row")) continue;
            const int index = doc_.ssIndex(child);
            if (index > 0 && index <= number)
                fail(sheetName(w) + QStringLiteral(": row %1 follows row %2").arg(index).arg(number));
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
                fail(sheetName(w) +
                     QStringLiteral(", row %1: cell %2 follows cell %3").arg(r).arg(index).arg(column));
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
    QString cell(int w, const Rows &rows, int r, int c, const char *what) const {
        if (r > int(rows.size()))
            fail(sheetName(w) + QStringLiteral(": row %1 (%2) is missing").arg(r).arg(QLatin1String(what)));
        const RowCells cells = cellsOf(w, rows, r);
        if (c > cells.last)
            fail(sheetName(w) +
                 QStringLiteral(", row %1: cell %2 (%3) is missing").arg(r).arg(c).arg(QLatin1String(what)));
        return textAt(cells, c);
    }

    // A byte-sized decimal number; more than 255 is refused rather than cut to its low byte.
    UBYTE byteValue(const QString &text, const QString &where) const {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok, 10);
        if (!ok) fail(where + QStringLiteral(": \"%1\" is not a number").arg(text));
        if (v < 0 || v > 255) fail(where + QStringLiteral(": %1 is not in 0-255").arg(v));
        return UBYTE(v);
    }

    void readIdentification(ParaTable &t) const {
        if (sheets_.empty()) fail(QStringLiteral("the file has no worksheet"));
        const Rows rows = tableRows(0);
        DriveInfoRecord &info = t.DrInfo;
        info.MODEL = cell(0, rows, kIdRowFirst, 2, "model");
        info.VERSION = cell(0, rows, 2, 2, "version");
        const QString sub = cell(0, rows, 2, 3, "sub-version");
        info.SUBVER1 = sub.left(4);
        info.SUBVER2 = sub.right(4);
        info.RTCUR = cell(0, rows, 3, 2, "rated current");
        info.RTVOL = cell(0, rows, 4, 2, "rated voltage");
        info.HP = cell(0, rows, 5, 2, "power");
        info.DRTYPE = cell(0, rows, 6, 2, "drive type");
        info.DRMODLE = cell(0, rows, 7, 2, "drive model");
        info.GPSNUM = cell(0, rows, 8, 2, "group count");
        (void)cell(0, rows, kIdRowFuncNum, 1, "parameter counts");
        const auto where = [&](int r, const char *what) {
            return sheetName(0) + QStringLiteral(", row %1 (%2)").arg(r).arg(QLatin1String(what));
        };
        t.DriveType = byteValue(info.DRTYPE, where(6, "drive type"));
        t.DriveModel = byteValue(info.DRMODLE, where(7, "drive model"));
        const UBYTE groups = byteValue(info.GPSNUM, where(8, "group count"));
        if (groups > kMaxGroups)
            fail(where(8, "group count") +
                 QStringLiteral(": %1 groups, at most %2 are possible").arg(groups).arg(kMaxGroups));
        t.GpsNum = groups;

        const QString counts = where(kIdRowFuncNum, "parameter counts");
        // One value per group after the label cell; empty cells after the last value (a spreadsheet
        // program may keep formatted ones) are no values.
        const RowCells cells = cellsOf(0, rows, kIdRowFuncNum);
        const int values = std::max(cells.lastWithText, int(groups) + 1) - 1;
        if (values > kMaxGroups)
            fail(counts + QStringLiteral(": %1 values, at most %2 are possible").arg(values).arg(kMaxGroups));
        if (cells.last - 1 < groups)
            fail(counts + QStringLiteral(": %1 values for %2 groups").arg(cells.last - 1).arg(groups));
        for (int g = 0; g < values; ++g)
            t.FuncNum[size_t(g)] =
                byteValue(textAt(cells, 2 + g), counts + QStringLiteral(", cell %1").arg(g + 2));
        if (t.expectedRows() > kMaxParaRows)
            fail(counts + QStringLiteral(": %1 parameters in all, at most %2 are possible")
                              .arg(t.expectedRows())
                              .arg(kMaxParaRows));
        if (int(sheets_.size()) < 1 + groups)
            fail(QStringLiteral("%1 groups but %2 group sheets").arg(groups).arg(int(sheets_.size()) - 1));
    }

    void readGroups(ParaTable &t) const {
        t.ParaArray.reserve(size_t(t.expectedRows()));
        for (int g = 0; g < t.GpsNum; ++g) {
            const int w = g + 1;
            const Rows rows = tableRows(w);
            const int params = t.groupRows(g);
            if (int(rows.size()) < kGroupFirstParaRow - 1 + params)
                fail(sheetName(w) + QStringLiteral(": group %1 has %2 parameters but the sheet holds %3 rows")
                                        .arg(g)
                                        .arg(params)
                                        .arg(qMax(0, int(rows.size()) - (kGroupFirstParaRow - 1))));
            const XmlTree::NodeId title = rows.empty() ? -1 : rows[size_t(kGroupTitleRow - 1)];
            t.groupTitles.append(title < 0 ? QString() : doc_.text(title));
            for (int f = 0; f < params; ++f) t.ParaArray.push_back(readParameter(w, rows, g, f));
        }
    }

    ParaRecord readParameter(int w, const Rows &rows, int g, int f) const {
        const int r = kGroupFirstParaRow + f;
        const RowCells cells = cellsOf(w, rows, r);
        const QString where = sheetName(w) + QStringLiteral(", row %1").arg(r);
        if (cells.last < ParaRecord::kFieldCount)
            fail(where + QStringLiteral(": %1 cells, a parameter row has %2")
                             .arg(cells.last)
                             .arg(ParaRecord::kFieldCount));
        ParaRecord p;
        for (int c = 0; c < ParaRecord::kFieldCount; ++c) p.field(c) = textAt(cells, c + 1);
        // Rows are later found by their Pr.No and written by it, so it must name this very row.
        const auto no = parsePrNo(p.PR_NO);
        if (!no || no->first != g || no->second != f)
            fail(where + QStringLiteral(": Pr.No \"%1\" where parameter %2 is expected")
                             .arg(p.PR_NO, formatPrNo(g, f)));
        if (!attributeWord(p.PR_ATT2))
            fail(where + QStringLiteral(": attribute \"%1\" is not a 16-bit number").arg(p.PR_ATT2));
        bool ok = false;
        const int dot = p.PR_DOT.toInt(&ok, 10);
        if (!ok || dot < 0 || dot > 3)
            fail(where + QStringLiteral(": Dot \"%1\" is not a number of decimals 0-3").arg(p.PR_DOT));
        return p;
    }

    const XmlTree &doc_;
    std::vector<XmlTree::NodeId> sheets_;
};

}  // namespace

ParaFileRead readParaFileBytes(const QByteArray &bytes) {
    ParaFileRead out;
    QString message;
    XmlTree::Failure failure = XmlTree::Failure::None;
    const std::optional<XmlTree> doc = XmlTree::parse(bytes, &message, kParaFileLimits, &failure);
    if (!doc) {
        out.status = ParaFileRead::Status::BadLayout;
        if (failure == XmlTree::Failure::TooDeep) {
            out.error = message + QStringLiteral(", deeper than a parameter file nests them");
        } else if (failure == XmlTree::Failure::TooMuchMarkup) {
            out.error = message + QStringLiteral(
                                      ", more than a parameter file of %1 groups and %2 "
                                      "parameters holds")
                                      .arg(kMaxGroups)
                                      .arg(kMaxParaRows);
        } else {
            out.status = ParaFileRead::Status::NotXml;
            out.error = QStringLiteral("not a well-formed XML document (%1)").arg(message);
        }
        return out;
    }
    try {
        out.table = Reader(*doc).read();
    } catch (const LayoutError &e) {
        out.status = ParaFileRead::Status::BadLayout;
        out.error = e.text;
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
        return out;
    }
    const QByteArray bytes = std::move(file.bytes);
    out = readParaFileBytes(bytes);
    if (out.status == ParaFileRead::Status::Ok)
        out.table.FileDir = path;
    else
        out.error = path + QStringLiteral(": ") + out.error;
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
            out.message += (out.message.isEmpty() ? QString() : QStringLiteral("\n")) + read.error;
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
