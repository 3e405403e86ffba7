// Reading only regular files of bounded size, and writing through a temporary file so that a failed
// write leaves the old file whole.
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "core/inifile.h"
#include "core/safefile.h"
#include "tests/core/fullvolume.h"

namespace {
void writeRaw(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}
// The bytes of a string literal that holds NUL bytes, without its terminator.
template <size_t N>
QByteArray literal(const char (&text)[N]) {
    return QByteArray(text, qsizetype(N - 1));
}
QByteArray readRaw(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestSafeFile : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    QString path(const char *name) const { return dir_->filePath(QString::fromLatin1(name)); }

  private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void refusesWhatIsNotARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("FIFO without a writer") << "fifo" << int(FileError::NotRegular);
        QTest::newRow("folder") << "dir" << int(FileError::NotRegular);
        QTest::newRow("endless device") << "/dev/zero" << int(FileError::NotRegular);
        QTest::newRow("socket") << "socket" << int(FileError::NotRegular);
        QTest::newRow("too large") << "large" << int(FileError::TooLarge);
        QTest::newRow("missing") << "missing" << int(FileError::Missing);
    }
    void refusesWhatIsNotARegularFile() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString p = path("subject");
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QDir().mkpath(p));
        } else if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(p);
            QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
            std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            ::close(fd);
        } else if (kind == QLatin1String("large")) {
            writeRaw(p, QByteArray(kMaxIniFileBytes + 1, 'a'));
        } else if (kind.startsWith(QLatin1Char('/'))) {
            p = kind;
        }
        // The FIFO has no writer: a plain open would block this test for ever.
        const FileData d = readRegularFile(p, kMaxIniFileBytes);
        QCOMPARE(int(d.result.error), error);
        QVERIFY(d.bytes.isEmpty());
        QVERIFY2(d.result.message.contains(QDir::toNativeSeparators(p)), qPrintable(d.result.message));
        QCOMPARE(int(checkRegularFile(p, kMaxIniFileBytes).error), error);
    }

    void readsARegularFileAndFollowsLinks() {
        writeRaw(path("real.ini"), "[A]\nk=1\n");
        QVERIFY(QFile::link(path("real.ini"), path("link.ini")));
        const FileData d = readRegularFile(path("link.ini"), 8);
        QVERIFY2(d.result.ok(), qPrintable(d.result.message));
        QCOMPARE(d.bytes, QByteArray("[A]\nk=1\n"));
        QCOMPARE(int(readRegularFile(path("real.ini"), 7).result.error), int(FileError::TooLarge));
    }

    // The disk fills up while the new content is written: the old file must stay exactly as it was.
    void failedWriteLeavesOldFileWhole_data() {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("full tmpfs") << true;
        QTest::newRow("file size limit") << false;
    }
    void failedWriteLeavesOldFileWhole() {
        QFETCH(bool, tmpfs);
        const QString folder = path("vol");
        const QString target = folder + QStringLiteral("/data.ini");
        const QByteArray old = "[Language]\nid=1\n[Serial]\nBaudrate=19200\n";
        const QByteArray bigger(20000, 'n');
        std::unique_ptr<FullVolume> volume;
        if (tmpfs) {
            volume = std::make_unique<FullVolume>(folder);
            if (!volume->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume->why()));
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        writeRaw(target, old);
        FileResult r;
        if (tmpfs) {
            QVERIFY(volume->fill());
            r = writeFileSafely(target, bigger);
        } else {
            const FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            r = writeFileSafely(target, bigger);
        }
        QVERIFY(!r.ok());
        QVERIFY(r.error == FileError::WriteFailed || r.error == FileError::CommitFailed);
        QVERIFY2(r.message.contains(QStringLiteral("data.ini")), qPrintable(r.message));
        QCOMPARE(readRaw(target), old);
        // No temporary file is left behind.
        const QStringList left = QDir(folder).entryList(QDir::Files);
        QVERIFY2(left.size() == (tmpfs ? 2 : 1), qPrintable(left.join(QLatin1Char(' '))));
    }

    void producerFailureCommitsNothing() {
        const QString target = path("p.dat");
        writeRaw(target, "old");
        const FileResult r = writeFileSafely(target, [](QIODevice &out) {
            out.write("partial");
            return false;
        });
        QCOMPARE(int(r.error), int(FileError::WriteFailed));
        QCOMPARE(readRaw(target), QByteArray("old"));
        QVERIFY(writeFileSafely(target, QByteArray("new")).ok());
        QCOMPARE(readRaw(target), QByteArray("new"));
    }

    void writesIntoANewFolder() {
        const QString target = path("a/b/c.ini");
        QVERIFY(writeFileSafely(target, QByteArray("x=1\n")).ok());
        QCOMPARE(readRaw(target), QByteArray("x=1\n"));
    }

    // An INI file that is there but cannot be read is kept beside the new one before anything is written.
    void unreadableIniFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("UTF-16") << literal("\xFF\xFE[\0L\0a\0n\0g\0]\0");
        QTest::newRow("binary") << literal(
            "\x7F"
            "ELF\x02\x01\x01\0\0\0");
        QTest::newRow("control bytes") << QByteArray("[A]\nk=\x01\x02\n");
    }
    void unreadableIniFileIsKeptAside() {
        QFETCH(QByteArray, content);
        const QString p = path("config2.ini");
        writeRaw(p, content);
        writeRaw(p + QStringLiteral(".unreadable"), "an earlier one");
        IniFile ini(p);
        QVERIFY(ini.unreadable());
        QCOMPARE(int(ini.readResult().error), int(FileError::NotText));
        QVERIFY(!ini.exists());
        ini.writeInteger("Language", "id", 1);
        const FileResult r = ini.save();
        QVERIFY2(r.ok(), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("config2.ini.unreadable.1")), qPrintable(r.message));
        QCOMPARE(readRaw(p + QStringLiteral(".unreadable.1")), content);
        QCOMPARE(readRaw(p + QStringLiteral(".unreadable")), QByteArray("an earlier one"));
        QCOMPARE(IniFile(p).readInteger("Language", "id", 0), 1L);
        // The new file is readable: the next save keeps nothing aside.
        IniFile again(p);
        QVERIFY(!again.unreadable());
        QVERIFY(again.save().message.isEmpty());
    }

    void textWithTabsAndCarriageReturnsIsRead() {
        const QString p = path("t.ini");
        writeRaw(p, "[A]\r\nk=a\tb\r\n\x1A");
        const IniFile ini(p);
        QVERIFY2(ini.exists(), qPrintable(ini.readResult().message));
        QCOMPARE(ini.readString("A", "k"), QStringLiteral("a\tb"));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
