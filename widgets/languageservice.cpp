#include "widgets/languageservice.h"

#include <QtDebug>

#include "core/languagefile.h"
#include "widgets/translator.h"

LanguageService::LanguageService(QString baseDir, LangTables &tables)
    : baseDir_(std::move(baseDir)), tables_(tables) {}

void LanguageService::setForms(const QList<QWidget *> &forms) {
    forms_.clear();
    for (QWidget *f : forms) forms_ << f;
}

void LanguageService::prcSetLanguage(UBYTE LANG_ID) {
    const LanguageFile file(languageFilePath(baseDir_, LANG_ID), languageCodec(LANG_ID));
    ++loadCount_;
    lastFile_ = file.path();
    // A file that is there but cannot be used (a FIFO, too large, binary) counts as missing: the texts
    // stay as they are.
    if (file.unreadable()) qWarning().noquote() << file.readResult().message;
    for (const QPointer<QWidget> &form : forms_)
        if (form) prcSetFormLang(form, file);
    tables_.ConstStr = file.table(QStringLiteral("Strings"), QStringLiteral("ConstStr"));
    if (setBtnCap_) setBtnCap_();
    tables_.Msg = file.table(QStringLiteral("Messages"), QStringLiteral("Msg"));
    tables_.Texts = file.sectionTexts(QLatin1String(kUiTextSection));
    if (applied_) applied_();
}
