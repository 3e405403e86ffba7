/*
 * Runs a saved command sequence for a given time or until Ctrl+C. The rows loaded from the file go
 * to SequenceRunner::start, which checks them and opens the port; a missing file or a failed start
 * prints one line on err and returns 2. The calling thread then waits in a local event loop while
 * the runner's worker sends the frames. A timer or the SIGINT pipe ends that loop, and the runner
 * is stopped before the function returns 0.
 */
#include "tools/sequence_cli.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>

#include "core/tfmpublic.h"
#include "tools/sequence_file.h"
#include "tools/sequence_runner.h"

namespace {
// Read end, then write end; -1 while no pipe is open. A signal handler gets no context argument,
// hence the global, and so only one SigIntWatch may exist at a time.
int gSigPipe[2] = {-1, -1};

extern "C" void onSigInt(int) {
    const char c = 1;
    // write() is allowed in a signal handler, Qt calls are not. A byte lost to a full pipe does no
    // harm, since one unread byte is enough to wake the loop.
    [[maybe_unused]] const ssize_t n = ::write(gSigPipe[1], &c, 1);
}

// Turns SIGINT into a readable byte on a pipe for the life of this object.
class SigIntWatch {
  public:
    SigIntWatch() {
        if (::pipe(gSigPipe) != 0) return;
        for (int fd : gSigPipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(gSigPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction sa {};
        sa.sa_handler = onSigInt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &old_);
        notifier_ = std::make_unique<QSocketNotifier>(gSigPipe[0], QSocketNotifier::Read);
    }
    ~SigIntWatch() {
        if (gSigPipe[0] < 0) return;
        // The notifier goes before its descriptor is closed, and the old handler is restored
        // before the pipe closes, so that a late Ctrl+C does not write to a closed descriptor.
        notifier_.reset();
        ::sigaction(SIGINT, &old_, nullptr);
        ::close(gSigPipe[0]);
        ::close(gSigPipe[1]);
        gSigPipe[0] = gSigPipe[1] = -1;
    }
    QSocketNotifier *notifier() const { return notifier_.get(); }

  private:
    struct sigaction old_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
};
}  // namespace

int runSequenceCli(Globals &g, TfmPublic &pub, const QString &seqFile, double durationSeconds,
                   QTextStream &out, QTextStream &err) {
    if (!QFileInfo(seqFile).isFile()) {
        err << "velmora-cli: cannot read sequence file " << seqFile << "\n";
        err.flush();
        return 2;
    }
    cmdseq::SeqRows rows;
    cmdseq::loadSeqFile(seqFile, rows);

    // Watching from before the start, so that an early Ctrl+C ends the run as soon as it begins.
    SigIntWatch sigint;
    SequenceRunner runner(g, pub);
    runner.registerOwner();
    const SequenceRunner::StartOutcome o = runner.start(rows);
    switch (o.result) {
        case SequenceRunner::StartResult::NoneChosen:
            err << "velmora-cli: " << seqFile << ": no command chosen (ENABLE is 0)\n";
            err.flush();
            return 2;
        case SequenceRunner::StartResult::CommandError:
            err << "velmora-cli: " << seqFile << ": row " << (o.failedRow + 1) << ": "
                << (CMDCHKERRDESP[o.code].isEmpty() ? QStringLiteral("invalid row") : CMDCHKERRDESP[o.code])
                << "\n";
            err.flush();
            return 2;
        case SequenceRunner::StartResult::PortError:
            err << "velmora-cli: " << o.portError << "\n";
            err.flush();
            return 2;
        case SequenceRunner::StartResult::Started:
            break;
    }

    {
        QEventLoop loop;
        if (sigint.notifier())
            QObject::connect(sigint.notifier(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        // 1.5 s gives 1500 ms. A negative duration becomes 0 and an infinite one the largest int,
        // about 24.8 days; NaN passes through clamp and is turned into 0 on the next line.
        const double ms = std::clamp(durationSeconds * 1000.0, 0.0, double(std::numeric_limits<int>::max()));
        QTimer::singleShot(std::isnan(ms) ? 0 : int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    runner.stop(true);

    const SequenceState &s = g.seq;
    out << "sent=" << s.SendCt.load() << " modbus_errors=" << s.ModErrCt.load()
        << " crc_errors=" << s.CrcErrCt.load() << " timeouts=" << s.TmOutCt.load()
        << " overlaps=" << s.OverlapErrCt.load() << "\n";
    out.flush();
    pub.setOwner(TASK_SEQUENCE, {});
    return 0;
}
