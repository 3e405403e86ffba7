#include "optionlogic.h"

#include <QDir>
#include <QStorageInfo>

#include "inifile.h"
#include "settings.h"

namespace {
int inRange(int v, int lo, int hi, int def) {
    return (v < lo || v > hi) ? def : v;
}
constexpr qint64 kMiB = 1024 * 1024;
}  // namespace

OptionFields optionFieldsFrom(const TStSwPr &s) {
    OptionFields f;
    f.comPort = s.STRCOMPORT;
    f.baudRate = inRange(s.ENBAUDRATE, BDRT_4800, BDRT_115200, BDRT_9600);
    f.parity = inRange(s.ENPARITY, 0, 2, 0);
    f.dataBits = inRange(s.ENDATABITS, 0, 1, 0);
    f.stopBits = inRange(s.ENSTOPBITS, 0, 1, 1);
    f.treatErr = inRange(s.SLTREATERR, 0, 1, 0);
    f.retryTime = inRange(s.SLRETRYTIME, kRetryTimeMin, kRetryTimeMax, 3);
    f.modErrEn = s.BLMODERREN;
    f.crcErrEn = s.BLCRCERREN;
    f.noResErrEn = s.BLNORESERREN;
    f.directory = s.STRDIR;
    f.fileSize = inRange(s.SLFILESIZE, kFileSizeMin, kFileSizeMax, 5);
    f.diskSpace = inRange(s.SLDISKSPACE, kDiskSpaceMin, kDiskSpaceMax, 2097152);
    f.spaceFull = inRange(s.SLSPACEFULL, 0, 1, 1);
    f.commInterval = QString::number(s.SLCOMMINTERVAL);
    return f;
}

qint64 freeBytesOf(const QString &dir) {
    const QStorageInfo info(dir);
    return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
}

int optionPageChecks(const OptionFields &f, const FreeSpaceFn &freeSpace) {
    // Communication, Command Sequence and Command Single have nothing to check.
    if (f.directory.isEmpty() || !QDir(f.directory).exists()) return SET_ERR_TB_SCOPE_1;
    const qint64 free = freeSpace ? freeSpace(f.directory) : -1;
    if (free >= 0 && free < qint64(f.fileSize) * kMiB) return SET_ERR_TB_SCOPE_2;
    return 0;  // Parameters Manage has nothing to check.
}

bool writeOptionFile(const QString &path, const OptionFields &f) {
    TStSwPr s;
    s.STRCOMPORT = f.comPort;
    s.ENBAUDRATE = TSimpleBaudRate(f.baudRate);
    s.ENPARITY = f.parity;
    s.ENDATABITS = f.dataBits;
    s.ENSTOPBITS = f.stopBits;
    s.SLTREATERR = f.treatErr;
    s.SLRETRYTIME = f.retryTime;
    s.BLMODERREN = f.modErrEn;
    s.BLCRCERREN = f.crcErrEn;
    s.BLNORESERREN = f.noResErrEn;
    s.STRDIR = f.directory;
    s.SLFILESIZE = f.fileSize;
    s.SLDISKSPACE = f.diskSpace;
    s.SLSPACEFULL = f.spaceFull;
    IniFile CfgFile(path);
    SavePara(CfgFile, s, f.commInterval);
    return CfgFile.save();
}
