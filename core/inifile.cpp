/*
 * Reads and writes an INI file through SimpleIni. The constructor loads the whole file into
 * memory; reads and writes then work on that copy, and changes reach the disk only in save(). The
 * typed writers all pass through writeBytes, and the value readers return the caller's default
 * when the key is missing.
 */
#include "core/inifile.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>

struct IniFile::Impl {
    CSimpleIniA ini{false, false, false};  // no UTF-8 conversion, single keys, no multi-line
};

IniFile::IniFile(QString path) : path_(std::move(path)), d_(std::make_unique<Impl>()) {
    d_->ini.SetSpaces(false);
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        loaded_ = d_->ini.LoadData(data.constData(), size_t(data.size())) >= 0;
    }
}

// Defined here, where Impl is complete, as the unique_ptr needs to delete it.
IniFile::~IniFile() = default;

bool IniFile::hasKey(const char *section, const char *key) const {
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

// The sign comes before the base prefix, so "-$1A" gives -26. *out is left alone on failure.
bool IniFile::parseInteger(const QByteArray &text, long *out) {
    QByteArray t = text.trimmed();
    bool neg = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        neg = t.startsWith('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith('$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith("0x") || t.startsWith("0X")) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty()) return false;
    // toLongLong would itself take a second sign or a 0x prefix; this check rejects "--5" and
    // "$0x1A".
    for (char c : t) {
        const bool ok = base == 10 ? (c >= '0' && c <= '9') : std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    // v is the magnitude, so the negative side reaches one further, to -2147483648. "$FFFFFFFF" is
    // 4294967295 and is refused, not wrapped to -1.
    if (!ok || v > 0x7FFFFFFFLL + (neg ? 1 : 0)) return false;
    *out = long(neg ? -v : v);
    return true;
}

long IniFile::readInteger(const char *section, const char *key, long def) const {
    const char *v = d_->ini.GetValue(section, key, nullptr);
    long out = def;
    if (v && parseInteger(QByteArray(v), &out)) return out;
    return def;
}

// Only the first character counts: "10" is true, "true" is false. An empty value is false too, not
// def.
bool IniFile::readBool(const char *section, const char *key, bool def) const {
    const char *v = d_->ini.GetValue(section, key, nullptr);
    if (!v) return def;
    return v[0] == '1';
}

QStringList IniFile::sectionKeys(const char *section) const {
    CSimpleIniA::TNamesDepend keys;
    d_->ini.GetAllKeys(section, keys);
    // GetAllKeys gives no file order by itself.
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto &k : keys) out << QString::fromLatin1(k.pItem);
    return out;
}

void IniFile::writeBytes(const char *section, const char *key, const QByteArray &value) {
    d_->ini.SetValue(section, key, value.constData());
}

void IniFile::writeString(const char *section, const char *key, const QString &value) {
    writeBytes(section, key, value.toLocal8Bit());
}

void IniFile::writeInteger(const char *section, const char *key, long value) {
    writeBytes(section, key, QByteArray::number(qlonglong(value)));
}

void IniFile::writeBool(const char *section, const char *key, bool value) {
    writeBytes(section, key, value ? "1" : "0");
}

bool IniFile::save() {
    const QFileInfo fi(path_);
    QDir().mkpath(fi.absolutePath());
    std::string out;
    // Serialized to memory first, so a failure here leaves the file on disk as it was.
    if (d_->ini.Save(out, false) < 0) return false;
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(out.data(), qint64(out.size())) == qint64(out.size());
    loaded_ = ok;
    return ok;
}
