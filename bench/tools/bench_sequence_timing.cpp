// Sequence timing under a stalled UI thread: 2,000 sends with 10 ms delays against the drive simulator
// while the main (UI) thread is blocked for 50 ms every 200 ms. Prints the error of each send's
// moment against its due time (scheduling time + delay), the overlap count and the round trip.
//
// The send moment is taken on the worker at its hand-off to the link; the round trip runs from
// that moment to the result reaching the link thread, so it bounds the link thread's own latency.
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

#include "link/tfmpublic.h"
#include "sim/drivesim.h"
#include "sim/portline.h"
#include "tools/sequence_file.h"
#include "tools/sequence_runner.h"

namespace {
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0));
    return v[i];
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int kSends = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int kDelayMs = 10;
    const int kStallEveryMs = 200;
    const int kStallMs = 50;

    sim::DriveSim drive;
    QString error;
    if (!drive.start(&error)) {
        out << "simulator: " << error << "\n";
        return 1;
    }
    Globals g;
    g.StSwPr.STRCOMPORT = drive.slavePath();
    g.StSwPr.ENBAUDRATE = BDRT_115200;
    g.StSwPr.ENSTOPBITS = 0;
    drive.setLine(sim::lineOptionsOf(g.StSwPr));
    TfmPublic pub(g);

    cmdseq::SeqRows rows;
    rows[0] = {true, QStringLiteral("01 03 00 00 00 01"), QString(), QString::number(kDelayMs)};

    std::vector<double> errorsMs;
    errorsMs.reserve(size_t(kSends));
    std::vector<double> roundTripMs;
    roundTripMs.reserve(size_t(kSends));
    std::atomic<qint64> lastSentNs{0};

    SequenceRunner runner(g, pub);
    SequenceRunner::Events events;
    events.timing = [&](int, Clock::time_point due, Clock::time_point sent) {
        lastSentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count();
        if (int(errorsMs.size()) >= kSends) return;
        errorsMs.push_back(std::abs(std::chrono::duration<double, std::milli>(sent - due).count()));
        if (int(errorsMs.size()) == kSends)
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    events.answered = [&](SLONG, const QString &) {
        const qint64 now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        if (roundTripMs.size() < roundTripMs.capacity())
            roundTripMs.push_back(double(now - lastSentNs.load()) / 1e6);
    };
    runner.setEvents(std::move(events));

    int stalls = 0;
    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, [&] {
        ++stalls;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kStallMs);
        while (Clock::now() < until) {
        }  // the UI thread is busy, not asleep
    });
    stall.start(kStallEveryMs);

    const SequenceRunner::StartOutcome o = runner.start(rows);
    if (o.result != SequenceRunner::StartResult::Started) {
        out << "start failed: " << o.portError << "\n";
        return 1;
    }
    const Clock::time_point t0 = Clock::now();
    app.exec();
    runner.stop(true);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    out << "sends: " << errorsMs.size() << " of " << kDelayMs << " ms in " << QString::number(seconds, 'f', 2)
        << " s, UI stalls of " << kStallMs << " ms: " << stalls << "\n";
    out << "|actual - set delay| ms: median " << QString::number(percentile(errorsMs, 0.5), 'f', 3)
        << ", p99 " << QString::number(percentile(errorsMs, 0.99), 'f', 3) << ", max "
        << QString::number(percentile(errorsMs, 1.0), 'f', 3) << "\n";
    out << "round trip (hand-off to result on the link thread) ms: median "
        << QString::number(percentile(roundTripMs, 0.5), 'f', 3) << ", p99 "
        << QString::number(percentile(roundTripMs, 0.99), 'f', 3) << "\n";
    // The window test checks order and counts; whether every answer came in time is measured here.
    out << "goals: timeouts=0 crc_errors=0 modbus_errors=0 (every answer within the 100 ms time-out)\n";
    out << "sent=" << runner.state().SendCt.load() << " overlaps=" << runner.state().OverlapErrCt.load()
        << " timeouts=" << runner.state().TmOutCt.load() << " crc_errors=" << runner.state().CrcErrCt.load()
        << " modbus_errors=" << runner.state().ModErrCt.load() << "\n";
    return 0;
}
