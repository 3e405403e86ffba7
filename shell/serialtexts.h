#pragma once
// The Serial section of config/config2.ini: five display texts held by the COM Setup dialog.
#include <QString>

#include "files/safefile.h"

struct SerialTexts {
    QString ComPort;
    QString Baudrate = QStringLiteral("9600");
    QString Parity = QStringLiteral("None");
    QString Databits = QStringLiteral("8");
    QString StopBits = QStringLiteral("1");
};

// Reads the section; missing keys keep the values already in `texts`.
void readSerialTexts(const QString &config2Path, SerialTexts &texts);
// Writes the five keys unchanged, keeping every other entry of the file. On failure the old file is
// unchanged and the message says why.
FileResult writeSerialTexts(const QString &config2Path, const SerialTexts &texts);
