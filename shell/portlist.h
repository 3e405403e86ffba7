#pragma once
// The serial ports present, named as the user best recognises them.
#include <QString>
#include <QStringList>

inline const QString kSerialByIdDir = QStringLiteral("/dev/serial/by-id");

// For each device path: the link in `byIdDir` that resolves to it (stable across re-plugging, and it
// names the adapter), else the device path itself.
QStringList portDisplayNames(const QStringList &systemLocations, const QString &byIdDir = kSerialByIdDir);

// The ports the system lists now, as portDisplayNames.
QStringList serialPortNames();
