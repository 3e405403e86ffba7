#pragma once
// What the parts of files/safefile.h share: how a path is shown and how the system's reasons are
// worded. Only for files/safefile*.cpp.
#include <QString>

#include "files/filetexts.h"
#include "files/safefile.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace safefile_detail {

// `path` as the user's system writes it.
QString shown(const QString &path);

#ifdef Q_OS_UNIX
// The word for what a file of `mode` is, when it is not a regular file.
FilesTx kindOf(mode_t mode);
QString systemText(int err);
// The system's reason for `err`, in the catalogue's words where it has them.
Reason::Arg systemReason(int err);
#endif

}  // namespace safefile_detail
