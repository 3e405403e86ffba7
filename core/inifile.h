#pragma once
// An INI file read and written in place: keys and sections matched without regard to case,
// a missing file, section or key gives the caller's default, writing keeps every other entry.
// Values are the file's bytes; callers decide their encoding.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class IniFile {
  public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    bool exists() const { return loaded_; }
    const QString &path() const { return path_; }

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

    // Writes the file as KEY=VALUE lines, creating its directory if needed. False on failure.
    bool save();

    // Parses an integer the way readInteger does; nullopt-like false on failure.
    static bool parseInteger(const QByteArray &text, long *out);

  private:
    struct Impl;
    QString path_;
    bool loaded_ = false;
    std::unique_ptr<Impl> d_;
};
