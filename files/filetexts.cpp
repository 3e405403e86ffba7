/*
 * Supplies the English wording behind each FilesTx id, together with the key under which a
 * language file can hold the same text. Code that reports a file problem passes only an id and its
 * arguments, so the wording stays in this one table. Ids and rows are tied by position alone: the
 * enum value is the row number.
 */
#include "files/filetexts.h"

#include <array>

namespace {

// Keep the rows in the order of the enum. FsNotRegularRead has value 1, so it must be row 1, and
// with FsKindFolder as %2 it reads "x is a folder, not a regular file; it was not read." A row too
// many does not compile, but one too few leaves an empty last entry, and two swapped rows show the
// wrong message.
constexpr std::array<UiTextEntry, size_t(FilesTx::Count)> kTexts = {{
    {"FileSys.Missing", "%1 does not exist."},
    {"FileSys.NotRegularRead", "%1 is %2, not a regular file; it was not read."},
    {"FileSys.NotRegularKept", "%1 is %2, not a regular file; it was left as it is and nothing was written."},
    {"FileSys.NotRegularKeptPlain",
     "%1 is not a regular file; it was left as it is and nothing was written."},
    {"FileSys.KindFolder", "a folder"},
    {"FileSys.KindFifo", "a FIFO"},
    {"FileSys.KindCharDevice", "a character device"},
    {"FileSys.KindBlockDevice", "a block device"},
    {"FileSys.KindSocket", "a socket"},
    {"FileSys.KindOther", "not a file"},
    {"FileSys.TooLarge", "%1 is too large (%2; at most %3 is accepted); it was not read."},
    {"FileSys.Bytes", "%1 bytes"},
    {"FileSys.CannotRead", "Cannot read %1: %2."},
    {"FileSys.CannotWrite", "Cannot write %1: %2. %3"},
    {"FileSys.CannotWritePlain", "Cannot write %1: %2."},
    {"FileSys.OldUnchanged", "The old file is unchanged."},
    {"FileSys.NothingWritten", "Nothing was written."},
    {"FileSys.FolderReadOnly", "the folder %1 is read-only"},
    {"FileSys.FolderNoPermission", "no permission to write in the folder %1"},
    {"FileSys.FolderMissing", "the folder %1 does not exist"},
    {"FileSys.NotAFolder", "%1 is not a folder"},
    {"FileSys.FolderNoNewFiles", "the folder %1 takes no new files"},
    {"FileSys.FolderNotCreated", "Cannot write %1: its folder cannot be created."},
    {"FileSys.LinkToNothing", "it is a link to %1, which does not exist"},
    {"FileSys.ContentNotWritten", "the content could not be written"},
    {"FileSys.KeepAsideFailed", "Cannot keep the unreadable %1 as %2; nothing was written."},
    {"FileSys.KeptAside", "%1 could not be read and was kept as %2."},
    {"FileSys.Named", "%1: %2"},
    {"FileSys.DiskFull", "No space left on device"},
    {"FileSys.LinkNotRead", "%1 is a symbolic link to %2; it was not read."},
    {"FileSys.LinkKept", "%1 is a symbolic link to %2; it was left as it is and nothing was written."},
    {"FileSys.IniNotText", "%1 is not an INI text file (%2); it was not read."},
    {"FileSys.IniUtf16", "it is UTF-16 text"},
    {"FileSys.IniNul", "it holds NUL bytes"},
    {"FileSys.IniBinary", "it holds binary data"},
    {"FileSys.IniNotParsed", "%1 cannot be parsed as an INI file."},
    {"FileSys.IniNoMemory", "Cannot write %1: out of memory."},
}};

}  // namespace

// The unnamed parameter only selects the overload by its enum type; its value is ignored. The span
// points into static constant data, so it stays valid for the whole run.
std::span<const UiTextEntry> textCatalogue(FilesTx) {
    return kTexts;
}
