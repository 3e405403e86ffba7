#include "shell/serialtexts.h"

#include "core/inifile.h"

namespace {
constexpr const char *kSection = "Serial";
}

void readSerialTexts(const QString &config2Path, SerialTexts &texts) {
    const IniFile ini(config2Path);
    const auto read = [&ini](const char *key, QString &field) {
        field = QString::fromUtf8(ini.readBytes(kSection, key, field.toUtf8()));
    };
    read("ComPort", texts.ComPort);
    read("Baudrate", texts.Baudrate);
    read("Parity", texts.Parity);
    read("Databits", texts.Databits);
    read("StopBits", texts.StopBits);
}

bool writeSerialTexts(const QString &config2Path, const SerialTexts &texts) {
    IniFile ini(config2Path);
    ini.writeBytes(kSection, "ComPort", texts.ComPort.toUtf8());
    ini.writeBytes(kSection, "Baudrate", texts.Baudrate.toUtf8());
    ini.writeBytes(kSection, "Parity", texts.Parity.toUtf8());
    ini.writeBytes(kSection, "Databits", texts.Databits.toUtf8());
    ini.writeBytes(kSection, "StopBits", texts.StopBits.toUtf8());
    return ini.save();
}
