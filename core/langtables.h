#pragma once
// ConstStr and Msg: the text tables of the current language, filled by the language loader.
#include <QString>
#include <QStringList>

// The two code text tables of the language file. Reading beyond the end gives the empty string.
struct LangTables {
    QStringList ConstStr;
    QStringList Msg;

    QString constStr(int i) const { return (i >= 0 && i < ConstStr.size()) ? ConstStr.at(i) : QString(); }
    QString msg(int i) const { return (i >= 0 && i < Msg.size()) ? Msg.at(i) : QString(); }
};
