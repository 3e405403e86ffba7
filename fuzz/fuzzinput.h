#pragma once
// The loaders under test read files by name, through the same regular-file check the program uses;
// each input is written to one scratch file (in /dev/shm when there is one, so no disk is touched).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>
#include <cstddef>
#include <cstdint>

inline QString fuzzScratchPath(const char *name) {
    const QString dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/velmora-fuzz-%2-%3").arg(dir).arg(::getpid()).arg(QLatin1String(name));
}

// Writes the input as the whole content of `path`; aborts when that fails, as a fuzz run with no input
// would test nothing.
inline void writeFuzzInput(const QString &path, const uint8_t *data, size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        __builtin_trap();
}

// A property of the loaded result does not hold: stop the run with a crash report and the input.
#define FUZZ_CHECK(cond)               \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)
