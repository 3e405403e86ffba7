/*
 * Runs a command sequence file against the drive link for a set time, without a window, and turns
 * the outcome into an exit status. The rows are loaded and handed to a runner, then an event loop
 * waits until the duration passes, a stop signal arrives or the port is lost. All three endings go
 * through the same stop and the same line of counts.
 */
#include "cli/sequence_cli.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

#include "cli/exitcodes.h"
#include "cli/signalwatch.h"
#include "link/linestats.h"
#include "link/tfmpublic.h"
#include "tools/sequence_file.h"
#include "tools/sequence_runner.h"

int runSequenceCli(Globals &g, TfmPublic &pub, const QString &seqFile, double durationSeconds,
                   QTextStream &out, QTextStream &err, bool stats) {
    cmdseq::SeqRows rows;
    if (const FileResult read = cmdseq::loadSeqFile(seqFile, rows); !read) {
        err << "velmora-cli: cannot read sequence file: " << read.message << "\n";
        err.flush();
        return kExitUsage;
    }

    // Watching from before the start, so that an early Ctrl+C ends the run as soon as it begins.
    SignalWatch watch;
    // The loop and the message are declared before the runner, so they outlive it and the
    // references its callback holds stay valid.
    QEventLoop loop;
    QString lost;  // the port's message once it is lost; main thread
    SequenceRunner runner(g, pub);
    SequenceRunner::Events events;
    events.portLost = [&loop, &lost](const QString &message) {
        // Queued on the loop's thread, so the string is written only there, and a loss reported
        // before the loop runs is still delivered once it does.
        QMetaObject::invokeMethod(
            &loop,
            [&loop, &lost, message] {
                lost = message;
                loop.quit();
            },
            Qt::QueuedConnection);
    };
    runner.setEvents(std::move(events));
    const SequenceRunner::StartOutcome o = runner.start(rows);
    switch (o.result) {
        case SequenceRunner::StartResult::NoneChosen:
            err << "velmora-cli: " << seqFile << ": no command chosen (ENABLE is 0)\n";
            err.flush();
            return kExitUsage;
        case SequenceRunner::StartResult::CommandError:
            // Rows are counted from 0 in the outcome and from 1 in the message: failedRow 2 prints
            // as row 3.
            err << "velmora-cli: " << seqFile << ": row " << (o.failedRow + 1) << ": "
                << (CMDCHKERRDESP[o.code].isEmpty() ? QStringLiteral("invalid row") : CMDCHKERRDESP[o.code])
                << "\n";
            err.flush();
            return kExitUsage;
        case SequenceRunner::StartResult::PortError:
            err << "velmora-cli: " << o.portError << "\n";
            err.flush();
            return kExitUsage;
        case SequenceRunner::StartResult::Started:
            break;
    }

    if (watch.notifier())
        QObject::connect(watch.notifier(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // The duration was checked to be positive and finite; a run longer than a timer can hold is
    // capped at about 24 days.
    const double ms = std::min(durationSeconds * 1000.0, double(std::numeric_limits<int>::max()));
    // Rounded up so that a fraction of a millisecond still waits: 0.0004 s is 0.4 ms and becomes
    // 1, not 0.
    QTimer::singleShot(int(std::ceil(ms)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    if (lost.isEmpty()) loop.exec();
    runner.stop(true);

    const SequenceState &s = runner.state();
    out << "sent=" << s.SendCt.load() << " modbus_errors=" << s.ModErrCt.load()
        << " crc_errors=" << s.CrcErrCt.load() << " timeouts=" << s.TmOutCt.load()
        << " overlaps=" << s.OverlapErrCt.load() << "\n";
    if (stats) out << lineStatsLine(pub.link().lineStats()) << "\n";
    out.flush();
    // The counts are already printed by now, even for a lost port. An end by stop signal counts as
    // a pass, like the full duration.
    if (!lost.isEmpty()) {
        err << "velmora-cli: the sequence was stopped. " << lost << "\n";
        err.flush();
        return kExitPortLost;
    }
    return kExitPass;
}
