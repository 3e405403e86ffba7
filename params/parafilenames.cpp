/*
 * Builds the name offered when a table is saved and keeps the list of recent files as normalised
 * absolute paths. The constructor reads the list; add and remove change it in memory only, so a
 * change outlives the run once save has written it back.
 */
#include "params/parafilenames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "files/inifile.h"

namespace {
constexpr char kRecentSection[] = "RecentFiles";

QByteArray recentKey(int i) {
    return QByteArrayLiteral("File") + QByteArray::number(i + 1);
}

// Paths are compared as the file system would see them after "a/../a.xml" and "./a.xml".
QString normalPath(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
}  // namespace

QString suggestedSaveName(const ParaTables &tables, UBYTE t, const QDate &today) {
    const ParaTable *table = tables.table(t);
    if (!table) return QString();
    if (t != TABLE_DR && !table->FileDir.isEmpty()) return QFileInfo(table->FileDir).fileName();
    QString model = table->DrInfo.MODEL.trimmed();
    static const QRegularExpression unfit(QStringLiteral(R"([\\/:*?"<>|\s])"));
    // A model "AB 12/3" becomes "AB_12_3".
    model.replace(unfit, QStringLiteral("_"));
    if (model.isEmpty() || model.contains(QLatin1Char('?')) || model == QStringLiteral("..."))
        model = QStringLiteral("Drive");
    return model + QLatin1Char('_') + today.toString(Qt::ISODate) + QStringLiteral(".xml");
}

RecentFiles::RecentFiles(QString iniPath) : iniPath_(std::move(iniPath)) {
    if (iniPath_.isEmpty()) return;
    const IniFile f(iniPath_);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        const QString path = f.readString(kRecentSection, recentKey(i).constData());
        // Entries are normalised before the duplicate test, so two spellings of one path count
        // once and the first, newer one keeps its place.
        if (!path.isEmpty() && !files_.contains(normalPath(path))) files_ << normalPath(path);
    }
}

void RecentFiles::add(const QString &path) {
    if (path.isEmpty()) return;
    const QString p = normalPath(path);
    // Taken out first, so a path already listed moves to the front.
    files_.removeAll(p);
    files_.prepend(p);
    while (files_.size() > kMaxRecentFiles) files_.removeLast();
}

void RecentFiles::remove(const QString &path) {
    files_.removeAll(normalPath(path));
}

FileResult RecentFiles::save() const {
    if (iniPath_.isEmpty()) return {};
    IniFile f(iniPath_);  // read again: the window layout kept in the same file stays
    // Runs over all eight slots: with three paths left, File4 to File8 are deleted, or removed
    // files would return at the next start.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        if (i < files_.size())
            f.writeString(kRecentSection, recentKey(i).constData(), files_.at(i));
        else
            f.deleteKey(kRecentSection, recentKey(i).constData());
    }
    return f.save();
}
