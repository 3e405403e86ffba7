#include "files/safefile.h"

#include "files/safefile_detail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace safefile_detail;

#ifdef Q_OS_UNIX
namespace {

// What `path` names, for telling whether two names are one file: device and inode where something
// is there (a link followed), else the canonical path it would be created at.
struct FileKey {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    QString path;
};

FileKey keyOf(const QString &path) {
    FileKey key;
    QString p = QFileInfo(path).absoluteFilePath();
    // A link to nothing stands for the file it would create; a chain of them is followed as far as
    // the system follows one.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(p);
        if (::stat(name.constData(), &st) == 0) {
            key.exists = true;
            key.dev = st.st_dev;
            key.ino = st.st_ino;
            return key;
        }
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        p = QFileInfo(p).symLinkTarget();
    }
    const QFileInfo info(p);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    key.path = dir.isEmpty() ? QDir::cleanPath(p) : QDir(dir).filePath(info.fileName());
    return key;
}

}  // namespace
#endif

bool sameFile(const QString &a, const QString &b) {
#ifdef Q_OS_UNIX
    const FileKey x = keyOf(a);
    const FileKey y = keyOf(b);
    if (x.exists != y.exists) return false;
    return x.exists ? x.dev == y.dev && x.ino == y.ino : x.path == y.path;
#else
    const QFileInfo x(a), y(b);
    if (x.exists() != y.exists()) return false;
    return x.exists() ? x.canonicalFilePath() == y.canonicalFilePath()
                      : QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath());
#endif
}

FileResult checkDistinctFiles(const QList<NamedFile> &inputs, const QList<NamedFile> &outputs) {
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const NamedFile &out = outputs[i];
        for (const NamedFile &in : inputs)
            if (sameFile(out.path, in.path))
                return FileResult::failure(
                    FileError::SameFile,
                    QStringLiteral("%1 %2 is the same file as %3 %4: an output never replaces an input. "
                                   "Nothing was written.")
                        .arg(out.role, shown(out.path), in.role, shown(in.path)));
        for (qsizetype j = 0; j < i; ++j)
            if (sameFile(out.path, outputs[j].path))
                return FileResult::failure(
                    FileError::SameFile,
                    QStringLiteral("%1 %2 is the same file as %3 %4: two outputs cannot share a file. "
                                   "Nothing was written.")
                        .arg(out.role, shown(out.path), outputs[j].role, shown(outputs[j].path)));
    }
    return {};
}
