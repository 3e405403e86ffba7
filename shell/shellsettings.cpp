/*
 * Builds the paths of the two settings files and reads or writes single entries in them. Each call
 * opens its own IniFile, so nothing is cached between calls. The language and home page functions
 * take a finished file path, while the check for unreadable files takes the directory and builds
 * both paths itself.
 */
#include "shell/shellsettings.h"

#include <QFileInfo>

#include "files/inifile.h"
#include "link/settings.h"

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

FileResult writeLanguageId(const QString &config2File, UBYTE id) {
    IniFile ini(config2File);
    // Stored as given: an id of 2 is written as 2, but readLanguageId returns it as 1.
    ini.writeInteger("Language", "id", id);
    return ini.save();
}

QString readHomePage(const QString &config2File) {
    const IniFile ini(config2File);
    // Trimmed before the test, so a value of blanks alone also gives the default.
    const QString url = QString::fromUtf8(ini.readBytes("About", "HomePage")).trimmed();
    return url.isEmpty() ? kDefaultHomePage : url;
}

QStringList unreadableSettingsFiles(const QString &curDir) {
    QStringList out;
    for (const QString &path : {configPath(curDir), config2Path(curDir)}) {
        const IniFile ini(path);
        if (!ini.unreadable()) continue;
        out << ini.readResult().message + QLatin1Char('\n') +
                   QStringLiteral(
                       "Its settings are not used. When settings are saved, the old file is kept as "
                       "%1.unreadable.")
                       .arg(QFileInfo(path).fileName());
    }
    return out;
}
