#include "params/parafile_reader.h"

#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

#include "core/safefile.h"
#include "params/driveident.h"
#include "params/xmltree.h"

namespace {

// Larger files cannot be parameter files of at most 700 rows; refusing them keeps a stray file
// from being parsed into memory whole.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

constexpr int kIdRowFirst = 1;
constexpr int kIdRowFuncNum = 9;
constexpr int kGroupTitleRow = 2;
constexpr int kGroupFirstParaRow = 5;

// A layout failure, carried up to the reader's result.
struct LayoutError {
    QString text;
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
    [[noreturn]] void fail(const QString &what) const { throw LayoutError{what}; }

    QString sheetName(int w) const {
        const QString name = doc_.attribute(sheets_[size_t(w)], QStringLiteral("ss:Name"));
        return name.isEmpty() ? QStringLiteral("worksheet %1").arg(w + 1)
                              : QStringLiteral("sheet \"%1\" (worksheet %2)").arg(name).arg(w + 1);
    }

    // Children of worksheet w's Table: its rows (and columns) by position.
    const std::vector<XmlTree::NodeId> &tableRows(int w) const {
        const std::vector<XmlTree::NodeId> &top = doc_.children(sheets_[size_t(w)]);
        if (top.empty() || doc_.name(top.front()) != QLatin1String("Table"))
            fail(sheetName(w) + QStringLiteral(": its first child is not a Table"));
        return doc_.children(top.front());
    }

    // The text of cell c of the row at position r, which must exist.
    QString cell(int w, const std::vector<XmlTree::NodeId> &rows, int r, int c, const char *what) const {
        if (r >= int(rows.size()))
            fail(sheetName(w) + QStringLiteral(": row %1 (%2) is missing").arg(r).arg(QLatin1String(what)));
        const std::vector<XmlTree::NodeId> &cells = doc_.children(rows[size_t(r)]);
        if (c >= int(cells.size()))
            fail(sheetName(w) + QStringLiteral(", row %1: cell %2 (%3) is missing")
                                    .arg(doc_.rowNumber(rows[size_t(r)]))
                                    .arg(c + 1)
                                    .arg(QLatin1String(what)));
        return doc_.text(cells[size_t(c)]);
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
        const std::vector<XmlTree::NodeId> &rows = tableRows(0);
        DriveInfoRecord &info = t.DrInfo;
        info.MODEL = cell(0, rows, kIdRowFirst, 1, "model");
        info.VERSION = cell(0, rows, 2, 1, "version");
        const QString sub = cell(0, rows, 2, 2, "sub-version");
        info.SUBVER1 = sub.left(4);
        info.SUBVER2 = sub.right(4);
        info.RTCUR = cell(0, rows, 3, 1, "rated current");
        info.RTVOL = cell(0, rows, 4, 1, "rated voltage");
        info.HP = cell(0, rows, 5, 1, "power");
        info.DRTYPE = cell(0, rows, 6, 1, "drive type");
        info.DRMODLE = cell(0, rows, 7, 1, "drive model");
        info.GPSNUM = cell(0, rows, 8, 1, "group count");
        (void)cell(0, rows, kIdRowFuncNum, 0, "parameter counts");
        const auto where = [&](int r, const char *what) {
            return sheetName(0) + QStringLiteral(", row %1 (%2)")
                                      .arg(doc_.rowNumber(rows[size_t(r)]))
                                      .arg(QLatin1String(what));
        };
        t.DriveType = byteValue(info.DRTYPE, where(6, "drive type"));
        t.DriveModel = byteValue(info.DRMODLE, where(7, "drive model"));
        const UBYTE groups = byteValue(info.GPSNUM, where(8, "group count"));
        if (groups > kMaxGroups)
            fail(where(8, "group count") +
                 QStringLiteral(": %1 groups, at most %2 are possible").arg(groups).arg(kMaxGroups));
        t.GpsNum = groups;

        const QString counts = where(kIdRowFuncNum, "parameter counts");
        const std::vector<XmlTree::NodeId> &cells = doc_.children(rows[kIdRowFuncNum]);
        const int values = int(cells.size()) - 1;
        if (values > kMaxGroups)
            fail(counts + QStringLiteral(": %1 values, at most %2 are possible").arg(values).arg(kMaxGroups));
        if (values < groups)
            fail(counts + QStringLiteral(": %1 values for %2 groups").arg(values).arg(groups));
        for (int g = 0; g < values; ++g)
            t.FuncNum[size_t(g)] =
                byteValue(doc_.text(cells[size_t(1 + g)]), counts + QStringLiteral(", cell %1").arg(g + 2));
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
            const std::vector<XmlTree::NodeId> &rows = tableRows(w);
            const int params = t.groupRows(g);
            if (int(rows.size()) < kGroupFirstParaRow + params)
                fail(sheetName(w) + QStringLiteral(": group %1 has %2 parameters but the sheet holds %3 rows")
                                        .arg(g)
                                        .arg(params)
                                        .arg(qMax(0, int(rows.size()) - kGroupFirstParaRow)));
            t.groupTitles.append(doc_.text(rows[kGroupTitleRow]));
            for (int f = 0; f < params; ++f) t.ParaArray.push_back(readParameter(w, rows, g, f));
        }
    }

    ParaRecord readParameter(int w, const std::vector<XmlTree::NodeId> &rows, int g, int f) const {
        const XmlTree::NodeId row = rows[size_t(kGroupFirstParaRow + f)];
        const std::vector<XmlTree::NodeId> &cells = doc_.children(row);
        const QString where = sheetName(w) + QStringLiteral(", row %1").arg(doc_.rowNumber(row));
        if (int(cells.size()) < ParaRecord::kFieldCount)
            fail(where + QStringLiteral(": %1 cells, a parameter row has %2")
                             .arg(cells.size())
                             .arg(ParaRecord::kFieldCount));
        ParaRecord p;
        for (int c = 0; c < ParaRecord::kFieldCount; ++c) p.field(c) = doc_.text(cells[size_t(c)]);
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
    const std::optional<XmlTree> doc = XmlTree::parse(bytes, &message);
    if (!doc) {
        out.status = ParaFileRead::Status::NotXml;
        out.error = QStringLiteral("not a well-formed XML document (%1)").arg(message);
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
    FileData file = readRegularFile(path, kMaxFileBytes);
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
