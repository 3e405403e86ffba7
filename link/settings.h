#pragma once
// config/config.ini and config/config2.ini: where they are and how config.ini fills StSwPr. Loading
// and saving both walk the one table of stored settings below; the defaults are TStSwPr's initial
// values.
#include <QString>

#include <climits>
#include <span>
#include <variant>

#include "core/globals.h"
#include "files/appdirs.h"
#include "files/safefile.h"

class IniFile;

namespace cfg {
inline const QString &DEFAULT_COM_PORT = kDefaultComPort;

// Ranges of the stored options; a stored value outside its range loads as the default.
constexpr int kRetryTimeMin = 1, kRetryTimeMax = 5;
constexpr int kFileSizeMin = 1, kFileSizeMax = 10;
constexpr int kDiskSpaceMin = 0, kDiskSpaceMax = 2097152;
constexpr int kNetTimeoutMin = 50, kNetTimeoutMax = 60000;  // ms
// The stations a drive can be addressed as on its own; 255 addresses whichever drive is connected.
constexpr int kStationMin = 1, kStationMax = 247, kAnyDrive = 255;
// True for a station the parameter link may address: kStationMin..kStationMax or kAnyDrive.
constexpr bool validParaStation(long station) {
    return (station >= kStationMin && station <= kStationMax) || station == kAnyDrive;
}
// The section of the network link's keys (link, host, port, protocol, unit id, time-outs).
inline constexpr char kNetworkSection[] = "NETWORK";
}  // namespace cfg

// One stored setting of config.ini: its place in the file, the record field it fills and its range.
struct SettingKey {
    enum class Special {
        None,
        EmptyIsCurDir,  // missing or empty loads as the start-up directory
        WrittenAsText,  // written as the text of its dialog field, unchanged
        OrAnyStation    // a station lo..hi, or 255 (any drive)
    };
    using Field =
        std::variant<QString TStSwPr::*, SLONG TStSwPr::*, BOOL TStSwPr::*, TSimpleBaudRate TStSwPr::*>;

    const char *section;
    const char *readKey;   // spelling the loader reads
    const char *writeKey;  // spelling the Option dialog writes (keys match without regard to case)
    Field field;
    long lo = LONG_MIN, hi = LONG_MAX;  // integers only
    Special special = Special::None;
};

// Every setting of config.ini, in the order the Option dialog writes them.
std::span<const SettingKey> settingKeys();

// Reads every key of config.ini into `out` with its default. Values outside their range
// (BaudRate=9, Parity=7, RetryTime=0, ...) take the default as well, so the port is always set up
// sensibly and the Option dialog always shows a valid choice.
void LoadPara(const IniFile &CfgFile, const QString &CurDir, TStSwPr &out);
// Convenience: LoadPara from the file at `path` (missing or unreadable file: all defaults). When
// given, `problem` receives why a file that is there could not be read (ok otherwise).
TStSwPr loadSettings(const QString &path, const QString &CurDir, FileResult *problem = nullptr);
// Writes every key in the order the Option dialog writes them; CommInterval as `commIntervalText`.
void SavePara(IniFile &CfgFile, const TStSwPr &in, const QString &commIntervalText);
// Writes every key of `section` ("NETWORK") of `in` to the file at `path`, keeping every other
// entry. On failure the old file is unchanged and the result says why.
FileResult saveSettingSection(const QString &path, const TStSwPr &in, const char *section);
// Writes the one boolean setting `field` of `in` to the file at `path`, keeping every other entry.
// On failure the old file is unchanged and the result says why.
FileResult saveSettingKey(const QString &path, const TStSwPr &in, BOOL TStSwPr::*field);
