#pragma once
// The user manual: an HTML file among the shipped files, opened with the desktop's program for it
// from the Help menus and F1 of the windows. UI thread.
#include <QString>
#include <QUrl>

#include <functional>

struct LangTables;

// The manual's file name in the shipped-data folder (Globals::DataDir).
const QString &userManualName();

// Opens the manual of `dataDir` with `openDocument` (false: no program could be started). Returns
// what to tell the user when it cannot be opened (the file is missing, no program for it), in the
// language of `texts` (English when null); empty when it was opened.
QString openUserManual(const QString &dataDir, const LangTables *texts,
                       const std::function<bool(const QUrl &url)> &openDocument);
