// Reading only regular files of bounded size, and writing through a temporary file so that a failed
// write leaves the old file whole.
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "files/inifile.h"
#include "texts/langtables.h"
#include "files/languagefile.h"
#include "files/safefile.h"
#include "tests/core/fullvolume.h"

namespace {
// Writes directly through QFile, so the starting state of a test does not depend on the writer
// being tested. A failed check returns from this helper only, and the calling test goes on.
void writeRaw(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}
// The bytes of a string literal that holds NUL bytes, without its terminator.
template <size_t N>
QByteArray literal(const char (&text)[N]) {
    // N counts the terminator, hence N - 1. Passing the length keeps the bytes after an inner NUL,
    // where a conversion from a plain pointer would stop.
    return QByteArray(text, qsizetype(N - 1));
}
// A file that cannot be opened reads as empty, so the result is useful only against content that
// is not empty, as in the comparisons below.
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
    // Runs before each test and each data row. Assigning the new folder deletes the former one
    // with its contents, so no row sees the files of another.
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
        // Opening a loop fails in the system itself, before the kind of the file can be looked at.
        // That is why this row expects ReadFailed and not NotRegular.
        QTest::newRow("symlink loop") << "loop" << int(FileError::ReadFailed);
    }
    void refusesWhatIsNotARegularFile() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        // The branches below make the subject at this path. The kind "missing" matches none of
        // them, so nothing is made and the path stays empty.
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
            // sun_path is a short fixed array. The strict comparison leaves room for a closing
            // NUL, which the zeroed structure supplies, as the copy below does not bring one.
            QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
            std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
            // bind is what makes the socket appear in the folder. The entry stays after the
            // descriptor is closed, so the reader still meets a socket.
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            ::close(fd);
        } else if (kind == QLatin1String("large")) {
            // One byte more than the limit, the smallest size that has to be refused.
            writeRaw(p, QByteArray(kMaxIniFileBytes + 1, 'a'));
        } else if (kind == QLatin1String("loop")) {
            // Two links that point at each other. The first is made while its target does not
            // exist yet, which a symbolic link allows.
            QVERIFY(QFile::link(p, path("other")) && QFile::link(path("other"), p));
        } else if (kind.startsWith(QLatin1Char('/'))) {
            // A kind that starts with a slash is itself the path, so the device is used where it
            // stands and nothing is made in the temporary folder.
            p = kind;
        }
        // The FIFO has no writer: a plain open would block this test for ever.
        const FileData d = readRegularFile(p, kMaxIniFileBytes);
        QCOMPARE(int(d.result.error), error);
        // A refusal must come without any bytes, so a caller cannot take the beginning of a file
        // that is too large for its content.
        QVERIFY(d.bytes.isEmpty());
        QVERIFY2(d.result.message.contains(QDir::toNativeSeparators(p)), qPrintable(d.result.message));
        // The check that returns no content must come to the same verdict as the read, or a caller
        // that checks first would be told something else when reading.
        QCOMPARE(int(checkRegularFile(p, kMaxIniFileBytes).error), error);
    }

    // A file that grows while a run lasts is read from its end, whole units only, however long it is.
    void tailOfALongFile_data() {
        // from and to are the range of the written content that must come back. The unit is two
        // bytes in all rows, so both the limit and the end of the file are rounded down to even
        // numbers.
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("shorter than the limit") << 10 << 100 << 0 << 10;
        QTest::newRow("longer: its end") << 1000 << 100 << 900 << 1000;
        // 1001 bytes hold 500 whole units, so the range ends at 1000. The limit of 100 bytes then
        // puts its start at 900.
        QTest::newRow("odd byte dropped") << 1001 << 100 << 900 << 1000;
        // A limit of 101 holds 50 units, that is 100 bytes. Starting at 899 would split a unit and
        // shift every one after it.
        QTest::newRow("odd limit rounded down") << 1000 << 101 << 900 << 1000;
        // 196614 bytes with a limit of 131072 leave 196614 - 131072 = 65542 as the start.
        QTest::newRow("many chunks") << 3 * 65536 + 6 << 2 * 65536 << 65542 << 3 * 65536 + 6;
        QTest::newRow("empty") << 0 << 100 << 0 << 0;
    }
    void tailOfALongFile() {
        QFETCH(int, size);
        QFETCH(int, maxBytes);
        QFETCH(int, from);
        QFETCH(int, to);
        QByteArray content(size, '\0');
        // The values run through all 256 bytes before they repeat, and i / 256 shifts the pattern
        // by one in the next block. Byte 0 is 0 and byte 256 is 1, so a read that starts 256 bytes
        // off is noticed too.
        for (int i = 0; i < size; ++i) content[i] = char(i * 7 + i / 256);
        writeRaw(path("run.tmp"), content);
        // A value that no file can give, so the comparison below fails if the function leaves the
        // count alone.
        qint64 units = -1;
        const FileData d = readRegularFileTail(path("run.tmp"), maxBytes, 2, &units);
        QVERIFY2(d.result.ok(), qPrintable(d.result.message));
        QCOMPARE(d.bytes, content.mid(from, to - from));
        // The count covers the whole file, not the part returned: 1001 bytes give 500 units
        // although only 50 of them are read.
        QCOMPARE(units, qint64(size / 2));
        // Not a regular file: refused by name like any read.
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
        const FileData fifo = readRegularFileTail(path("fifo"), maxBytes, 2, &units);
        QCOMPARE(int(fifo.result.error), int(FileError::NotRegular));
        // units still held the count of the first file, so a refusal has to set it back to 0 and
        // not merely leave it.
        QCOMPARE(units, qint64(0));
    }

    // Something at an output path that is not a regular file is refused, named and left as it was;
    // the streaming writer of the recording files refuses it the same way, without blocking on a
    // FIFO.
    void outputOverANonFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "dir"
                                << "is a folder";
        QTest::newRow("FIFO") << "fifo"
                              << "is a FIFO";
        QTest::newRow("device node") << "device"
                                     << "is a character device";
        // The link is followed to find out what stands there, so the reason names the kind of the
        // target and not the link.
        QTest::newRow("link to a device") << "devlink"
                                          << "is a character device";
        QTest::newRow("socket") << "socket"
                                << "is a socket";
        QTest::newRow("link to nothing") << "dangling"
                                         << "does not exist";
        QTest::newRow("symlink loop") << "loop"
                                      << "Too many levels of symbolic links";
    }
    void outputOverANonFileIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString p = path("out.dat");
        const QByteArray name = QFile::encodeName(p);
        if (kind == QLatin1String("dir")) {
            // The inner folder makes the output path a folder that is not empty. It does not show
            // in the listing at the end, which covers one level only.
            QVERIFY(QDir().mkpath(p + QStringLiteral("/inner")));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here (needs root)");
        } else if (kind == QLatin1String("devlink")) {
            // Making a link needs no special rights, so a device as output is tested even where
            // the row with a node of its own is skipped.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), p));
        } else if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
            std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            ::close(fd);
        } else if (kind == QLatin1String("dangling")) {
            // Neither the file nor its folder exists. Writing through the link would have to make
            // something elsewhere, so it must be refused.
            QVERIFY(QFile::link(path("nowhere/x.dat"), p));
        } else if (kind == QLatin1String("loop")) {
            QVERIFY(QFile::link(p, path("other")) && QFile::link(path("other"), p));
        }
        struct stat before {};
        // lstat describes the entry itself. stat would follow links, and would fail outright for
        // the link to nothing and for the loop.
        QCOMPARE(::lstat(name.constData(), &before), 0);

        // The check, the whole-file writer and the stream writer get the same path in turn. Each
        // must leave it as it was, or the next one would meet something else.
        const FileResult check = checkOutputFile(p);
        const FileResult written = writeFileSafely(p, QByteArray("new content"));
        QFile stream;
        const FileResult streamed = createStreamFile(p, stream);
        for (const FileResult &r : {check, written, streamed}) {
            QVERIFY(!r.ok());
            QVERIFY2(r.message.contains(p) && r.message.contains(reason), qPrintable(r.message));
        }
        QVERIFY(!stream.isOpen());
        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        // The same inode shows that the entry was not replaced by a new one of the same name. Mode
        // and device number show that it is still the same kind of thing.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_rdev, before.st_rdev);
        // Nothing was left beside it either.
        QStringList left =
            QDir(dir_->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // Only the loop row makes "other"; elsewhere this removes nothing. QDir::System in the
        // listing is needed to see FIFOs, sockets, devices and broken links, without which the
        // expected out.dat itself would not be listed.
        left.removeAll(QStringLiteral("other"));
        QCOMPARE(left, QStringList{QStringLiteral("out.dat")});
    }

    // A failed write says why in words the user can act on, and leaves the old file whole.
    void failedWriteSaysWhy_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << "full"
                                   << "No space left on device";
        QTest::newRow("read-only folder") << "readonly"
                                          << "is read-only";
        QTest::newRow("missing folder") << "missing"
                                        << "does not exist";
    }
    void failedWriteSaysWhy() {
        QFETCH(QString, condition);
        QFETCH(QString, reason);
        const QString folder = path("vol");
        std::unique_ptr<FullVolume> volume;
        // For the missing folder nothing is set up at all, so neither the folder nor an old file
        // is there.
        if (condition != QLatin1String("missing")) {
            volume = std::make_unique<FullVolume>(folder);
            if (!volume->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume->why()));
            // The old file has to be written first, since after the next two steps the volume
            // takes no more data.
            writeRaw(folder + QStringLiteral("/old.csv"), "old");
            if (condition == QLatin1String("full")) QVERIFY(volume->fill());
            if (condition == QLatin1String("readonly")) QVERIFY(volume->makeReadOnly());
        }
        // The same condition is met once with an old file at the target and once without, because
        // the message must end differently.
        for (const QString &name : {QStringLiteral("old.csv"), QStringLiteral("new.csv")}) {
            const QString target = folder + u'/' + name;
            const FileResult r = writeFileSafely(target, QByteArray(20000, 'n'), MissingFolder::Refuse);
            QVERIFY(!r.ok());
            QVERIFY2(r.message.contains(target) && r.message.contains(reason), qPrintable(r.message));
            // This is the general text for an error without a known cause, which would tell the
            // user nothing.
            QVERIFY2(!r.message.contains(QStringLiteral("Unknown error")), qPrintable(r.message));
            // Looked up after the write on purpose. If the failed write had left a new.csv behind,
            // it would count as existing, and the ending of the message would no longer fit.
            const bool existed = QFileInfo::exists(target);
            QVERIFY2(r.message.endsWith(existed ? QStringLiteral("The old file is unchanged.")
                                                : QStringLiteral("Nothing was written.")),
                     qPrintable(r.message));
            if (existed) QCOMPARE(readRaw(target), QByteArray("old"));
        }
        // With Refuse the writer may not make the folder on the way to its failure.
        if (condition == QLatin1String("missing")) QVERIFY(!QFileInfo::exists(folder));
    }

    // Where links are refused (the program's own folders), a link to someone else's file is neither
    // read, emptied nor replaced, by any of the readers and writers; the refusal names the link and
    // where it points. What a link to something that is no regular file meets is the refusal of that
    // thing, as when links are followed.
    void refusedLinksAreNotFollowed_data() {
        QTest::addColumn<QString>("operation");
        // The name is both the row's title and the value that picks the branch in the test. A name
        // without a branch of its own ends in the last one, stream create.
        for (const char *op : {"read", "check", "part", "tail", "check output", "write", "stream check",
                               "stream open", "stream create"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void refusedLinksAreNotFollowed() {
        QFETCH(QString, operation);
        const QString target = path("someone-elses.conf");
        const QString link = path("RunInfo.ini");
        writeRaw(target, "keep=1\n");
        QVERIFY(QFile::link(target, link));
        FileResult r;
        QByteArray read;
        QFile stream;
        // The readers and writeFileSafely follow links unless told otherwise, so this has to be
        // passed to them. The stream functions below are called without it and must refuse the
        // link by themselves.
        const auto keep = FileLinks::Refuse;
        if (operation == QLatin1String("read")) {
            const FileData d = readRegularFile(link, kMaxIniFileBytes, keep);
            r = d.result;
            read = d.bytes;
        } else if (operation == QLatin1String("check")) {
            r = checkRegularFile(link, kMaxIniFileBytes, keep);
        } else if (operation == QLatin1String("part")) {
            const FileData d = readRegularFilePart(link, 0, 100, keep);
            r = d.result;
            read = d.bytes;
        } else if (operation == QLatin1String("tail")) {
            // The null pointer stands where the count of units would go, as it is not wanted here;
            // it has to be given because the link rule comes after it.
            const FileData d = readRegularFileTail(link, 100, 2, nullptr, keep);
            r = d.result;
            read = d.bytes;
        } else if (operation == QLatin1String("check output")) {
            r = checkOutputFile(link, keep);
        } else if (operation == QLatin1String("write")) {
            r = writeFileSafely(link, QByteArray("rewritten"), MissingFolder::Refuse, keep);
        } else if (operation == QLatin1String("stream check")) {
            r = checkStreamFile(link);
        } else if (operation == QLatin1String("stream open")) {
            r = openStreamFile(link, stream);
        } else {
            r = createStreamFile(link, stream);
        }
        // The target is a regular file that could be read. It is the link itself that counts as
        // not regular.
        QCOMPARE(int(r.error), int(FileError::NotRegular));
        QVERIFY2(r.message.contains(link) && r.message.contains(QStringLiteral("is a symbolic link to ")) &&
                     r.message.contains(target),
                 qPrintable(r.message));
        QVERIFY(read.isEmpty());
        QVERIFY(!stream.isOpen());
        // Opening the target for writing would already have emptied it, even if nothing was
        // written afterwards.
        QCOMPARE(readRaw(target), QByteArray("keep=1\n"));
        // Writing through a temporary file and renaming it would leave the target alone but put a
        // file in place of the link, which the content check cannot see.
        QVERIFY(QFileInfo(link).isSymLink());
        // Followed where links are not refused.
        QVERIFY(readRegularFile(link, kMaxIniFileBytes).result.ok());
    }

    // Reading a large file piece by piece: the part asked for, cut where the file ends, and its length.
    void partOfAFile_data() {
        // from and to are the range expected back, already cut at the 1000 bytes of the file:
        // offset 980 with 50 bytes would reach 1030 and ends at 1000.
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("within") << 100 << 50 << 100 << 150;
        QTest::newRow("cut at the end") << 980 << 50 << 980 << 1000;
        // An offset behind the end is no error. The range is empty and the result is still good.
        QTest::newRow("past the end") << 2000 << 50 << 1000 << 1000;
        // A limit of 0 reads nothing but still reports the length, so a caller can ask for the
        // size first.
        QTest::newRow("length only") << 0 << 0 << 0 << 0;
        QTest::newRow("many chunks") << 1 << 999 << 1 << 1000;
    }
    void partOfAFile() {
        QFETCH(int, offset);
        QFETCH(int, maxBytes);
        QFETCH(int, from);
        QFETCH(int, to);
        QByteArray content(1000, '\0');
        for (int i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 256);
        writeRaw(path("run.tmp"), content);
        const FileData d = readRegularFilePart(path("run.tmp"), offset, maxBytes);
        QVERIFY2(d.result.ok(), qPrintable(d.result.message));
        QCOMPARE(d.bytes, content.mid(from, to - from));
        // The length is that of the whole file whatever part was asked for, even when no bytes
        // come back.
        QCOMPARE(d.fileSize, qint64(content.size()));
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
        QCOMPARE(int(readRegularFilePart(path("fifo"), offset, maxBytes).result.error),
                 int(FileError::NotRegular));
    }

    // One file by any of its names: the same text, a relative path, a hard link, a symbolic link, a
    // path through a linked folder; a file about to be made by its canonical path.
    void sameFileByAnyName_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same text") << "a.dat"
                                   << "a.dat" << true;
        QTest::newRow("dot slash") << "./a.dat"
                                   << "a.dat" << true;
        QTest::newRow("through a subfolder") << "sub/../a.dat"
                                             << "a.dat" << true;
        QTest::newRow("hard link") << "hard.dat"
                                   << "a.dat" << true;
        QTest::newRow("symbolic link") << "soft.dat"
                                       << "a.dat" << true;
        QTest::newRow("linked folder") << "linked/b.dat"
                                       << "sub/b.dat" << true;
        QTest::newRow("another file") << "sub/b.dat"
                                      << "a.dat" << false;
        QTest::newRow("new, same text") << "new.csv"
                                        << "./new.csv" << true;
        QTest::newRow("new, linked folder") << "linked/new.csv"
                                            << "sub/new.csv" << true;
        QTest::newRow("new, other names") << "new.csv"
                                          << "new.dat" << false;
        QTest::newRow("new and existing") << "new.csv"
                                          << "a.dat" << false;
        // new.csv is not made in this test, so the link leads nowhere. It still has to count as
        // the same file, because writing to either name would end at the same place.
        QTest::newRow("link to nothing and its target") << "dangling.csv"
                                                        << "new.csv" << true;
    }
    void sameFileByAnyName() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        writeRaw(path("a.dat"), "a");
        QVERIFY(QDir().mkpath(path("sub")));
        writeRaw(path("sub/b.dat"), "b");
        // A hard link is a second name of equal rank: no path leads from one to the other, so
        // comparing resolved paths would not show that they are one file.
        QCOMPARE(::link(QFile::encodeName(path("a.dat")).constData(),
                        QFile::encodeName(path("hard.dat")).constData()),
                 0);
        QVERIFY(QFile::link(path("a.dat"), path("soft.dat")));
        QVERIFY(QFile::link(path("sub"), path("linked")));
        QVERIFY(QFile::link(path("new.csv"), path("dangling.csv")));
        const QString cwd = QDir::currentPath();
        // The names in the table are relative, so the working folder must be the temporary one
        // while they are compared.
        QVERIFY(QDir::setCurrent(dir_->path()));
        const bool got = sameFile(a, b);
        const FileResult apart =
            checkDistinctFiles({{QStringLiteral("the input"), a}}, {{QStringLiteral("--csv"), b}});
        // The former folder is restored before the results are compared. A failed comparison
        // leaves the test at once, and later tests would then run in a folder that is about to be
        // deleted.
        QVERIFY(QDir::setCurrent(cwd));
        QCOMPARE(got, same);
        // checkDistinctFiles must agree with sameFile: it refuses exactly the pairs that are the
        // same. Pairs that differ have no message to look at, so the test ends there for them.
        QCOMPARE(apart.ok(), !same);
        if (!same) return;
        QCOMPARE(int(apart.error), int(FileError::SameFile));
        QVERIFY2(
            apart.message.contains(QStringLiteral("--csv %1 is the same file as the input %2").arg(b, a)),
            qPrintable(apart.message));
    }

    // A full disk is said in the language of the window; the command line's English is the system's.
    void fullDiskInTheLanguage() {
        const QString folder = path("vol");
        FullVolume volume(folder);
        if (!volume.mounted()) QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume.why()));
        QVERIFY(volume.fill());
        const QString target = folder + QStringLiteral("/p.xml");
        const FileResult r = writeFileSafely(target, QByteArray(20000, 'n'), MissingFolder::Refuse);
        // The whole sentence is compared, so the system's reason stands between the text for the
        // target and the one for what became of it.
        QCOMPARE(
            r.message,
            QStringLiteral("Cannot write %1: No space left on device. Nothing was written.").arg(target));
        const LanguageFile file(QStringLiteral(VELMORA_SOURCE_DIR "/config/simple chinese.ini"),
                                languageCodec(0));
        QVERIFY(file.exists());
        LangTables chinese;
        chinese.Texts = file.sectionTexts(QLatin1String(kUiTextSection));
        // The reason for the failure must be translated as well, not just the sentence around it.
        QCOMPARE(r.worded(&chinese),
                 QStringLiteral("无法写入 %1：设备上没有剩余空间。未写入任何内容。").arg(target));
    }

    void readsARegularFileAndFollowsLinks() {
        writeRaw(path("real.ini"), "[A]\nk=1\n");
        QVERIFY(QFile::link(path("real.ini"), path("link.ini")));
        // The content is exactly 8 bytes, so the limit is inclusive: 8 is read, while 7 for the
        // same file is too large.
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
    // The failure is brought about in two ways, so that the limit on file size still tests the
    // rule where no tmpfs can be mounted.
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
            // Set after the old file is written and held for this block only, so the checks below
            // run without it. The 20000 bytes go well beyond the 4096 allowed.
            const FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            r = writeFileSafely(target, bigger);
        }
        QVERIFY(!r.ok());
        // The failure may show while the bytes are written or not until the new file is put in
        // place, so both errors are accepted.
        QVERIFY(r.error == FileError::WriteFailed || r.error == FileError::CommitFailed);
        QVERIFY2(r.message.contains(QStringLiteral("data.ini")), qPrintable(r.message));
        QCOMPARE(readRaw(target), old);
        // No temporary file is left behind.
        const QStringList left = QDir(folder).entryList(QDir::Files);
        // In the plain folder data.ini must be alone. On the tmpfs, where fill() has run, one more
        // file is expected.
        QVERIFY2(left.size() == (tmpfs ? 2 : 1), qPrintable(left.join(QLatin1Char(' '))));
    }

    void producerFailureCommitsNothing() {
        const QString target = path("p.dat");
        writeRaw(target, "old");
        // The content can also come from a function. Returning false calls the write off, so the
        // bytes already written must not reach the target.
        const FileResult r = writeFileSafely(target, [](QIODevice &out) {
            out.write("partial");
            return false;
        });
        QCOMPARE(int(r.error), int(FileError::WriteFailed));
        QCOMPARE(readRaw(target), QByteArray("old"));
        // The write called off before must not get in the way of the next one, which replaces the
        // old content.
        QVERIFY(writeFileSafely(target, QByteArray("new")).ok());
        QCOMPARE(readRaw(target), QByteArray("new"));
    }

    void writesIntoANewFolder() {
        // Neither a nor a/b exists. Without MissingFolder::Refuse the writer makes the whole chain
        // of folders.
        const QString target = path("a/b/c.ini");
        QVERIFY(writeFileSafely(target, QByteArray("x=1\n")).ok());
        QCOMPARE(readRaw(target), QByteArray("x=1\n"));
    }

    // An INI file that is there but cannot be read is kept beside the new one before anything is written.
    void unreadableIniFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("UTF-16") << literal("\xFF\xFE[\0L\0a\0n\0g\0]\0");
        // The literal is split because E is a hexadecimal digit: written in one piece, the escape
        // would run on into the letters and mean another value.
        QTest::newRow("binary") << literal(
            "\x7F"
            "ELF\x02\x01\x01\0\0\0");
        // There are no NUL bytes here, so the refusal must rest on the other control bytes.
        QTest::newRow("control bytes") << QByteArray("[A]\nk=\x01\x02\n");
    }
    void unreadableIniFileIsKeptAside() {
        QFETCH(QByteArray, content);
        const QString p = path("config2.ini");
        writeRaw(p, content);
        // The first name for the copy is already taken. The copy must go to the next free one,
        // with .1 at the end, and leave the earlier one alone.
        writeRaw(p + QStringLiteral(".unreadable"), "an earlier one");
        IniFile ini(p);
        QVERIFY(ini.unreadable());
        QCOMPARE(int(ini.readResult().error), int(FileError::NotText));
        // The file is on disk, yet to the caller it counts as absent, since none of its settings
        // could be taken over.
        QVERIFY(!ini.exists());
        ini.writeInteger("Language", "id", 1);
        const FileResult r = ini.save();
        QVERIFY2(r.ok(), qPrintable(r.message));
        // A save that succeeds can still carry a message, here the name under which the unreadable
        // file was kept. Callers that look at ok() alone would miss it.
        QVERIFY2(r.message.contains(QStringLiteral("config2.ini.unreadable.1")), qPrintable(r.message));
        QCOMPARE(readRaw(p + QStringLiteral(".unreadable.1")), content);
        QCOMPARE(readRaw(p + QStringLiteral(".unreadable")), QByteArray("an earlier one"));
        // Read back through a new object, so the value comes from the disk. The default of 0 tells
        // a missing key from the 1 that was saved.
        QCOMPARE(IniFile(p).readInteger("Language", "id", 0), 1L);
        // The new file is readable: the next save keeps nothing aside.
        IniFile again(p);
        QVERIFY(!again.unreadable());
        QVERIFY(again.save().message.isEmpty());
    }

    void textWithTabsAndCarriageReturnsIsRead() {
        const QString p = path("t.ini");
        // Tabs, carriage returns and a closing 0x1A, the old end-of-file mark of DOS text, must
        // not make the file count as binary, unlike the control bytes in the test above.
        writeRaw(p, "[A]\r\nk=a\tb\r\n\x1A");
        const IniFile ini(p);
        QVERIFY2(ini.exists(), qPrintable(ini.readResult().message));
        // The tab inside the value is kept, while the carriage return at the end of the line is
        // not part of it.
        QCOMPARE(ini.readString("A", "k"), QStringLiteral("a\tb"));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
