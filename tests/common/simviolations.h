#pragma once
// The violations of the line's silences that a simulated drive counted, for the tests that assert
// none. An in-process drive tells them itself (sim::DriveSim::violations()); the velmora-drive-sim
// program prints them in its last line on stderr when it stops.
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace simtest {

// The count in the line velmora-drive-sim prints on stopping, found in `stderrText`; -1 without one.
inline qint64 violationsIn(const QByteArray &stderrText) {
    static const QRegularExpression line(
        QStringLiteral("^velmora-drive-sim: framing=\\w+ violations=(\\d+) "),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(stderrText));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Stops a velmora-drive-sim that a test started (SIGTERM, as at the end of a session) and returns the
// violations it counted; -1 when it did not stop within `finishMs` or printed no count.
inline qint64 stopAndCountViolations(QProcess &drive, int finishMs = 5000) {
    if (drive.state() != QProcess::NotRunning) {
        ::kill(pid_t(drive.processId()), SIGTERM);
        if (!drive.waitForFinished(finishMs)) return -1;
    }
    return violationsIn(drive.readAllStandardError());
}

}  // namespace simtest
