#pragma once
// ConstStr, Msg and the program's own texts of the current language, filled by the language loader.
#include <QHash>
#include <QString>
#include <QStringList>

#include "texts/catalogue.h"

// The two code text tables of the language file and its section "Texts". Reading beyond the end of a
// table gives the empty string.
struct LangTables {
    QStringList ConstStr;
    QStringList Msg;
    // Section "Texts" by key; text() falls back to the catalogue's English text.
    QHash<QString, QString> Texts = {};

    QString constStr(int i) const { return (i >= 0 && i < ConstStr.size()) ? ConstStr.at(i) : QString(); }
    QString msg(int i) const { return (i >= 0 && i < Msg.size()) ? Msg.at(i) : QString(); }
    template <TextId E>
    QString text(E id) const {
        return uiText(this, id);
    }
};
