#pragma once
// Runs this build's velmora-cli as a child process and collects its exit status and output.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace clitest {

inline const QString kCli = QStringLiteral(VELMORA_BINARY_DIR "/cli/velmora-cli");
// The same program on the tests' short pacing (tests/cli/quickcli.cpp), for the checks that do not
// depend on how long the Scope's tick or the drive link's pauses are.
inline const QString kQuickCli = QStringLiteral(VELMORA_BINARY_DIR "/tests/cli/velmora-cli-quick");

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
// The same on the short pacing.
inline Run runQuickCli(const QStringList &args, const QString &workDir, int finishMs = 10000) {
    return runProgram(kQuickCli, args, workDir, finishMs);
}

}  // namespace clitest
