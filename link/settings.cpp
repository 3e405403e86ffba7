/*
 * Moves the stored options between an ini file and the TStSwPr record, driven by one table that
 * pairs each key with a pointer to the record field it fills. Loading visits that pointer so that
 * the field's type picks the read call, and replaces an integer out of range with its default.
 * Saving visits it the same way to pick the write call. The whole-table writer leaves save() to
 * its caller; the writers of one section or one boolean open the file, change it and save it
 * themselves.
 */
#include "link/settings.h"

#include <array>
#include <type_traits>

#include "files/inifile.h"
#include "link/linktransport.h"

namespace {
using Special = SettingKey::Special;

// Bounds are looked at for integer fields only: the LONG_MIN, LONG_MAX of Directory are there just
// to reach the member after them, its special case.
const std::array<SettingKey, 25> kKeys{{
    {"COMMUNICATION", "ComPort", "ComPort", &TStSwPr::STRCOMPORT},
    {"COMMUNICATION", "BaudRate", "BaudRate", &TStSwPr::ENBAUDRATE, BDRT_4800, BDRT_115200},
    {"COMMUNICATION", "Parity", "Parity", &TStSwPr::ENPARITY, 0, 2},
    {"COMMUNICATION", "DataBits", "Databits", &TStSwPr::ENDATABITS, 0, 1},
    {"COMMUNICATION", "StopBits", "Stopbits", &TStSwPr::ENSTOPBITS, 0, 1},
    {"COMMUNICATION", "Echo", "Echo", &TStSwPr::BLECHO},
    {"COMMAND SINGLE", "TreatErr", "TreatErr", &TStSwPr::SLTREATERR, 0, 1},
    {"COMMAND SINGLE", "RetryTime", "RetryTime", &TStSwPr::SLRETRYTIME, cfg::kRetryTimeMin,
     cfg::kRetryTimeMax},
    {"COMMAND SINGLE", "ModErrEn", "ModErrEn", &TStSwPr::BLMODERREN},
    {"COMMAND SINGLE", "CrcErrEn", "CrcErrEn", &TStSwPr::BLCRCERREN},
    {"COMMAND SINGLE", "NoResErrEn", "NoResErrEn", &TStSwPr::BLNORESERREN},
    {"SCOPE", "Directory", "Directory", &TStSwPr::STRDIR, LONG_MIN, LONG_MAX, Special::EmptyIsCurDir},
    {"SCOPE", "FileSize", "FileSize", &TStSwPr::SLFILESIZE, cfg::kFileSizeMin, cfg::kFileSizeMax},
    {"SCOPE", "DiskSpace", "DiskSpace", &TStSwPr::SLDISKSPACE, cfg::kDiskSpaceMin, cfg::kDiskSpaceMax},
    {"SCOPE", "SpaceFull", "SpaceFull", &TStSwPr::SLSPACEFULL, 0, 1},
    {"SCOPE", "CommInterval", "CommInterval", &TStSwPr::SLCOMMINTERVAL, LONG_MIN, LONG_MAX,
     Special::WrittenAsText},
    {"PARAMETERS", "FastRead", "FastRead", &TStSwPr::BLFASTREAD},
    {"PARAMETERS", "ParaStation", "ParaStation", &TStSwPr::SLPARASTATION, cfg::kStationMin, cfg::kStationMax,
     Special::OrAnyStation},
    // Files written before the network link have none of these: they load as the serial port. Link
    // and Protocol hold the values that name a transport of the table.
    {"NETWORK", "Link", "Link", &TStSwPr::ENLINK, 0, highestStoredLink()},
    {"NETWORK", "Host", "Host", &TStSwPr::STRNETHOST},
    {"NETWORK", "Port", "Port", &TStSwPr::SLNETPORT, 1, 65535},
    {"NETWORK", "Protocol", "Protocol", &TStSwPr::ENNETPROTOCOL, 0, highestStoredProtocol()},
    {"NETWORK", "UnitId", "UnitId", &TStSwPr::SLNETUNIT, 0, 255},
    {"NETWORK", "Timeout", "Timeout", &TStSwPr::SLNETTIMEOUT, cfg::kNetTimeoutMin, cfg::kNetTimeoutMax},
    {"NETWORK", "ParamsTimeout", "ParamsTimeout", &TStSwPr::SLNETPARATIMEOUT, cfg::kNetTimeoutMin,
     cfg::kNetTimeoutMax},
}};

// The types that take the integer branch of LoadPara; its assertion stops the build if the variant
// gains a type no branch handles.
template <typename T>
constexpr bool kIsInteger = std::is_same_v<T, SLONG> || std::is_same_v<T, TSimpleBaudRate>;
}  // namespace

std::span<const SettingKey> settingKeys() {
    return kKeys;
}

// Each field named in the table is overwritten, whatever `out` held; any other field stays as it
// is.
void LoadPara(const IniFile &CfgFile, const QString &CurDir, TStSwPr &out) {
    const TStSwPr defaults;
    for (const SettingKey &k : kKeys) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(out.*member)>;
                const T def = defaults.*member;
                if constexpr (std::is_same_v<T, QString>) {
                    const QString fallback = k.special == Special::EmptyIsCurDir ? CurDir : def;
                    out.*member = CfgFile.readString(k.section, k.readKey, fallback);
                    // The fallback above is for a missing key; this covers a key that is there but
                    // empty.
                    if (k.special == Special::EmptyIsCurDir && (out.*member).isEmpty()) out.*member = CurDir;
                } else if constexpr (std::is_same_v<T, BOOL>) {
                    out.*member = CfgFile.readBool(k.section, k.readKey, def);
                } else {
                    static_assert(kIsInteger<T>);
                    const long v = CfgFile.readInteger(k.section, k.readKey, long(def));
                    // Checked on the long, before T(v) converts it to the field's type. With the
                    // 1..247 of ParaStation, 247 passes, 248 loads as the default, and 255 passes
                    // only through OrAnyStation.
                    const bool inRange = (v >= k.lo && v <= k.hi) ||
                                         (k.special == Special::OrAnyStation && v == cfg::kAnyDrive);
                    out.*member = inRange ? T(v) : def;
                }
            },
            k.field);
    }
}

TStSwPr loadSettings(const QString &path, const QString &CurDir, FileResult *problem) {
    const IniFile CfgFile(path);
    // Set on success too, so an earlier failure in the caller's variable does not survive. Loading
    // goes on either way.
    if (problem) *problem = CfgFile.unreadable() ? CfgFile.readResult() : FileResult{};
    TStSwPr s;
    LoadPara(CfgFile, CurDir, s);
    return s;
}

namespace {
void writeKey(IniFile &CfgFile, const SettingKey &k, const TStSwPr &in, const QString &commIntervalText) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(in.*member)>;
            // Tested before the type: CommInterval is an integer field and would otherwise be
            // written from the record, not as the text passed in.
            if (k.special == Special::WrittenAsText) {
                CfgFile.writeString(k.section, k.writeKey, commIntervalText);
            } else if constexpr (std::is_same_v<T, QString>) {
                CfgFile.writeString(k.section, k.writeKey, in.*member);
            } else if constexpr (std::is_same_v<T, BOOL>) {
                CfgFile.writeBool(k.section, k.writeKey, in.*member);
            } else {
                CfgFile.writeInteger(k.section, k.writeKey, long(in.*member));
            }
        },
        k.field);
}
}  // namespace

void SavePara(IniFile &CfgFile, const TStSwPr &in, const QString &commIntervalText) {
    for (const SettingKey &k : kKeys) writeKey(CfgFile, k, in, commIntervalText);
}

FileResult saveSettingSection(const QString &path, const TStSwPr &in, const char *section) {
    IniFile CfgFile(path);
    // No dialog text exists here, so CommInterval takes the record's number. A section name that
    // matches nothing writes no key, yet save() still runs.
    for (const SettingKey &k : kKeys)
        if (qstricmp(k.section, section) == 0) writeKey(CfgFile, k, in, QString::number(in.SLCOMMINTERVAL));
    return CfgFile.save();
}

FileResult saveSettingKey(const QString &path, const TStSwPr &in, BOOL TStSwPr::*field) {
    for (const SettingKey &k : kKeys) {
        const auto *member = std::get_if<BOOL TStSwPr::*>(&k.field);
        // get_if gives null for a key of another type, so only booleans are compared; the pointers
        // are equal when they name the same field.
        if (!member || *member != field) continue;
        IniFile CfgFile(path);
        CfgFile.writeBool(k.section, k.writeKey, in.*field);
        return CfgFile.save();
    }
    // Reached when `field` is not in the table; no file has been opened by then.
    return FileResult::failure(FileError::WriteFailed,
                               QStringLiteral("%1: no stored setting of that kind").arg(path));
}
