#pragma once
// Writing and reading the small settings and language files the shell tests set up.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

inline QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the shipped language files into `dir`/config, where a program working in `dir` finds them.
inline void copyLanguageFiles(const QString &dir) {
    const QString src = QStringLiteral(VELMORA_SOURCE_DIR "/config/");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/config")));
    for (const char *name : {"english.ini", "simple chinese.ini"})
        QVERIFY(QFile::copy(src + QLatin1String(name), dir + QStringLiteral("/config/") + QLatin1String(name)));
}
