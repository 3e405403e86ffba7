#pragma once
// Lock files of serial devices in the form serial programs share: LCK..ttyUSB0 in the system's lock
// folder, whose first line is the holder's process id in decimal ("%10d\n", or "1234\n" followed by
// more lines). The serial port object writes a lock of its own when it opens, but takes any lock it
// cannot match to a program of its kind for stale and deletes it, even one of a terminal or modem
// tool that is running. This check comes before every open: only a lock of a process that has ended
// is stale.
#include <QString>
#include <QStringList>

// The folders searched for lock files: the one in $VELMORA_LOCK_DIR when set (a system that keeps
// them elsewhere, or a test), else /var/lock and /run/lock (one folder where one links to the other).
QStringList portLockFolders();

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3: the name of a device's lock file.
QString portLockName(const QString &device);

// Why `device` (a device path with its links resolved) must not be opened: a lock file for it in one
// of `folders` of a live process other than this one (named with its program and the lock file), or
// a lock file that cannot be read or names no process. Empty when the port may be opened: no lock,
// or only locks of processes that have ended. A lock of this process is left to the port object.
QString portLockRefusal(const QString &device, const QStringList &folders);
