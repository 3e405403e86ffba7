/*
 * Turns a parameter table into SpreadsheetML text by filling in a two-sheet template, and writes
 * the result to disk. Control runs from saveTable() through saveParaFile(), which reads the
 * template, has buildParaFile() produce the bytes and only then touches the target file.
 * buildParaFile() checks the template's shape, fills the identification sheet, clones the group
 * sheet once per further group and fills each, and serialize() writes out the finished tree. The
 * helpers address rows and cells by child position and throw TemplateError when the template does
 * not fit; buildParaFile() catches it and hands back a Reason.
 */
#include "params/parafile_writer.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>

#include <vector>

#include "files/filetexts.h"
#include "files/safefile.h"
#include "params/paramstexts.h"
#include "params/xmltree.h"

namespace {

// The template is two sheets of a few rows: far smaller and shallower than these bounds.
constexpr XmlTree::Limits kTemplateLimits{16, 10000};

// The document is parsed without namespace processing, so the "ss:" prefix is simply part of each
// attribute's name.
const QString kExpandedColumnCount = QStringLiteral("ss:ExpandedColumnCount");
const QString kExpandedRowCount = QStringLiteral("ss:ExpandedRowCount");
const QString kName = QStringLiteral("ss:Name");
const QString kStyleId = QStringLiteral("ss:StyleID");
const QString kChangedStyle = QStringLiteral("s24");

// Zero-based positions among the Table's child nodes, not row numbers: whatever stands before the
// first Row counts too. The reader's group row 4 is therefore child 5 here.
constexpr int kIdRowFuncNum = 9;
constexpr int kGroupTitleRow = 2;
constexpr int kGroupParaRow = 5;

struct TemplateError {
    Reason text;
};

// Never returns, so callers may use the node they have just checked without an else branch.
[[noreturn]] void fail(Reason what) {
    throw TemplateError{std::move(what)};
}

// Direct children only; an empty name accepts every element, while text and comments are passed
// over.
std::vector<QDomElement> childElements(const QDomNode &node, const QString &name = {}) {
    std::vector<QDomElement> out;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && (name.isEmpty() || n.nodeName() == name)) out.push_back(n.toElement());
    return out;
}

// Child node number pos of node, by position as the reader counts.
QDomNode childAt(const QDomNode &node, int pos) {
    // Stops at the end of the list, so a position past the last child gives a null node, which
    // rowAt() and dataCell() turn into a failure.
    QDomNode n = node.firstChild();
    for (int i = 0; i < pos && !n.isNull(); ++i) n = n.nextSibling();
    return n;
}

QString nodeText(const QDomNode &node) {
    // For a cell this joins all text below it, so the result can be compared with a table field.
    if (node.isElement()) return node.toElement().text();
    if (node.isText() || node.isCDATASection()) return node.toCharacterData().data();
    return {};
}

// `which` is ParamsTx::TplIdentification or ParamsTx::TplGroup.
QDomElement tableOf(const QDomElement &sheet, ParamsTx which) {
    const QDomNode t = sheet.firstChild();
    // A sheet without children is refused here too, since a null node has an empty name.
    if (t.nodeName() != QLatin1String("Table")) fail(Reason(ParamsTx::TplNoTable, {which}));
    return t.toElement();
}

// Cell pos of a row; its first child must be the Data element the writer fills. `where` is
// ParamsTx::TplIdentSheet or ParamsTx::TplGroupSheet.
QDomElement dataCell(const QDomNode &row, int pos, ParamsTx where) {
    const QDomNode cell = childAt(row, pos);
    if (cell.isNull() || !cell.isElement() || cell.firstChild().nodeName() != QLatin1String("Data"))
        fail(Reason(ParamsTx::TplNoDataCell, {where, pos}));
    return cell.toElement();
}

QDomNode rowAt(const QDomElement &table, int pos, ParamsTx where) {
    const QDomNode row = childAt(table, pos);
    if (row.isNull()) fail(Reason(ParamsTx::TplRowMissing, {where, pos}));
    return row;
}

// Replaces the content of the cell's Data element by one text node.
void setData(QDomDocument &doc, const QDomElement &cell, const QString &text) {
    // QDomElement is a handle to a shared node, so the document changes although the cell is
    // const. The cell must have passed dataCell(), which guarantees that its first child is Data.
    QDomElement data = cell.firstChild().toElement();
    while (data.hasChildNodes()) data.removeChild(data.firstChild());
    data.appendChild(doc.createTextNode(text));
}

void fillIdentification(QDomDocument &doc, const QDomElement &sheet, const ParaTable &t) {
    const QDomElement table = tableOf(sheet, ParamsTx::TplIdentification);
    const ParamsTx where = ParamsTx::TplIdentSheet;
    const DriveInfoRecord &i = t.DrInfo;
    // Row and cell are child positions; cell 0 is left alone and the value goes into cell 1. The
    // two sub-versions share one cell, which the reader splits again into its first and last four
    // characters.
    const struct {
        int row, cell;
        QString text;
    } fields[] = {{1, 1, i.MODEL},  {2, 1, i.VERSION}, {2, 2, i.SUBVER1 + i.SUBVER2},
                  {3, 1, i.RTCUR},  {4, 1, i.RTVOL},   {5, 1, i.HP},
                  {6, 1, i.DRTYPE}, {7, 1, i.DRMODLE}, {8, 1, i.GPSNUM}};
    // Check everything before changing anything.
    for (const auto &f : fields) (void)dataCell(rowAt(table, f.row, where), f.cell, where);
    const QDomNode counts = rowAt(table, kIdRowFuncNum, where);
    const QDomElement firstCount = dataCell(counts, 1, where);

    // A spreadsheet program refuses a row wider than the declared column count, and the version
    // row is three cells wide whatever the group count: declare the wider of the two.
    int widest = t.GpsNum + 1;
    // With one group the width starts at 2 and a three-cell version row raises it to 3; with 21
    // groups it stays at 22.
    for (int r = 1; r < kIdRowFuncNum; ++r)
        widest = qMax(widest, int(childElements(rowAt(table, r, where)).size()));
    QDomElement(table).setAttribute(kExpandedColumnCount, QString::number(widest));
    for (const auto &f : fields) setData(doc, dataCell(rowAt(table, f.row, where), f.cell, where), f.text);
    // The template's own count cell serves group 0, so three groups need two clones. They must
    // exist before the next loop addresses cells 1 to GpsNum.
    for (int g = 1; g < t.GpsNum; ++g) QDomNode(counts).appendChild(firstCount.cloneNode(true));
    for (int g = 0; g < t.GpsNum; ++g)
        setData(doc, dataCell(counts, 1 + g, where), QString::number(t.FuncNum[size_t(g)]));
}

// ParaArray is one flat list over all groups, so idx is carried from call to call: after groups of
// 10 and 5 rows it stands at 15. Groups must therefore be filled in ascending order.
void fillGroup(QDomDocument &doc, const QDomElement &sheet, const ParaTable &t, int g, int &idx) {
    QDomElement table = tableOf(sheet, ParamsTx::TplGroup);
    const ParamsTx where = ParamsTx::TplGroupSheet;
    const int params = t.groupRows(g);
    // Three rows precede the parameters, so 20 parameters declare 23 rows.
    table.setAttribute(kExpandedRowCount, QString::number(params + 3));
    setData(doc, dataCell(rowAt(table, kGroupTitleRow, where), 0, where), groupName(g));
    const QDomNode paraRow = rowAt(table, kGroupParaRow, where);
    // Starts at 1 because the template row itself takes the first parameter. Cloning comes before
    // filling, so each copy starts with the template's content and styles.
    for (int f = 1; f < params; ++f) table.appendChild(paraRow.cloneNode(true));
    // The parameter rows are the Table's last children, walked in order.
    QDomNode row = paraRow;
    for (int f = 0; f < params; ++f, ++idx, row = row.nextSibling()) {
        const ParaRecord &p = t.ParaArray[size_t(idx)];
        for (int c = 0; c < ParaRecord::kFieldCount; ++c) {
            const QDomElement cell = dataCell(row, c, where);
            // A cell that already shows the right text keeps its Data element as the template has
            // it.
            if (nodeText(cell) == p.field(c)) continue;
            setData(doc, cell, p.field(c));
            // The comparison is of text, not numbers: "10" against a default of "10.0" is marked
            // as changed.
            if (c == COL_DATA && p.PR_DATA != p.PR_DEF)
                QDomElement(cell).setAttribute(kStyleId, kChangedStyle);
        }
    }
}

// XML 1.0 cannot carry C0 control characters other than tab, line feed and carriage return, nor
// U+FFFE, U+FFFF or unpaired surrogates; a drive's description and unit bytes may hold such
// characters. They become U+FFFD, so the file stays readable.
QString xmlSafe(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // A valid pair is stepped over as a whole; any surrogate that gets past this test is
        // unpaired and is replaced below.
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        if (control || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Character data; a carriage return goes as a character reference, which a reader does not turn
// into a line feed as it does a literal one.
void writeText(QXmlStreamWriter &w, const QString &text) {
    // Each gap between two parts stands for one carriage return: "a\rb" gives "a", the reference,
    // "b", and a lone "\r" gives two empty parts around one reference.
    const QStringList parts = xmlSafe(text).split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) w.writeEntityReference(QStringLiteral("#13"));
        if (!parts[i].isEmpty()) w.writeCharacters(parts[i]);
    }
}

// Writes a node and its subtree. Attributes go namespace declarations first, then by name, so the
// same table always gives the same bytes (the DOM keeps no attribute order).
void writeNode(QXmlStreamWriter &w, const QDomNode &node) {
    if (node.isElement()) {
        const QDomElement e = node.toElement();
        w.writeStartElement(e.tagName());
        const QDomNamedNodeMap attrs = e.attributes();
        std::vector<std::pair<QString, QString>> sorted;
        for (int i = 0; i < attrs.size(); ++i)
            sorted.emplace_back(attrs.item(i).nodeName(), attrs.item(i).nodeValue());
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
            const bool nsA = a.first.startsWith(QLatin1String("xmlns"));
            const bool nsB = b.first.startsWith(QLatin1String("xmlns"));
            return nsA != nsB ? nsA : a.first < b.first;
        });
        for (const auto &[name, value] : sorted) w.writeAttribute(name, value);
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) writeNode(w, c);
        w.writeEndElement();
    } else if (node.isCDATASection()) {
        // CDATA is written as ordinary escaped text, which reads back as the same characters.
        writeText(w, node.toCDATASection().data());
    } else if (node.isText()) {
        writeText(w, node.toText().data());
    } else if (node.isComment()) {
        w.writeComment(node.toComment().data());
    } else if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        // The document model holds the XML declaration as an instruction named "xml". serialize()
        // has already written one, and a second would make the file ill-formed.
        if (pi.target() != QLatin1String("xml")) w.writeProcessingInstruction(pi.target(), pi.data());
    }
}

QByteArray serialize(const QDomDocument &doc) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    // Walks all top-level nodes, not just the root element, so instructions and comments beside
    // the workbook are kept.
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) writeNode(w, n);
    w.writeEndDocument();
    return out;
}

}  // namespace

// "a.XML" stays as it is and "a.txt" becomes "a.txt.xml"; loadFileIntoSlot() ignores names without
// this ending.
QString paraFileName(const QString &chosen) {
    return chosen.right(4).toLower() == QLatin1String(".xml") ? chosen : chosen + QStringLiteral(".xml");
}

std::optional<QByteArray> buildParaFile(const ParaTable &t, const QByteArray &templateBytes, QString *error,
                                        Reason *why) {
    // Both outputs are optional; the returned nullopt lets each check refuse in a single
    // statement.
    const auto refuse = [error, why](const Reason &what) -> std::optional<QByteArray> {
        if (error) *error = what.worded(nullptr);
        if (why) *why = what;
        return std::nullopt;
    };
    // fillGroup() indexes ParaArray without a bounds check, so the row count has to match what the
    // groups add up to.
    if (t.GpsNum > kMaxGroups || t.rowCount() != t.expectedRows() || t.rowCount() > kMaxParaRows)
        return refuse(ParamsTx::TplRowsMismatch);
    QDomDocument doc;
    QString message;
    int line = 0;
    // The template's shape is bounded before the document model (and the recursive writer) meets it.
    XmlTree::Failure failure = XmlTree::Failure::None;
    Reason breaksOff;
    if (!XmlTree::parse(templateBytes, nullptr, kTemplateLimits, &failure, &breaksOff))
        return refuse(Reason(
            failure == XmlTree::Failure::NotWellFormed ? ParamsTx::TplNotXml : ParamsTx::TplNotForParaFiles,
            {breaksOff}));
    // Whitespace-only text between elements is dropped by this parse, which lets an indented
    // template be addressed by child position.
    if (!doc.setContent(templateBytes, &message, &line))
        return refuse(Reason(ParamsTx::TplNotXml, {Reason(ParamsTx::XmlLine, {line, message})}));
    try {
        // Without a Workbook element this is a null element, which has no sheets and fails the
        // count below.
        const QDomElement workbook = doc.elementsByTagName(QStringLiteral("Workbook")).at(0).toElement();
        const std::vector<QDomElement> sheets = childElements(workbook, QStringLiteral("Worksheet"));
        if (sheets.size() != 2) fail(ParamsTx::TplTwoSheets);
        {
            // The group sheet's layout is checked once on the untouched template.
            const QDomElement table = tableOf(sheets[1], ParamsTx::TplGroup);
            const ParamsTx where = ParamsTx::TplGroupSheet;
            (void)dataCell(rowAt(table, kGroupTitleRow, where), 0, where);
            const QDomNode paraRow = rowAt(table, kGroupParaRow, where);
            // Cloned rows are appended at the Table's end and reached through nextSibling(), so a
            // node after the template row would come between it and its clones.
            if (!paraRow.nextSibling().isNull()) fail(ParamsTx::TplParaRowLast);
            for (int c = 0; c < ParaRecord::kFieldCount; ++c) (void)dataCell(paraRow, c, where);
        }
        fillIdentification(doc, sheets[0], t);
        // Group 0 uses the template's sheet and keeps its name; with three groups the copies are
        // "Group1" and "Group2". All copies are made before any group is filled, so none carries
        // another group's rows.
        std::vector<QDomElement> groupSheets = {sheets[1]};
        for (int i = 1; i < t.GpsNum; ++i) {
            QDomElement copy = sheets[1].cloneNode(true).toElement();
            copy.setAttribute(kName, QStringLiteral("Group%1").arg(i));
            groupSheets.push_back(copy);
        }
        // Appending in group order puts group g in worksheet g + 1, where the reader looks for it.
        for (size_t i = 1; i < groupSheets.size(); ++i) QDomElement(workbook).appendChild(groupSheets[i]);
        int idx = 0;
        for (int g = 0; g < t.GpsNum; ++g) fillGroup(doc, groupSheets[size_t(g)], t, g, idx);
    } catch (const TemplateError &e) {
        // The half-filled document is local and is dropped here, so a failure yields no partial
        // bytes.
        return refuse(Reason(ParamsTx::TplDoesNotFit, {e.text}));
    }
    return serialize(doc);
}

QString paraTemplatePath(const QString &runtimePath) {
    return QFileInfo::exists(runtimePath) ? runtimePath : kBuiltInParaTemplate;
}

std::optional<QByteArray> readParaTemplate(const QString &path, QString *error, Reason *why) {
    FileData read = readRegularFile(path, kMaxParaTemplateBytes);
    if (!read.result) {
        if (error) *error = read.result.message;
        if (why) *why = read.result.why;
        return std::nullopt;
    }
    return std::move(read.bytes);
}

ParaFileSave saveParaFile(const ParaTable &table, const QString &chosen, const QString &templatePath) {
    ParaFileSave out;
    out.path = paraFileName(chosen);
    const std::optional<QByteArray> tmpl = readParaTemplate(templatePath, &out.error, &out.why);
    if (!tmpl) return out;
    Reason why;
    // No error text is requested, because it is worded below once the template's path has been
    // added to the reason.
    const std::optional<QByteArray> bytes = buildParaFile(table, *tmpl, nullptr, &why);
    if (!bytes) {
        out.why = Reason(FilesTx::FsNamed, {templatePath, why});
        out.error = out.why.worded(nullptr);
        return out;
    }
    const FileResult written = writeFileSafely(out.path, *bytes, MissingFolder::Refuse);
    if (!written) {
        out.error = written.message;
        out.why = written.why;
        return out;
    }
    out.ok = true;
    return out;
}

std::optional<ParaFileSave> saveTable(const ParaTables &tables, int source, const QString &chosen,
                                      const QString &templatePath) {
    // The range is checked on the int before narrowing: 256 would otherwise become 0 as a UBYTE.
    // nullopt means there was no table to save, unlike a result whose ok is not set, which reports
    // a failed save.
    if (source < TABLE_F1 || source > TABLE_DR || !tables.loaded(UBYTE(source))) return std::nullopt;
    return saveParaFile(*tables.table(UBYTE(source)), chosen, templatePath);
}
