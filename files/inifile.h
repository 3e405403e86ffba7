#pragma once
// An INI file read and written in place: keys and sections matched without regard to case,
// a missing file, section or key gives the caller's default, writing keeps every other entry.
// Values are the file's bytes; callers decide their encoding. Only a regular text file of at most
// kMaxIniFileBytes is read (see safefile.h); one that exists but cannot be read is "unreadable": it reads
// as empty, and save() first keeps it beside the new file as <name>.unreadable, so nothing is lost.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "files/safefile.h"

class IniFile {
  public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    bool exists() const { return loaded_; }
    const QString &path() const { return path_; }
    // How reading went: ok, Missing, or why the file that is there could not be used.
    const FileResult &readResult() const { return read_; }
    // The file exists but was not read (not a regular file, too large, no permission, not text).
    bool unreadable() const { return !read_.ok() && read_.error != FileError::Missing; }

    bool hasKey(const char *section, const char *key) const;
    QByteArray readBytes(const char *section, const char *key, const QByteArray &def = {}) const;
    // Text in the local 8-bit encoding (UTF-8 here); use readBytes and a decoder for other code pages.
    QString readString(const char *section, const char *key, const QString &def = {}) const;
    // Decimal, or hexadecimal written "$1A" or "0x1A"; anything else gives def.
    long readInteger(const char *section, const char *key, long def) const;
    // True when the value starts with 1.
    bool readBool(const char *section, const char *key, bool def) const;
    // Keys of a section in file order.
    QStringList sectionKeys(const char *section) const;

    void writeBytes(const char *section, const char *key, const QByteArray &value);
    void writeString(const char *section, const char *key, const QString &value);
    void writeInteger(const char *section, const char *key, long value);
    void writeBool(const char *section, const char *key, bool value);
    // Removes a key; a missing one is no error.
    void deleteKey(const char *section, const char *key);

    // Writes the file as KEY=VALUE lines through writeFileSafely, creating its directory if needed; an
    // unreadable old file is kept aside first (the result's message then says where).
    FileResult save();

    // Parses an integer the way readInteger does; nullopt-like false on failure.
    static bool parseInteger(const QByteArray &text, long *out);

  private:
    struct Impl;
    QString path_;
    bool loaded_ = false;
    FileResult read_;
    std::unique_ptr<Impl> d_;
};
