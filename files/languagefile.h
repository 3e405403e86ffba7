#pragma once
// Language files config/<language>.ini: which file a language id selects and how its values decode.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "files/inifile.h"
#include "core/types.h"

// "simple chinese" for 0, "english" for any other id.
QString languageName(UBYTE LANG_ID);
// <baseDir>/config/<language name>.ini
QString languageFilePath(const QString &baseDir, UBYTE LANG_ID);
// The 8-bit code page a language file is written in: GBK (CP936) for Chinese, Windows-1252 otherwise.
QByteArray languageCodec(UBYTE LANG_ID);

// An open language file: INI lookups whose values are decoded from the file's code page.
class LanguageFile {
  public:
    LanguageFile(const QString &path, const QByteArray &codec);

    bool exists() const { return ini_.exists(); }
    bool unreadable() const { return ini_.unreadable(); }
    const FileResult &readResult() const { return ini_.readResult(); }
    const QString &path() const { return ini_.path(); }
    // The value of `key`, decoded; `def` when the section or key is missing.
    QString text(const QString &section, const QString &key, const QString &def) const;
    QStringList sectionKeys(const QString &section) const;
    // A code text table: as many entries as `section` has keys (whatever their names); entry i is the
    // value of key prefix + "[" + i + "]", or empty when that key is missing.
    QStringList table(const QString &section, const QString &prefix) const;
    // Every key of `section` with its decoded value.
    QHash<QString, QString> sectionTexts(const QString &section) const;

  private:
    QString decode(const QByteArray &bytes) const;

    IniFile ini_;
    QByteArray codec_;
};
