// Lock files of other programs on the shared port of the windows (TfmPublic), over a pseudo-terminal:
// a lock of a live process is respected and named, only a lock of a process that has ended is stale,
// and a lock file that cannot be read is named. The lock folder is a temporary one.
#include <QtTest>

#include "link/portlock.h"
#include "link/tfmpublic.h"
#include "tests/core/ptypeer.h"

namespace {

// A child process that runs until it is told to stop: a holder that is alive, or, once stopped, one
// that has ended.
struct Holder {
    QProcess process;
    qint64 pid = 0;
    ~Holder() { end(); }
    bool start() {
        process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        if (!process.waitForStarted()) return false;
        pid = process.processId();
        return pid > 0;
    }
    void end() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished();
    }
};

}  // namespace

class TestPortLock : public QObject {
    Q_OBJECT
    QTemporaryDir locks_;

  private slots:
    void initTestCase() {
        QVERIFY(locks_.isValid());
        qputenv("VELMORA_LOCK_DIR", QFile::encodeName(locks_.path()));
        QCOMPARE(portLockFolders(), QStringList{locks_.path()});
    }

    void cleanup() {
        QDir folder(locks_.path());
        for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QVERIFY(entry.isDir() ? folder.rmdir(entry.fileName()) : folder.remove(entry.fileName()));
    }

    void lockNames() {
        QCOMPARE(portLockName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("LCK..ttyUSB0"));
        QCOMPARE(portLockName(QStringLiteral("/dev/pts/3")), QStringLiteral("LCK..pts_3"));
    }

    void otherProgramsLocks_data() {
        QTest::addColumn<QString>("form");  // %1: the holder's process id
        QTest::addColumn<bool>("holderAlive");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("named");  // %1: the lock file, %2: the holder's process id
        QTest::newRow("live, uucp form")
            << "%1\n"
            << true << false
            << QStringList{"in use by another program", "sleep (process %2)", "lock file %1"};
        QTest::newRow("live, with program and host lines")
            << "%1\nlinetool\nbench\n"
            << true << false << QStringList{"sleep (process %2)", "%1"};
        QTest::newRow("ended") << "%1\n" << false << true << QStringList{};
        QTest::newRow("no process id") << "modem\n" << true << false << QStringList{"%1 names no process"};
        QTest::newRow("empty") << "" << true << false << QStringList{"%1 names no process"};
    }
    void otherProgramsLocks() {
        QFETCH(QString, form);
        QFETCH(bool, holderAlive);
        QFETCH(bool, opens);
        QFETCH(QStringList, named);
        PtyPeer peer;
        QVERIFY(peer.ok());
        Holder holder;
        QVERIFY(holder.start());
        if (!holderAlive) holder.end();
        // The common form pads the process id to ten characters.
        const QByteArray content =
            QString(form).replace(QStringLiteral("%1"), QStringLiteral("%1").arg(holder.pid, 10)).toLatin1();
        const QString lock = QDir(locks_.path()).filePath(portLockName(peer.path()));
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();

        Globals g;
        g.StSwPr.STRCOMPORT = peer.path();
        TfmPublic pub(g);
        const PortError e = pub.OpenComPort();
        QCOMPARE(e.ok(), opens);
        QCOMPARE(pub.isOpen(), opens);
        for (const QString &text : named) {
            const QString expected = QString(text)
                                         .replace(QStringLiteral("%1"), lock)
                                         .replace(QStringLiteral("%2"), QString::number(holder.pid));
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        if (!opens) QVERIFY2(e.message().contains(peer.path()), qPrintable(e.message()));
        // Another program's lock is never touched, stale or not.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    void unreadableLockIsNamed() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        const QString lock = QDir(locks_.path()).filePath(portLockName(peer.path()));
        QVERIFY(QDir().mkdir(lock));  // readable by nobody as a lock, also by root
        Globals g;
        g.StSwPr.STRCOMPORT = peer.path();
        TfmPublic pub(g);
        const PortError e = pub.OpenComPort();
        QVERIFY(!e.ok());
        QVERIFY(!pub.isOpen());
        QVERIFY2(e.message().contains(lock), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("its lock file cannot be read")), qPrintable(e.message()));
    }
};

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_portlock.moc"
