/*
 * Loads an INI file into memory once, answers lookups from that copy and writes the copy back on
 * request. The constructor reads the bytes, refuses what is not 8-bit text and then parses,
 * leaving the outcome in read_ and loaded_. Lookups on a missing or refused file find nothing and
 * so return the caller's default. The write and delete methods change memory only; nothing reaches
 * the disk before save(). save() relies on the outcome of the constructor to decide whether the
 * old file must first be moved out of the way.
 */
#include "files/inifile.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QDir>

#include <optional>

#include "core/globals.h"
#include "files/filetexts.h"

namespace {
// Why `bytes` cannot be the 8-bit text of an INI file, or nothing when it can. The program writes these
// files in an 8-bit code page; UTF-16 (every other byte zero) or binary content would be parsed as
// garbage and then overwritten, so such a file is treated as unreadable instead.
std::optional<FilesTx> notTextReason(const QByteArray &bytes) {
    // The byte order marks are tested before the loop, because UTF-16 text usually holds zero
    // bytes and would otherwise be reported as FsIniNul.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return FilesTx::FsIniUtf16;
    for (char c : bytes) {
        // Plain char may be signed: a GBK byte such as 0xC4 would then be -60, fall below 0x20 and
        // make a Chinese file look binary.
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) return FilesTx::FsIniNul;
        // Tab, line feed, vertical tab, form feed, carriage return and the DOS end-of-file mark are
        // what text editors leave in text; any other control byte means binary content.
        if (u < 0x20 && !(u >= 0x09 && u <= 0x0D) && u != 0x1A) return FilesTx::FsIniBinary;
    }
    // Bytes from 0x80 up pass whatever they are, since their meaning depends on the code page. An
    // empty file also counts as text.
    return std::nullopt;
}
}  // namespace

struct IniFile::Impl {
    CSimpleIniA ini{false, false, false};  // no UTF-8 conversion, single keys, no multi-line
};

// The parameter has been moved from, so the body must use path_. A missing file returns early with
// an empty d_->ini, which is what makes every lookup fall back to its default.
IniFile::IniFile(QString path) : path_(std::move(path)), d_(std::make_unique<Impl>()) {
    d_->ini.SetSpaces(false);
    FileData file = readRegularFile(path_, kMaxIniFileBytes);
    read_ = file.result;
    if (!read_) return;
    if (const std::optional<FilesTx> why = notTextReason(file.bytes)) {
        read_ = FileResult::failure(FileError::NotText,
                                    Reason(FilesTx::FsIniNotText, {QDir::toNativeSeparators(path_), *why}));
        return;
    }
    // SimpleIni reports errors as negative codes. A failed parse is recorded in read_ as well, so
    // that unreadable() becomes true and save() keeps the old file.
    loaded_ = d_->ini.LoadData(file.bytes.constData(), size_t(file.bytes.size())) >= 0;
    if (!loaded_)
        read_ = FileResult::failure(FileError::NotText,
                                    Reason(FilesTx::FsIniNotParsed, {QDir::toNativeSeparators(path_)}));
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
IniFile::~IniFile() = default;

bool IniFile::hasKey(const char *section, const char *key) const {
    // The nullptr default tells a missing key from one with an empty value, which yields "" and
    // counts as present.
    return d_->ini.GetValue(section, key, nullptr) != nullptr;
}

QByteArray IniFile::readBytes(const char *section, const char *key, const QByteArray &def) const {
    const char *v = d_->ini.GetValue(section, key, nullptr);
    return v ? QByteArray(v) : def;
}

QString IniFile::readString(const char *section, const char *key, const QString &def) const {
    const char *v = d_->ini.GetValue(section, key, nullptr);
    return v ? QString::fromLocal8Bit(v) : def;
}

// Accepts one optional sign, then decimal digits or a hexadecimal number, within the signed 32-bit
// range even where long is wider. *out is written only on success. "-$1A" gives -26; "$FFFFFFFF"
// is refused because 4294967295 exceeds 2147483647.
bool IniFile::parseInteger(const QByteArray &text, long *out) {
    QByteArray t = text.trimmed();
    bool neg = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        neg = t.startsWith('-');
        t.remove(0, 1);
    }
    qlonglong v = 0;
    if (t.startsWith('$') || t.startsWith("0x") || t.startsWith("0X")) {
        uint u = 0;
        if (!parseHexDigits(QString::fromLatin1(t.mid(t.startsWith('$') ? 1 : 2)), 8, &u)) return false;
        v = u;
    } else {
        if (t.isEmpty()) return false;
        // toLongLong would itself accept a sign, so without this check "--5" would pass as -5 once
        // the first sign is removed.
        for (char c : t)
            if (c < '0' || c > '9') return false;
        bool ok = false;
        v = t.toLongLong(&ok, 10);
        if (!ok) return false;
    }
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (v > 0x7FFFFFFFLL + (neg ? 1 : 0)) return false;
    *out = long(neg ? -v : v);
    return true;
}

long IniFile::readInteger(const char *section, const char *key, long def) const {
    const char *v = d_->ini.GetValue(section, key, nullptr);
    long out = def;
    if (v && parseInteger(QByteArray(v), &out)) return out;
    return def;
}

bool IniFile::readBool(const char *section, const char *key, bool def) const {
    const char *v = d_->ini.GetValue(section, key, nullptr);
    if (!v) return def;
    // Only a missing key gives def. An empty value, "true" or "yes" reads as false, while "10"
    // reads as true.
    return v[0] == '1';
}

QStringList IniFile::sectionKeys(const char *section) const {
    CSimpleIniA::TNamesDepend keys;
    d_->ini.GetAllKeys(section, keys);
    // The library does not hand the names over in file order, so they are sorted by load position.
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto &k : keys) out << QString::fromLatin1(k.pItem);
    return out;
}

void IniFile::writeBytes(const char *section, const char *key, const QByteArray &value) {
    // The value is passed as a C string, so it ends at its first NUL byte.
    d_->ini.SetValue(section, key, value.constData());
}

void IniFile::writeString(const char *section, const char *key, const QString &value) {
    writeBytes(section, key, value.toLocal8Bit());
}

void IniFile::writeInteger(const char *section, const char *key, long value) {
    // Always decimal: a value read as "$1A" is stored as "26" when written back.
    writeBytes(section, key, QByteArray::number(qlonglong(value)));
}

void IniFile::writeBool(const char *section, const char *key, bool value) {
    writeBytes(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(const char *section, const char *key) {
    // key must not be null, since SimpleIni takes that as a request to remove the whole section.
    d_->ini.Delete(section, key);
}

// The order protects the old file: the text is built in memory first, then an unreadable file is
// kept aside, and only then is the new one written. A failure in either of the first two steps
// returns before anything is written to path_.
FileResult IniFile::save() {
    std::string out;
    if (d_->ini.Save(out, false) < 0)
        return FileResult::failure(FileError::WriteFailed,
                                   Reason(FilesTx::FsIniNoMemory, {QDir::toNativeSeparators(path_)}));
    QString keptAs;
    if (unreadable()) {
        if (FileResult kept = keepAside(path_, &keptAs); !kept) return kept;
    }
    FileResult written = writeFileSafely(path_, QByteArray(out.data(), qsizetype(out.size())));
    if (!written) return written;
    // The file on disk now matches memory. Clearing read_ stops the next save() from putting this
    // good file aside as unreadable.
    loaded_ = true;
    read_ = {};
    if (!keptAs.isEmpty())
        written = FileResult::note(Reason(
            FilesTx::FsKeptAside, {QDir::toNativeSeparators(path_), QDir::toNativeSeparators(keptAs)}));
    return written;
}
