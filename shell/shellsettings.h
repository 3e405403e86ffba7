#pragma once
// config/config2.ini as the shell uses it: the stored language and the maker's home page.
#include <QString>
#include <QStringList>

#include "files/safefile.h"
#include "core/types.h"

inline const QString kDefaultHomePage = QStringLiteral("https://velmora.example.org/");

QString config2Path(const QString &curDir);
QString configPath(const QString &curDir);

// Language id of section Language, key id: 0 when the file or key is missing, 1 for any other value.
UBYTE readLanguageId(const QString &config2File);
// Writes id, keeping every other entry (an unreadable old file is kept aside first, see IniFile::save).
// On failure the old file is unchanged.
FileResult writeLanguageId(const QString &config2File, UBYTE id);
// Section About, key HomePage; kDefaultHomePage when missing or empty.
QString readHomePage(const QString &config2File);

// One message per settings file (config.ini, config2.ini) that exists but cannot be read: why, and
// that it is kept as <name>.unreadable when settings are next saved. Empty when both are fine.
QStringList unreadableSettingsFiles(const QString &curDir);
