#pragma once
// Applies a language to the translated windows and reloads ConstStr, Msg and the program's own texts
// (prcSetLanguage); the Chinese interface also gets Qt's own catalogue for the texts of the standard
// buttons and dialogs (qtbase_zh_CN from Qt's translations folder), removed again for English.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "texts/langtables.h"
#include "core/types.h"

class QTranslator;

class LanguageService {
  public:
    LanguageService(QString baseDir, LangTables &tables);
    ~LanguageService();

    // The directory holding config/ with the language files.
    void setBaseDir(const QString &dir) { baseDir_ = dir; }
    // The translated windows in the order they are processed.
    void setForms(const QList<QWidget *> &forms);
    // Called between loading ConstStr and Msg (the Parameters window's SetBtnCap).
    void setBtnCapHandler(std::function<void()> handler) { setBtnCap_ = std::move(handler); }
    // Called once the language is applied, for the texts the windows set from the tables themselves.
    void setAppliedHandler(std::function<void()> handler) { applied_ = std::move(handler); }

    // 0 selects the Chinese file, any other value the English file.
    void prcSetLanguage(UBYTE LANG_ID);

    const QString &baseDir() const { return baseDir_; }
    // Files opened so far and the last one, for diagnostics and tests.
    int loadCount() const { return loadCount_; }
    const QString &lastFile() const { return lastFile_; }
    // Qt's catalogue of the language in force is installed (false for English, or when the Chinese
    // one is not installed on this system).
    bool qtCatalogueInstalled() const { return qtCatalogueInstalled_; }
    // Where Qt's catalogue for the Chinese interface is looked for.
    static QString qtCatalogueFile();

  private:
    void applyQtCatalogue(UBYTE LANG_ID);

    QString baseDir_;
    LangTables &tables_;
    QList<QPointer<QWidget>> forms_;
    std::function<void()> setBtnCap_;
    std::function<void()> applied_;
    int loadCount_ = 0;
    QString lastFile_;
    std::unique_ptr<QTranslator> qtCatalogue_;
    bool qtCatalogueInstalled_ = false;
};
