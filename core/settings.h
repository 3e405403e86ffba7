#pragma once
// config/config.ini and config/config2.ini: where they are and how config.ini fills StSwPr.
#include <QString>

#include "globals.h"

class IniFile;

namespace cfg {
inline const QString CONFIG_FILE = QStringLiteral("config/config.ini");
inline const QString CONFIG2_FILE = QStringLiteral("config/config2.ini");
// The first serial port of the machine, the default of ComPort.
#ifdef Q_OS_WIN
inline const QString DEFAULT_COM_PORT = QStringLiteral("COM1");
#else
inline const QString DEFAULT_COM_PORT = QStringLiteral("/dev/ttyS0");
#endif
}  // namespace cfg

// Reads every key of config.ini into `out` with its default. Codes outside their range
// (BaudRate=9, Parity=7, ...) take the default as well, so the port is always set up sensibly.
void LoadPara(const IniFile &CfgFile, const QString &CurDir, TStSwPr &out);
// Convenience: LoadPara from the file at `path` (missing file: all defaults).
TStSwPr loadSettings(const QString &path, const QString &CurDir);
// Writes every key in the order the Option dialog writes them.
void SavePara(IniFile &CfgFile, const TStSwPr &in, const QString &commIntervalText);
