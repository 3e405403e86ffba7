/*
 * Judges the Option values by the chosen transport and the disk, keeping no state between calls. A
 * caller needs both checks: optionPageChecks never calls communicationRefusal.
 */
#include "shell/optionlogic.h"

#include <QDir>
#include <QStorageInfo>

#include "files/inifile.h"
#include "link/linktransport.h"
#include "link/settings.h"
#include "shell/shelltexts.h"
#include "texts/langtables.h"

namespace {
constexpr qint64 kMiB = 1024 * 1024;
}  // namespace

OptionFields optionFieldsFrom(const TStSwPr &s) {
    return OptionFields{s, QString::number(s.SLCOMMINTERVAL)};
}

LinkFieldsState linkFieldsState(const TStSwPr &s) {
    const TransportFields &takes = transportOf(s).fields;
    // Any one need enables its whole group: a transport with only a port still gets the network
    // box.
    return {takes.device || takes.lineSettings, takes.host || takes.port || takes.timeouts, takes.unitId};
}

QString communicationRefusal(const TStSwPr &s, const LangTables *texts) {
    if (!transportOf(s).fields.host) return {};
    const QString host = s.STRNETHOST;
    // Trimming serves this test only: a host of blanks counts as none, while any other goes on
    // untrimmed.
    if (host.trimmed().isEmpty()) return uiText(texts, ShellTx::OptionNoHost);
    if (!isHostOrAddress(host)) return uiText(texts, ShellTx::OptionBadHost).arg(host);
    if (s.SLNETPORT < 1 || s.SLNETPORT > 65535) return uiText(texts, ShellTx::OptionBadPort).arg(s.SLNETPORT);
    return {};
}

qint64 freeBytesOf(const QString &dir) {
    const QStorageInfo info(dir);
    return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
}

int optionPageChecks(const OptionFields &f, const FreeSpaceFn &freeSpace) {
    // Communication is checked first, by communicationRefusal; Command Sequence and Command Single
    // have nothing to check.
    if (f.s.STRDIR.isEmpty() || !QDir(f.s.STRDIR).exists()) return SET_ERR_TB_SCOPE_1;
    const qint64 free = freeSpace ? freeSpace(f.s.STRDIR) : -1;
    // A size of 10 needs 10 * 1048576 = 10485760 bytes, and exactly that passes. The product is
    // 64-bit, so 2048 MB does not overflow. Unknown space (-1) passes too.
    if (free >= 0 && free < qint64(f.s.SLFILESIZE) * kMiB) return SET_ERR_TB_SCOPE_2;
    return 0;  // Parameters Manage has nothing to check.
}

FileResult writeOptionFile(const QString &path, const OptionFields &f) {
    IniFile CfgFile(path);
    SavePara(CfgFile, f.s, f.commInterval);
    return CfgFile.save();
}
