#pragma once
// The file system's texts: refusals and failures of reads and writes, the kinds of what is not a
// regular file, INI files. Keys and English texts of section "Texts" of the
// language files (texts/catalogue.h).
#include <span>

#include "texts/catalogue.h"

enum class FilesTx : int {
    // The file system's messages (files/safefile, files/inifile); the Kind* words fill %2 of NotRegular*.
    FsMissing,              // %1 the file
    FsNotRegularRead,       // %1 the path, %2 FileSys.Kind*
    FsNotRegularKept,       // %1 the path, %2 FileSys.Kind*
    FsNotRegularKeptPlain,  // %1 the path
    FsKindFolder,
    FsKindFifo,
    FsKindCharDevice,
    FsKindBlockDevice,
    FsKindSocket,
    FsKindOther,
    FsTooLarge,          // %1 the path, %2 its size, %3 the limit
    FsBytes,             // %1 count
    FsCannotRead,        // %1 the path, %2 why
    FsCannotWrite,       // %1 the path, %2 why, %3 FileSys.OldUnchanged or FileSys.NothingWritten
    FsCannotWritePlain,  // %1 the path, %2 why
    FsOldUnchanged,
    FsNothingWritten,
    FsFolderReadOnly,      // %1 the folder
    FsFolderNoPermission,  // %1 the folder
    FsFolderMissing,       // %1 the folder
    FsNotAFolder,          // %1 the path
    FsFolderNoNewFiles,    // %1 the folder
    FsFolderNotCreated,    // %1 the path
    FsLinkToNothing,       // %1 the link's target
    FsContentNotWritten,
    FsKeepAsideFailed,  // %1 the path, %2 the name it would get
    FsKeptAside,        // %1 the path, %2 the name it got
    FsNamed,            // %1 a file, %2 what is wrong with it
    // The file system: a full disk, in the window's language (the system's own text is English).
    FsDiskFull,
    // The file system: a link where the program keeps its own files (the recording folder).
    FsLinkNotRead,  // %1 the path, %2 the link's target
    FsLinkKept,     // %1 the path, %2 the link's target
    // Settings and sequence files (INI text).
    FsIniNotText,  // %1 the path, %2 FileSys.Ini*
    FsIniUtf16,
    FsIniNul,
    FsIniBinary,
    FsIniNotParsed,  // %1 the path
    FsIniNoMemory,   // %1 the path
    Count
};

// Every text of FilesTx, in its order.
std::span<const UiTextEntry> textCatalogue(FilesTx);
