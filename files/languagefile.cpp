/*
 * Maps a language id to its file and code page, and turns the raw bytes of that INI file into
 * QString. LanguageFile leaves reading and lookup to IniFile, whose values stay undecoded; each
 * value passes through decode() on its way out. The codec given to the constructor must therefore
 * be the one the file was written in, or the texts come out garbled.
 */
#include "files/languagefile.h"

#include <QStringDecoder>

QString languageName(UBYTE LANG_ID) {
    return LANG_ID == 0 ? QStringLiteral("simple chinese") : QStringLiteral("english");
}

QString languageFilePath(const QString &baseDir, UBYTE LANG_ID) {
    return baseDir + QStringLiteral("/config/") + languageName(LANG_ID) + QStringLiteral(".ini");
}

QByteArray languageCodec(UBYTE LANG_ID) {
    return LANG_ID == 0 ? QByteArray("GBK") : QByteArray("windows-1252");
}

LanguageFile::LanguageFile(const QString &path, const QByteArray &codec) : ini_(path), codec_(codec) {}

QString LanguageFile::decode(const QByteArray &bytes) const {
    // A decoder keeps state between calls, so each value gets its own; an incomplete GBK character
    // at the end of one cannot spoil the next.
    QStringDecoder decoder(codec_.constData());
    // Which codecs exist depends on the Qt build. Latin-1 at least keeps ASCII text legible.
    if (!decoder.isValid()) return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString LanguageFile::text(const QString &section, const QString &key, const QString &def) const {
    const QByteArray s = section.toLatin1();
    const QByteArray k = key.toLatin1();
    // Checked first so that def is returned undecoded and a present but empty value stays empty.
    if (!ini_.hasKey(s.constData(), k.constData())) return def;
    return decode(ini_.readBytes(s.constData(), k.constData()));
}

QStringList LanguageFile::sectionKeys(const QString &section) const {
    return ini_.sectionKeys(section.toLatin1().constData());
}

QStringList LanguageFile::table(const QString &section, const QString &prefix) const {
    // The key count sets the length: keys A[0], A[1] and Note with prefix "A" give three entries,
    // the last one empty.
    const qsizetype n = sectionKeys(section).size();
    QStringList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out << text(section, prefix + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), QString());
    return out;
}

QHash<QString, QString> LanguageFile::sectionTexts(const QString &section) const {
    QHash<QString, QString> out;
    for (const QString &key : sectionKeys(section)) out.insert(key, text(section, key, QString()));
    return out;
}
