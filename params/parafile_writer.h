#pragma once
// Writer of parameter files: fills a copy of the template (template/template.xml) with one table,
// in the layout the reader reads, and puts it in place atomically (temporary file + rename), so a
// failure leaves any existing file whole.
#include <QByteArray>
#include <QString>

#include <optional>

#include "files/safefile.h"
#include "params/paratable.h"

class ParaTables;

// Path of the template, relative to the program's current directory.
inline const QString kParaTemplatePath = QStringLiteral("template/template.xml");
// The copy of the template built into the program (a Qt resource), for a runtime folder without one.
inline const QString kBuiltInParaTemplate = QStringLiteral(":/velmora_params/template.xml");
// Largest template read: the shipped one is a few KiB.
constexpr qint64 kMaxParaTemplateBytes = 1024 * 1024;

// The template to fill: the runtime file `runtimePath` when it exists, else the built-in copy.
QString paraTemplatePath(const QString &runtimePath = kParaTemplatePath);
// The bytes of the template at `path` (a file, or the built-in copy); nullopt with *error naming
// the file when it cannot be read (*why, may be null: the same in parts).
std::optional<QByteArray> readParaTemplate(const QString &path, QString *error, Reason *why = nullptr);

struct ParaFileSave {
    bool ok = false;
    QString path;   // the name written (with ".xml" appended where it was missing)
    QString error;  // what went wrong, in English, naming the file; empty on success
    Reason why;     // `error` in parts, for a window to word in its language

    QString worded(const LangTables *texts) const { return why.isEmpty() ? error : why.worded(texts); }
};

// The chosen name with ".xml" appended unless it already ends so (any letter case).
QString paraFileName(const QString &chosen);

// The document for table built from the template's bytes, UTF-8; nullopt and error when the
// template does not meet the layout the writer fills or the table is not consistent (*why, may be
// null: the same in parts).
std::optional<QByteArray> buildParaFile(const ParaTable &table, const QByteArray &templateBytes,
                                        QString *error, Reason *why = nullptr);

// Saves table under paraFileName(chosen). A missing or unusable template writes nothing; so does a
// chosen name in a folder that does not exist, or one that names something other than a regular
// file (which is left as it is).
ParaFileSave saveParaFile(const ParaTable &table, const QString &chosen,
                          const QString &templatePath = paraTemplatePath());

// "Save To File" with a source item (SaveFile): 0 File 1, 1 File 2, 2 Drive. A source that is not a
// table or not loaded saves nothing and says nothing: nullopt.
std::optional<ParaFileSave> saveTable(const ParaTables &tables, int source, const QString &chosen,
                                      const QString &templatePath = paraTemplatePath());
