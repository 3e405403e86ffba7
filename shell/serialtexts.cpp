/*
 * Moves five serial port texts between a struct and one section of an ini file, as UTF-8 and
 * without checking their content. Both directions loop over one table of key names and member
 * pointers, so a row added there is read and written alike.
 */
#include "shell/serialtexts.h"

#include <array>

#include "files/inifile.h"

namespace {
constexpr const char *kSection = "Serial";

// The keys of the section and the fields they hold; reading and writing both walk this table.
struct SerialKey {
    const char *key;
    QString SerialTexts::*field;
};
// The count is spelled out: a sixth row needs the 5 raised, and a removed row needs it lowered, or
// the last entry has a null key.
const std::array<SerialKey, 5> kKeys{{{"ComPort", &SerialTexts::ComPort},
                                      {"Baudrate", &SerialTexts::Baudrate},
                                      {"Parity", &SerialTexts::Parity},
                                      {"Databits", &SerialTexts::Databits},
                                      {"StopBits", &SerialTexts::StopBits}}};
}  // namespace

void readSerialTexts(const QString &config2Path, SerialTexts &texts) {
    const IniFile ini(config2Path);
    for (const SerialKey &k : kKeys)
        texts.*k.field = QString::fromUtf8(ini.readBytes(kSection, k.key, (texts.*k.field).toUtf8()));
}

FileResult writeSerialTexts(const QString &config2Path, const SerialTexts &texts) {
    IniFile ini(config2Path);
    for (const SerialKey &k : kKeys) ini.writeBytes(kSection, k.key, (texts.*k.field).toUtf8());
    return ini.save();
}
