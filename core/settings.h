#pragma once
// config/config.ini and config/config2.ini: where they are and how config.ini fills StSwPr.
#include <QString>

#include "core/globals.h"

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

// Ranges of the stored options; a stored value outside its range loads as the default.
constexpr int kRetryTimeMin = 1, kRetryTimeMax = 5;
constexpr int kFileSizeMin = 1, kFileSizeMax = 10;
constexpr int kDiskSpaceMin = 0, kDiskSpaceMax = 2097152;
}  // namespace cfg

// Reads every key of config.ini into `out` with its default. Values outside their range
// (BaudRate=9, Parity=7, RetryTime=0, ...) take the default as well, so the port is always set up
// sensibly and the Option dialog always shows a valid choice.
void LoadPara(const IniFile &CfgFile, const QString &CurDir, TStSwPr &out);
// Convenience: LoadPara from the file at `path` (missing file: all defaults).
TStSwPr loadSettings(const QString &path, const QString &CurDir);
// Writes every key in the order the Option dialog writes them.
void SavePara(IniFile &CfgFile, const TStSwPr &in, const QString &commIntervalText);
