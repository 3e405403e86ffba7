#pragma once
// Runs this build's velmora-cli as a child process and collects its exit status and output.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace clitest {

inline const QString kCli = QStringLiteral(VELMORA_BINARY_DIR "/cli/velmora-cli");

struct Run {
    int code;  // exit status; -1 when the program did not finish in time
    QString out;
    QString err;
};

// `program` with `args` and `workDir` as its current directory, waiting at most `finishMs` for it to end.
inline Run runProgram(const QString &program, const QStringList &args, const QString &workDir, int finishMs) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(finishMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("did not finish within %1 ms").arg(finishMs)};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// velmora-cli `args` with `workDir` as its current directory, waiting at most `finishMs` for it to end.
inline Run runCli(const QStringList &args, const QString &workDir, int finishMs = 10000) {
    return runProgram(kCli, args, workDir, finishMs);
}

}  // namespace clitest
