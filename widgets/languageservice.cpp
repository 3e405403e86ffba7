#include "widgets/languageservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

#include "files/languagefile.h"
#include "widgets/translator.h"

namespace {
constexpr char kQtCatalogueZh[] = "qtbase_zh_CN.qm";
}  // namespace

LanguageService::LanguageService(QString baseDir, LangTables &tables)
    : baseDir_(std::move(baseDir)), tables_(tables) {}

// The catalogue leaves the application with the service (QTranslator's destructor removes it).
LanguageService::~LanguageService() = default;

QString LanguageService::qtCatalogueFile() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QLatin1String(kQtCatalogueZh));
}

void LanguageService::applyQtCatalogue(UBYTE LANG_ID) {
    if (LANG_ID != 0) {
        if (qtCatalogueInstalled_) QCoreApplication::removeTranslator(qtCatalogue_.get());
        qtCatalogueInstalled_ = false;
        return;
    }
    if (qtCatalogueInstalled_) return;
    if (!qtCatalogue_) {
        auto catalogue = std::make_unique<QTranslator>();
        // Without it the standard buttons and dialogs stay English; everything else is still Chinese.
        if (!catalogue->load(qtCatalogueFile())) {
            qWarning().noquote() << "Qt's Chinese catalogue" << qtCatalogueFile()
                                 << "is not installed (Debian package qt6-translations-l10n).";
            return;
        }
        qtCatalogue_ = std::move(catalogue);
    }
    qtCatalogueInstalled_ = QCoreApplication::installTranslator(qtCatalogue_.get());
}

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
    applyQtCatalogue(LANG_ID);
    for (const QPointer<QWidget> &form : forms_)
        if (form) prcSetFormLang(form, file);
    tables_.ConstStr = file.table(QStringLiteral("Strings"), QStringLiteral("ConstStr"));
    if (setBtnCap_) setBtnCap_();
    tables_.Msg = file.table(QStringLiteral("Messages"), QStringLiteral("Msg"));
    tables_.Texts = file.sectionTexts(QLatin1String(kUiTextSection));
    if (applied_) applied_();
}
