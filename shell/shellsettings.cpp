#include "shell/shellsettings.h"

#include "core/inifile.h"
#include "core/settings.h"

QString config2Path(const QString &curDir) {
    return curDir + QLatin1Char('/') + cfg::CONFIG2_FILE;
}
QString configPath(const QString &curDir) {
    return curDir + QLatin1Char('/') + cfg::CONFIG_FILE;
}

UBYTE readLanguageId(const QString &config2File) {
    const IniFile ini(config2File);
    return ini.readInteger("Language", "id", 0) != 0 ? 1 : 0;
}

bool writeLanguageId(const QString &config2File, UBYTE id) {
    IniFile ini(config2File);
    ini.writeInteger("Language", "id", id);
    return ini.save();
}

QString readHomePage(const QString &config2File) {
    const IniFile ini(config2File);
    const QString url = QString::fromUtf8(ini.readBytes("About", "HomePage")).trimmed();
    return url.isEmpty() ? kDefaultHomePage : url;
}
