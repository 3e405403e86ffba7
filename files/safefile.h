#pragma once
// The one way the program reads and writes its own files (settings, language, sequence, parameter and
// recording files). Reading accepts only a regular file of bounded size and never blocks on a FIFO or
// device; writing goes to a temporary file in the same folder, checks every write and renames it over
// the old file, so a failure at any point leaves the old file whole. Errors come back as values whose
// message names the file and can be shown to the user as it is. Any thread; no dialogs.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "texts/reason.h"

class QFile;
class QIODevice;

enum class FileError {
    None,
    Missing,       // no file of that name
    NotRegular,    // a folder, FIFO, device or socket
    TooLarge,      // larger than the caller's limit
    ReadFailed,    // exists but cannot be opened or read (permissions, I/O error)
    NotText,       // read, but not a text file of the expected kind (binary, UTF-16)
    WriteFailed,   // the temporary file could not be created or written (full disk, permissions)
    CommitFailed,  // written, but it could not replace the old file
    SameFile       // an output that is one of the command's inputs or another of its outputs
};

struct FileResult {
    FileError error = FileError::None;
    // On failure: what went wrong, naming the file. On success: a note the user should see (for
    // example where an unreadable old file was kept), or empty. In English.
    QString message;
    // The same as `message` in parts, for a window to word in its language; empty where `message`
    // was given as a plain text.
    Reason why;

    bool ok() const { return error == FileError::None; }
    explicit operator bool() const { return ok(); }
    // `message` in the language of `texts` (English when null).
    QString worded(const LangTables *texts) const { return why.isEmpty() ? message : why.worded(texts); }

    static FileResult failure(FileError e, QString text) { return FileResult{e, std::move(text), {}}; }
    static FileResult failure(FileError e, Reason r) {
        QString text = r.worded(nullptr);
        return FileResult{e, std::move(text), std::move(r)};
    }
    // A success with a note for the user.
    static FileResult note(Reason r) { return failure(FileError::None, std::move(r)); }
};

struct FileData {
    FileResult result;
    QByteArray bytes;     // the whole file when result.ok() (readRegularFilePart: the part asked for)
    qint64 fileSize = 0;  // the file's length when it was opened
};

// Whether a symbolic link at the path itself is followed. The program's own folders (the recording
// folder) refuse one: a link planted there would have the program read, empty or replace a file of
// someone else's (as root: any file).
enum class FileLinks { Follow, Refuse };

// Largest INI file the program reads: settings, language and sequence files (a few KiB in practice).
constexpr qint64 kMaxIniFileBytes = 1024 * 1024;

// What writeFileSafely does when the folder of the file does not exist: the program's own files
// create it; a file the user named is refused, since a typing error would otherwise leave a new
// folder tree behind.
enum class MissingFolder { Create, Refuse };

// A resource built into the program (":/..."), read by Qt rather than from the file system.
inline bool isBuiltInResource(const QString &path) {
    return path.startsWith(QLatin1String(":/"));
}

// Reads the whole of `path` when it is a regular file (a symbolic link to one is followed unless
// `links` refuses it) or a built-in resource, of at most maxBytes bytes. Missing file:
// FileError::Missing.
FileData readRegularFile(const QString &path, qint64 maxBytes, FileLinks links = FileLinks::Follow);
// The same check without reading: None when `path` is a readable regular file within the limit.
FileResult checkRegularFile(const QString &path, qint64 maxBytes, FileLinks links = FileLinks::Follow);
// The end of `path`, a regular file of any size (one that grows while it is read, such as a
// recording file): its length is cut to whole `unit`s and, of that, at most the last `maxBytes` (a
// multiple of unit) are read, in bounded chunks. `*units` (may be null) gets the number of whole
// units in the file, read or not.
FileData readRegularFileTail(const QString &path, qint64 maxBytes, qint64 unit, qint64 *units,
                             FileLinks links = FileLinks::Follow);
// At most `maxBytes` bytes of `path`, a regular file of any size, from byte `offset` on (fewer where
// the file ends; none past its end), for reading a large file piece by piece; `fileSize` tells its
// length. maxBytes 0 only checks the file and gives its length.
FileData readRegularFilePart(const QString &path, qint64 offset, qint64 maxBytes,
                             FileLinks links = FileLinks::Follow);

// Writes `bytes` as the new content of `path`: temporary file in the same folder, every write
// checked, flushed, renamed into place. Something at `path` that is not a regular file (a folder,
// device, FIFO or socket, or a link to one) is refused and left as it is; a link to a regular file
// replaces the file it points to. On failure the old file is unchanged, the temporary file is gone
// and the message names the reason ("No space left on device", a read-only or missing folder).
// With FileLinks::Refuse a link at `path` is refused and left as it is, whatever it points to.
FileResult writeFileSafely(const QString &path, const QByteArray &bytes,
                           MissingFolder folder = MissingFolder::Create, FileLinks links = FileLinks::Follow);
// The same for content produced piecewise (large files): `produce` writes to the device and returns
// false on a failure of its own (its write errors are caught as well). Nothing is renamed into place
// unless `produce` returns true and every write succeeded.
FileResult writeFileSafely(const QString &path, const std::function<bool(QIODevice &out)> &produce,
                           MissingFolder folder = MissingFolder::Create, FileLinks links = FileLinks::Follow);
// The checks writeFileSafely makes before writing, without writing: None when `path` may be written
// as an output file (nothing there, or a regular file, in an existing folder). For refusing an
// output before a long operation instead of at its end.
FileResult checkOutputFile(const QString &path, FileLinks links = FileLinks::Follow);

// Files that are streamed into while a run lasts and so cannot go through a temporary file (the
// recording files). Something at `path` that is not a regular file, a symbolic link included, is
// refused and left as it is; nothing opens what is not a regular file, and no open blocks.
// checkStreamFile only looks: None when openStreamFile would open `path`, so that a set of files
// can be checked before any of them is touched.
FileResult checkStreamFile(const QString &path);
// Opens `path` for writing, created when missing and otherwise left as it is (its content kept,
// for the caller to empty once every file of its set is open); on success `file` is open.
FileResult openStreamFile(const QString &path, QFile &file);
// openStreamFile, and the file emptied.
FileResult createStreamFile(const QString &path, QFile &file);

// A file a command reads or writes, and how the command names it to the user ("--csv", "the input").
struct NamedFile {
    QString role;
    QString path;
};
// Whether `a` and `b` are one file: the same device and inode where both exist (so that a hard link
// or a symbolic link to the other counts), else the same canonical path (a file about to be made:
// "./a.dat" and "a.dat", a path through a linked folder).
bool sameFile(const QString &a, const QString &b);
// Refuses (FileError::SameFile) the first of `outputs` that is one of `inputs` or an earlier output
// (sameFile), naming both as they were given; ok when every output is a file of its own. In English.
FileResult checkDistinctFiles(const QList<NamedFile> &inputs, const QList<NamedFile> &outputs);

// Moves an existing file out of the way as `path` + ".unreadable" (".unreadable.1", ... when that name
// is taken), so that writing a new file loses nothing. Returns the new name in `keptAs`.
FileResult keepAside(const QString &path, QString *keptAs);
