#include "shell/optionlogic.h"

#include <QDir>
#include <QStorageInfo>

#include "core/inifile.h"
#include "core/linktransport.h"
#include "core/settings.h"

namespace {
constexpr qint64 kMiB = 1024 * 1024;
}  // namespace

OptionFields optionFieldsFrom(const TStSwPr &s) {
    return OptionFields{s, QString::number(s.SLCOMMINTERVAL)};
}

LinkFieldsState linkFieldsState(const TStSwPr &s) {
    const bool network = s.ENLINK == 1;
    return {!network, network, network && s.ENNETPROTOCOL == 0};
}

QString communicationRefusal(const TStSwPr &s) {
    if (s.ENLINK != 1) return {};
    const QString head = QStringLiteral("[TabSheet Communication Set Error]:");
    const QString host = s.STRNETHOST;
    if (host.trimmed().isEmpty())
        return head +
               QStringLiteral("No host given. Enter the address or name of the device server or gateway.");
    if (!isHostOrAddress(host))
        return head + QStringLiteral(
                          "\"%1\" is neither an IP address nor a host name. Enter an address "
                          "such as 192.168.1.20 or a name such as gateway.plant.local.")
                          .arg(host);
    if (s.SLNETPORT < 1 || s.SLNETPORT > 65535)
        return head + QStringLiteral(
                          "The TCP port %1 is outside 1 to 65535. Device servers and gateways "
                          "usually serve Modbus on port 502.")
                          .arg(s.SLNETPORT);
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
    if (free >= 0 && free < qint64(f.s.SLFILESIZE) * kMiB) return SET_ERR_TB_SCOPE_2;
    return 0;  // Parameters Manage has nothing to check.
}

FileResult writeOptionFile(const QString &path, const OptionFields &f) {
    IniFile CfgFile(path);
    SavePara(CfgFile, f.s, f.commInterval);
    return CfgFile.save();
}
