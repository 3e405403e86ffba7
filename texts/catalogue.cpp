/*
 * Finds a text by key; a null table, absent key or empty entry gives English.
 */
#include "texts/catalogue.h"

#include "texts/langtables.h"

QString uiText(const LangTables *texts, const UiTextEntry &entry) {
    const QString t = texts ? texts->Texts.value(QLatin1String(entry.key)) : QString();
    return t.isEmpty() ? QString::fromUtf8(entry.english) : t;
}
