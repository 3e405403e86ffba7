/*
 * Builds the simulated drive's parameter table from a file and answers lookups in it. fromFile()
 * reads the bytes, kindOf() tells the format from the content, and fromTsv() or fromTable() turns
 * rows into Params. Both pass each Param through append(), which enforces gapless numbering and
 * records where each group starts; find() depends on this to compute a position directly from an
 * address. Failures travel back as an empty optional plus a message.
 */
#include "sim/paramset.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringTokenizer>

#include "link/fixedpoint.h"
#include "files/safefile.h"
#include "params/parafile_reader.h"
#include "params/paratable.h"

namespace sim {

namespace {

// Order matters: parseRow() takes fields by position, and the value, default, min and max columns
// must stay next to each other at 3 to 6.
const QList<QByteArray> kColumns = {"group", "index", "key",  "value", "default",
                                    "min",   "max",   "attr", "unit",  "description"};

bool fail(QString *error, int line, const QString &what) {
    if (error) *error = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
    return false;
}

// Decimal or 0x-hexadecimal integer.
std::optional<int> parseInt(const QByteArray &text) {
    bool ok = false;
    const QByteArray t = text.trimmed();
    const int v = t.startsWith("0x") || t.startsWith("0X") ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

enum class Kind { Empty, Xml, Tsv, Other };

// What a set file holds, told by its content as the parameter-file reader would see it: a byte-order
// mark and UTF-16 (with or without the mark) are looked through before the first character is taken.
Kind kindOf(const QByteArray &bytes) {
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    // encodingForData() knows a byte-order mark or a leading '<'. This covers UTF-16 text without
    // a mark that begins with another character, such as a line break, by the zero half of its
    // first character.
    if (!encoding && bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0')
        encoding = QStringConverter::Utf16BE;
    else if (!encoding && bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0')
        encoding = QStringConverter::Utf16LE;
    QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
    const QString text = QString(decode(bytes)).remove(QChar::ByteOrderMark).trimmed();
    if (text.isEmpty()) return Kind::Empty;
    if (text.startsWith(u'<')) return Kind::Xml;
    // The first line that is neither empty nor a comment is a TSV set's header.
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        // The untrimmed line is tested, because trimming would also remove tabs at its ends.
        return line.contains(u'\t') ? Kind::Tsv : Kind::Other;
    }
    // Only comments were found. Calling it TSV lets fromTsv() report the absent header line.
    return Kind::Tsv;
}

// Needs the full ten fields, which the caller has checked. On failure p may be partly filled and
// must be dropped.
bool parseRow(const QList<QByteArray> &f, int line, Param &p, QString *error) {
    const auto group = parseInt(f[0]);
    const auto index = parseInt(f[1]);
    const auto attr = parseInt(f[7]);
    if (!group || !index || !attr)
        return fail(error, line, QStringLiteral("group, index and attr must be numbers"));
    if (*group < 0 || *group >= ParamSet::kMaxGroups)
        return fail(error, line, QStringLiteral("group out of range 0..20"));
    if (*index < 0 || *index > 255) return fail(error, line, QStringLiteral("index out of range 0..255"));
    if (*attr < 0 || *attr > 0xFFFF) return fail(error, line, QStringLiteral("attr is not a 16-bit word"));
    p.group = *group;
    p.index = *index;
    p.attr = quint16(*attr);
    p.key = QString::fromUtf8(f[2].trimmed());

    // p.attr has to be set by now: its sign bit decides the range the four numbers below are held
    // to. In a signed row -5 is accepted and stored as 65531 (0xFFFB); in an unsigned row it is
    // refused.
    const bool isSigned = p.isSigned();
    quint16 *targets[] = {&p.value, &p.defaultValue, &p.min, &p.max};
    for (int i = 0; i < 4; ++i) {
        const auto v = parseInt(f[3 + i]);
        if (!v || !ValueFormat{0, isSigned}.holds(*v))
            return fail(error, line,
                        QStringLiteral("%1 is not a %2 16-bit number")
                            .arg(QString::fromLatin1(kColumns[3 + i]),
                                 isSigned ? QStringLiteral("signed") : QStringLiteral("unsigned")));
        *targets[i] = quint16(*v);
    }
    // Compared as numbers, not as raw words: a signed min of -5 is the word 65531, which would
    // look larger than a max of 10.
    if (wordValue(p.min, isSigned) > wordValue(p.max, isSigned))
        return fail(error, line, QStringLiteral("min above max"));
    if (!p.accepts(p.value)) return fail(error, line, QStringLiteral("value outside min..max"));
    if (!p.accepts(p.defaultValue)) return fail(error, line, QStringLiteral("default outside min..max"));

    p.unit = QString::fromUtf8(f[8]);
    p.description = QString::fromUtf8(f[9]);
    // The limits below count encoded bytes, not characters. A Chinese character takes two bytes in
    // GBK, so eleven of them fill the 22 bytes of a description.
    QStringEncoder gbk("GBK");
    p.unitBytes = gbk.encode(p.unit);
    p.descriptionBytes = gbk.encode(p.description);
    if (gbk.hasError()) return fail(error, line, QStringLiteral("text not representable in GBK"));
    if (p.descriptionBytes.size() > ParamSet::kDescriptionBytes)
        return fail(error, line, QStringLiteral("description longer than 22 bytes in GBK"));
    if (p.unitBytes.size() > ParamSet::kUnitBytes)
        return fail(error, line, QStringLiteral("unit longer than 8 bytes"));
    // Checked for TSV rows only; fromTable() takes such a text over with its zero bytes.
    if (p.descriptionBytes.contains('\0') || p.unitBytes.contains('\0'))
        return fail(error, line, QStringLiteral("zero byte in a text"));
    return true;
}

}  // namespace

// Both ends are included. For a signed parameter with min 65526 (-10) and max 10, the raw word
// 65531 is -5 and is accepted.
bool Param::accepts(quint16 raw) const {
    const int v = wordValue(raw, isSigned());
    return v >= wordValue(min, isSigned()) && v <= wordValue(max, isSigned());
}

std::optional<ParamSet> ParamSet::fromTsv(const QByteArray &utf8, QString *error) {
    // The decoded text is thrown away; only the error state counts. Parsing goes on with the
    // bytes, and each text is decoded field by field later.
    QStringDecoder check(QStringDecoder::Utf8);
    (void)QString(check.decode(utf8));
    if (check.hasError()) {
        fail(error, 0, QStringLiteral("file is not valid UTF-8"));
        return std::nullopt;
    }

    ParamSet set;
    const QList<QByteArray> lines = utf8.split('\n');
    bool haveHeader = false;
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray text = lines[n];
        // Files with CRLF line ends would otherwise carry the '\r' in the last field, and the
        // header comparison would fail.
        if (text.endsWith('\r')) text.chop(1);
        if (text.trimmed().isEmpty() || text.startsWith('#')) continue;
        // Split from the untrimmed line, so that an empty unit or description at the end still
        // counts as a field.
        const QList<QByteArray> fields = text.split('\t');
        const int line = n + 1;
        if (!haveHeader) {
            // Names and order must match exactly, since the rows are read by column position.
            if (fields != kColumns) {
                fail(error, line,
                     QStringLiteral("header must be: ") + QString::fromLatin1(kColumns.join(' ')));
                return std::nullopt;
            }
            haveHeader = true;
            continue;
        }
        if (fields.size() != kColumns.size()) {
            fail(error, line,
                 QStringLiteral("expected %1 tab-separated fields, found %2")
                     .arg(kColumns.size())
                     .arg(fields.size()));
            return std::nullopt;
        }
        Param p;
        if (!parseRow(fields, line, p, error)) return std::nullopt;
        // The line number goes along only for the message.
        if (!set.append(std::move(p), line, error)) return std::nullopt;
    }
    if (!haveHeader) {
        fail(error, 0, QStringLiteral("no header line"));
        return std::nullopt;
    }
    // Counted after all rows are in, so the message names no line.
    if (set.size() > kMaxParams) {
        fail(error, 0, QStringLiteral("more than %1 parameters").arg(kMaxParams));
        return std::nullopt;
    }
    // The built-in set serves the scope too, so it must have the monitor map.
    if (!set.hasMap()) {
        fail(error, 0, QStringLiteral("group 13 must hold the map-edit switch and the nine map registers"));
        return std::nullopt;
    }
    return set;
}

// Accepts just two successors. With groups 0 and 1 present and 1-4 the last parameter, the next
// must be 1-5 or 2-0; 1-6, 2-1 and 3-0 are refused.
bool ParamSet::append(Param p, int line, QString *error) {
    // Rows come group after group, each group's indexes counting up from 0.
    const int groups = groupCount();
    // A new group records its start before p is stored, so the current size of params_ is the
    // position p will get.
    if (p.group == groups && p.index == 0) {
        if (groups >= kMaxGroups) return fail(error, line, QStringLiteral("more than 21 groups"));
        highest_.push_back(0);
        groupStart_.push_back(int(params_.size()));
    } else if (groups == 0 || p.group != groups - 1 || p.index != highest_.back() + 1) {
        return fail(error, line,
                    QStringLiteral("parameter %1-%2 out of order: groups from 0 and indexes from 0 "
                                   "without gaps are expected")
                        .arg(p.group)
                        .arg(p.index));
    } else {
        highest_.back() = p.index;
    }
    // Empty keys may repeat, as they are not indexed. The group bookkeeping has already moved on
    // here, so a set whose append() failed must be discarded, as both callers do.
    if (!p.key.isEmpty() && keyIndex_.contains(p.key))
        return fail(error, line, QStringLiteral("duplicate key ") + p.key);
    if (!p.key.isEmpty()) keyIndex_.insert(p.key, int(params_.size()));
    params_.push_back(std::move(p));
    return true;
}

// Keys are left empty, so byKey() finds nothing in such a set and number() and scaled() return
// their fallbacks.
std::optional<ParamSet> ParamSet::fromTable(const ParaTable &table, QString *error) {
    ParamSet set;
    auto refuse = [&](const ParaRecord &r, const QString &what) {
        if (error) *error = QStringLiteral("parameter %1: %2").arg(r.PR_NO, what);
        return std::nullopt;
    };
    // The loops below walk ParaArray with a running row number taken from the group counts, so the
    // two totals must agree first.
    if (table.rowCount() != table.expectedRows() || table.rowCount() > kMaxParams) {
        if (error)
            *error = QStringLiteral("%1 rows where the group counts announce %2")
                         .arg(table.rowCount())
                         .arg(table.expectedRows());
        return std::nullopt;
    }
    int row = 0;
    // Group and index come from the row's place in the table; PR_NO is used in messages only.
    for (int g = 0; g < table.GpsNum; ++g) {
        for (int f = 0; f < table.groupRows(g); ++f, ++row) {
            const ParaRecord &r = table.ParaArray[size_t(row)];
            Param p;
            p.group = g;
            p.index = f;
            // The attribute is read before the numbers because it holds the decimals they are
            // scaled by. With two decimals the text 12.50 stands for the raw word 1250.
            const std::optional<UWORD> attr = attributeWord(r.PR_ATT2);
            if (!attr)
                return refuse(r, QStringLiteral("attribute \"%1\" is not a 16-bit word").arg(r.PR_ATT2));
            p.attr = *attr;
            const int decimals = ValueFormat::ofAttribute(p.attr).decimals;
            const std::pair<const QString *, quint16 *> numbers[] = {{&r.PR_DATA, &p.value},
                                                                     {&r.PR_DEF, &p.defaultValue},
                                                                     {&r.PR_MIN, &p.min},
                                                                     {&r.PR_MAX, &p.max}};
            for (const auto &[text, target] : numbers) {
                const std::optional<UWORD> raw = rawFromText(*text, decimals);
                if (!raw)
                    return refuse(
                        r,
                        QStringLiteral("\"%1\" is not a number with %2 decimals").arg(*text).arg(decimals));
                *target = *raw;
            }
            p.description = r.PR_DESP;
            p.unit = r.PR_UNIT;
            QStringEncoder gbk("GBK");
            p.descriptionBytes = gbk.encode(p.description);
            p.unitBytes = gbk.encode(p.unit);
            if (gbk.hasError()) return refuse(r, QStringLiteral("text not representable in GBK"));
            if (p.descriptionBytes.size() > kDescriptionBytes)
                return refuse(r, QStringLiteral("description longer than 22 bytes in GBK"));
            if (p.unitBytes.size() > kUnitBytes) return refuse(r, QStringLiteral("unit longer than 8 bytes"));
            if (!set.append(std::move(p), 0, error)) return std::nullopt;
        }
    }
    Identification ident;
    // Type 0x32 and model 0x0F give the word 0x320F.
    ident.driveTypeWord = quint16((table.DriveType << 8) | table.DriveModel);
    bool ok1 = false;
    bool ok2 = false;
    const uint b1 = table.DrInfo.SUBVER1.toUInt(&ok1, 16);
    const uint b2 = table.DrInfo.SUBVER2.toUInt(&ok2, 16);
    // A sub-version that is not hexadecimal or exceeds 16 bits does not refuse the set; the build
    // word just stays unset.
    if (ok1 && b1 <= 0xFFFF) ident.build1 = quint16(b1);
    if (ok2 && b2 <= 0xFFFF) ident.build2 = quint16(b2);
    set.ident_ = ident;
    return set;
}

std::optional<ParamSet> ParamSet::fromFile(const QString &path, QString *error) {
    // A FIFO or device (--params /dev/zero) is refused, not read for ever.
    FileData read = readRegularFile(path, kMaxFileBytes);
    if (!read.result) {
        if (error) *error = read.result.message;
        return std::nullopt;
    }
    const QByteArray bytes = std::move(read.bytes);
    // The parsers write their message here, so that the path can be put in front of it below.
    QString why;
    std::optional<ParamSet> set;
    switch (kindOf(bytes)) {
        case Kind::Empty:
            why = QStringLiteral("the file is empty");
            break;
        case Kind::Xml: {
            const ParaFileRead file = readParaFileBytes(bytes);
            if (file.status == ParaFileRead::Status::Ok)
                set = fromTable(file.table, &why);
            else
                why = file.error;
            break;
        }
        case Kind::Tsv:
            set = fromTsv(bytes, &why);
            break;
        case Kind::Other:
            why = QStringLiteral(
                "neither a parameter file (XML) nor a tab-separated parameter set; its first line "
                "holds no tab");
            break;
    }
    // Also called when the caller passed no error pointer; fail() then does nothing.
    if (!set) fail(error, 0, path + QStringLiteral(": ") + why);
    return set;
}

std::optional<ParamSet> ParamSet::builtIn(QString *error) {
    return fromFile(QString::fromLatin1(kBuiltInPath), error);
}

// The high byte is the group and the low byte the index: 0x0D05 is 13-5, found five places after
// the start of group 13. Returns null for an address no parameter has.
Param *ParamSet::find(quint16 address) {
    const int g = address >> 8;
    const int i = address & 0xFF;
    // The group is checked first, as highest_ has no entry for a group beyond the last.
    if (g >= groupCount() || i > highest_[size_t(g)]) return nullptr;
    return &params_[size_t(groupStart_[size_t(g)] + i)];
}

// The cast is sound because the other overload only looks up and changes nothing.
const Param *ParamSet::find(quint16 address) const {
    return const_cast<ParamSet *>(this)->find(address);
}

// The pointer refers into params_, so it must not outlive the set or a change of that vector's
// size.
Param *ParamSet::byKey(const QString &key) {
    const auto it = keyIndex_.constFind(key);
    return it == keyIndex_.constEnd() ? nullptr : &params_[size_t(*it)];
}

const Param *ParamSet::byKey(const QString &key) const {
    return const_cast<ParamSet *>(this)->byKey(key);
}

// The raw word 0xFFFB gives -5 for a signed parameter and 65531 for an unsigned one.
int ParamSet::number(const QString &key, int fallback) const {
    const Param *p = byKey(key);
    return p ? wordValue(p->value, p->isSigned()) : fallback;
}

// Sign first, then decimals: 0xFFFB, signed with one decimal, gives -0.5.
double ParamSet::scaled(const QString &key, double fallback) const {
    const Param *p = byKey(key);
    if (!p) return fallback;
    return scaledToDouble(wordValue(p->value, p->isSigned()), ValueFormat::ofAttribute(p->attr).decimals);
}

// The switch and nine registers make ten parameters, so the highest index must be at least 9. The
// group count is tested first because highestIndex() throws for a group that does not exist.
bool ParamSet::hasMap() const {
    return groupCount() > kMapGroup && highestIndex(kMapGroup) >= kMapCount;
}

// Call only when hasMap() is true. Counted back from the group's end: with highest index 9, k = 0
// gives 3328 + 9 - 8 = 3329 and k = 8 gives 3337.
quint16 ParamSet::mapAddress(int k) const {
    return quint16(kMapGroup * 256 + highestIndex(kMapGroup) - (kMapCount - 1) + k);
}

// hasMap() must come first, since mapAddress() needs the map group.
bool ParamSet::isMapRegister(quint16 address) const {
    return hasMap() && address >= mapAddress(0) && address <= mapAddress(kMapCount - 1);
}

// Writes the value as it is, without checking min..max or the read-only bit. An empty prefix
// matches every parameter.
void ParamSet::setByKeyPrefix(const QString &prefix, quint16 value) {
    for (Param &p : params_)
        if (p.key.startsWith(prefix)) p.value = value;
}

// Read-only parameters keep their present values.
void ParamSet::resetToDefaults() {
    for (Param &p : params_)
        if (!p.isReadOnly()) p.value = p.defaultValue;
}

}  // namespace sim
