/*
 * Swaps device paths for their by-id links by resolving both to canonical paths and matching
 * those.
 */
#include "shell/portlist.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

QStringList portDisplayNames(const QStringList &systemLocations, const QString &byIdDir) {
    QHash<QString, QString> linkOf;  // canonical device path -> by-id link
    // QDir::System is needed because links to device nodes are not regular files.
    const QFileInfoList links =
        QDir(byIdDir).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : links) {
        const QString target = fi.canonicalFilePath();
        // A dangling link has an empty target and is skipped. Of two links to one device, the
        // first by name wins.
        if (fi.isSymLink() && !target.isEmpty() && !linkOf.contains(target))
            linkOf.insert(target, fi.absoluteFilePath());
    }
    QStringList out;
    for (const QString &loc : systemLocations) {
        const QString canonical = QFileInfo(loc).canonicalFilePath();
        out << linkOf.value(canonical.isEmpty() ? loc : canonical, loc);
    }
    return out;
}

QStringList serialPortNames() {
    QStringList locations;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) locations << info.systemLocation();
    return portDisplayNames(locations);
}
