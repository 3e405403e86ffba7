/*
 * Decides, before a serial port is opened, whether another process's lock file stands in the way.
 * The device becomes a lock file name, that file is looked for in each given folder, and the
 * process id in its first line is tested; the first lock that blocks ends the search with a
 * sentence for the user. A lock that cannot be read or understood blocks too. Files are only read
 * here, and no state is kept between calls.
 */
#include "link/portlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

#include "link/portsettings.h"
#include "files/safefile.h"

namespace {

// A lock file holds a process id and a few short lines about its holder; a larger file is no lock.
constexpr qint64 kMaxLockBytes = 4096;
constexpr qint64 kMaxProgramNameBytes = 256;

bool processRunning(qint64 pid) {
#ifdef Q_OS_UNIX
    // Signal 0 is not sent: the call only says whether the process exists (EPERM: it does, as
    // another user's).
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    // With no way to ask here, a lock naming another process counts as held, even a stale one.
    return true;
#endif
}

// "linetool (process 1234)", or "process 1234" when the system does not say which program it runs.
QString holderOf(qint64 pid) {
    const FileData comm = readRegularFile(QStringLiteral("/proc/%1/comm").arg(pid), kMaxProgramNameBytes);
    const QString program = comm.result ? QString::fromLocal8Bit(comm.bytes).trimmed() : QString();
    return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                             : QStringLiteral("%1 (process %2)").arg(program).arg(pid);
}

QString unknownHolder(const QString &device, const QString &why) {
    return QStringLiteral(
               "Cannot open %1: %2 Another program may hold the port: close it, or delete the lock file "
               "if no program uses the port.")
        .arg(device, why);
}

}  // namespace

QStringList portLockFolders() {
    const QString chosen = qEnvironmentVariable("VELMORA_LOCK_DIR");
    if (!chosen.isEmpty()) return {chosen};
    QStringList out;
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && !out.contains(canonical)) out << canonical;
    }
    return out;
}

QString portLockName(const QString &device) {
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/"))) name.remove(0, 5);
    // The prefix has to go first: with the slashes replaced before, /dev/ttyUSB0 would become
    // _dev_ttyUSB0.
    return QStringLiteral("LCK..") + name.replace(u'/', u'_');
}

QString portLockRefusal(const QString &device, const QStringList &folders) {
    // Resolved as in applyPortSettings, so the name searched for matches the one given to the port
    // object.
    const QString name = portLockName(canonicalDevice(device));
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(name);
        const FileData lock = readRegularFile(path, kMaxLockBytes);
        if (lock.result.error == FileError::Missing) continue;
        if (!lock.result)
            return unknownHolder(device,
                                 QStringLiteral("its lock file cannot be read: ") + lock.result.message);
        const QByteArray firstLine = lock.bytes.left(lock.bytes.indexOf('\n')).trimmed();
        bool ok = false;
        const qint64 pid = firstLine.toLongLong(&ok);
        // Ids outside 1..2147483647 must not reach kill(): 0 and negative values address process
        // groups, and the cast to a 32-bit pid_t would turn a larger one into another id.
        if (!ok || pid <= 0 || pid > std::numeric_limits<qint32>::max())
            return unknownHolder(device, QStringLiteral("its lock file %1 names no process.").arg(path));
        // This clears one folder only; the next may still hold a live lock.
        if (pid == QCoreApplication::applicationPid() || !processRunning(pid)) continue;
        return QStringLiteral(
                   "Cannot open %1: the port is in use by another program, %2, which holds the lock "
                   "file %3. Close that program or choose another port.")
            .arg(device, holderOf(pid), path);
    }
    return {};
}
