#include "shell/optionlogic.h"

#include <QDir>
#include <QStorageInfo>

#include "core/inifile.h"
#include "core/settings.h"

namespace {
constexpr qint64 kMiB = 1024 * 1024;
}  // namespace

OptionFields optionFieldsFrom(const TStSwPr &s) {
    return OptionFields{s, QString::number(s.SLCOMMINTERVAL)};
}

qint64 freeBytesOf(const QString &dir) {
    const QStorageInfo info(dir);
    return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
}

int optionPageChecks(const OptionFields &f, const FreeSpaceFn &freeSpace) {
    // Communication, Command Sequence and Command Single have nothing to check.
    if (f.s.STRDIR.isEmpty() || !QDir(f.s.STRDIR).exists()) return SET_ERR_TB_SCOPE_1;
    const qint64 free = freeSpace ? freeSpace(f.s.STRDIR) : -1;
    if (free >= 0 && free < qint64(f.s.SLFILESIZE) * kMiB) return SET_ERR_TB_SCOPE_2;
    return 0;  // Parameters Manage has nothing to check.
}

bool writeOptionFile(const QString &path, const OptionFields &f) {
    IniFile CfgFile(path);
    SavePara(CfgFile, f.s, f.commInterval);
    return CfgFile.save();
}
