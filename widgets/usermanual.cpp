/*
 * Hands the manual's file to a caller-supplied opener and returns an empty text on success, else a
 * message with the path to show to the user.
 */
#include "widgets/usermanual.h"

#include <QDir>
#include <QFileInfo>

#include "texts/langtables.h"
#include "widgets/widgettexts.h"

const QString &userManualName() {
    static const QString name = QStringLiteral("Velmora使用说明书.html");
    return name;
}

QString openUserManual(const QString &dataDir, const LangTables *texts,
                       const std::function<bool(const QUrl &url)> &openDocument) {
    const QString path = QDir(dataDir).filePath(userManualName());
    if (!QFileInfo(path).isFile())
        return uiText(texts, WidgetsTx::ManualMissing).arg(QDir::toNativeSeparators(path));
    // The empty check comes first because calling an empty std::function throws; no opener and a
    // failed one give the same message.
    if (!openDocument || !openDocument(QUrl::fromLocalFile(path)))
        return uiText(texts, WidgetsTx::ManualNoProgram).arg(QDir::toNativeSeparators(path));
    return {};
}
