#pragma once
// config/config2.ini as the shell uses it: the stored language and the maker's home page.
#include <QString>

#include "core/types.h"

inline const QString kDefaultHomePage = QStringLiteral("https://velmora.example.org/");

QString config2Path(const QString &curDir);
QString configPath(const QString &curDir);

// Language id of section Language, key id: 0 when the file or key is missing, 1 for any other value.
UBYTE readLanguageId(const QString &config2File);
// Writes id, keeping every other entry. False when the file cannot be written.
bool writeLanguageId(const QString &config2File, UBYTE id);
// Section About, key HomePage; kDefaultHomePage when missing or empty.
QString readHomePage(const QString &config2File);
