/*
 * Turns the keys of an INI file into a TStSwPr and writes one back. loadSettings opens the file
 * and passes it to LoadPara, which sends most numbers through inRange before casting them.
 * SavePara goes the other way and checks nothing, so the ranges are enforced at load time only. No
 * state is kept between calls.
 */
#include "core/settings.h"

#include "core/inifile.h"

namespace {
// Both bounds count as valid. A value outside them gives `def`, not the nearest bound: RetryTime 9
// with the range 1 to 5 becomes 3.
long inRange(long v, long lo, long hi, long def) {
    return (v < lo || v > hi) ? def : v;
}
}  // namespace

void LoadPara(const IniFile &CfgFile, const QString &CurDir, TStSwPr &out) {
    out.STRCOMPORT = CfgFile.readString("COMMUNICATION", "ComPort", cfg::DEFAULT_COM_PORT);
    // The check comes before the cast, so a stored 6 becomes 1 and no number above 5 reaches the
    // enum.
    out.ENBAUDRATE = TSimpleBaudRate(inRange(CfgFile.readInteger("COMMUNICATION", "BaudRate", 1), 0, 5, 1));
    out.ENPARITY = SLONG(inRange(CfgFile.readInteger("COMMUNICATION", "Parity", 0), 0, 2, 0));
    out.ENDATABITS = SLONG(inRange(CfgFile.readInteger("COMMUNICATION", "DataBits", 0), 0, 1, 0));
    out.ENSTOPBITS = SLONG(inRange(CfgFile.readInteger("COMMUNICATION", "StopBits", 1), 0, 1, 1));
    out.SLTREATERR = SLONG(inRange(CfgFile.readInteger("COMMAND SINGLE", "TreatErr", 0), 0, 1, 0));
    out.SLRETRYTIME = SLONG(inRange(CfgFile.readInteger("COMMAND SINGLE", "RetryTime", 3), cfg::kRetryTimeMin,
                                    cfg::kRetryTimeMax, 3));
    out.BLMODERREN = CfgFile.readBool("COMMAND SINGLE", "ModErrEn", false);
    out.BLCRCERREN = CfgFile.readBool("COMMAND SINGLE", "CrcErrEn", false);
    out.BLNORESERREN = CfgFile.readBool("COMMAND SINGLE", "NoResErrEn", false);
    out.STRDIR = CfgFile.readString("SCOPE", "Directory", CurDir);
    // The default above stands in for a missing key; this line also covers a key that is there but
    // empty.
    if (out.STRDIR.isEmpty()) out.STRDIR = CurDir;
    out.SLFILESIZE =
        SLONG(inRange(CfgFile.readInteger("SCOPE", "FileSize", 5), cfg::kFileSizeMin, cfg::kFileSizeMax, 5));
    // The default equals the upper bound, so 3000000 and -1 both load as 2097152.
    out.SLDISKSPACE = SLONG(inRange(CfgFile.readInteger("SCOPE", "DiskSpace", 2097152), cfg::kDiskSpaceMin,
                                    cfg::kDiskSpaceMax, 2097152));
    out.SLSPACEFULL = SLONG(inRange(CfgFile.readInteger("SCOPE", "SpaceFull", 1), 0, 1, 1));
    out.SLCOMMINTERVAL = SLONG(CfgFile.readInteger("SCOPE", "CommInterval", 50));
}

TStSwPr loadSettings(const QString &path, const QString &CurDir) {
    const IniFile CfgFile(path);
    TStSwPr s;
    LoadPara(CfgFile, CurDir, s);
    return s;
}

// Values go out as they are: an SLRETRYTIME of 7 is written as 7 and comes back from LoadPara as
// 3.
void SavePara(IniFile &CfgFile, const TStSwPr &in, const QString &commIntervalText) {
    CfgFile.writeString("COMMUNICATION", "ComPort", in.STRCOMPORT);
    CfgFile.writeInteger("COMMUNICATION", "BaudRate", in.ENBAUDRATE);
    CfgFile.writeInteger("COMMUNICATION", "Parity", in.ENPARITY);
    CfgFile.writeInteger("COMMUNICATION", "Databits", in.ENDATABITS);
    CfgFile.writeInteger("COMMUNICATION", "Stopbits", in.ENSTOPBITS);
    CfgFile.writeInteger("COMMAND SINGLE", "TreatErr", in.SLTREATERR);
    CfgFile.writeInteger("COMMAND SINGLE", "RetryTime", in.SLRETRYTIME);
    CfgFile.writeBool("COMMAND SINGLE", "ModErrEn", in.BLMODERREN);
    CfgFile.writeBool("COMMAND SINGLE", "CrcErrEn", in.BLCRCERREN);
    CfgFile.writeBool("COMMAND SINGLE", "NoResErrEn", in.BLNORESERREN);
    CfgFile.writeString("SCOPE", "Directory", in.STRDIR);
    CfgFile.writeInteger("SCOPE", "FileSize", in.SLFILESIZE);
    CfgFile.writeInteger("SCOPE", "DiskSpace", in.SLDISKSPACE);
    CfgFile.writeInteger("SCOPE", "SpaceFull", in.SLSPACEFULL);
    // The interval is taken from the caller's text; in.SLCOMMINTERVAL is not consulted.
    CfgFile.writeString("SCOPE", "CommInterval", commIntervalText);
}
