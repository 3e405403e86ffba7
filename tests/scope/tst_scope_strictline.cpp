// The Scope's run on a drive that frames by the line's silence, as a drive on a serial line does: it
// takes a request sent too soon after its answer as the tail of that answer and drops it, and counts
// it. Ten seconds at the fastest interval the link offers: the drive counts no violation and every
// request is answered. A tick that finds the line not yet silent is skipped, and no bound is put on those.
#include <QtTest>

#include "scope/acquisition.h"
#include "tests/common/quicktiming.h"
#include "tests/tools/simlink.h"

namespace {

constexpr int kConnectWaitMs = 4000;
constexpr int kRunMs = 10000;

// The simulator, strict, answering after `turnaroundUs` at 115200 8N1 (the link's settings), and the
// Scope over the shared port.
struct StrictScope {
    SimLink link;
    QTemporaryDir dir;
    std::unique_ptr<ScopeAcquisition> acq;

    bool start(int turnaroundUs) {
        QString error;
        link.raisedDrive = true;
        if (!link.start(&error)) {
            qWarning() << error;
            return false;
        }
        link.sim->setFraming(sim::Framing::Strict);
        link.sim->setPacing(true, sim::LineOptions{115200, 'N', 8, 1}, turnaroundUs);
        acq = std::make_unique<ScopeAcquisition>(*link.g, *link.pub, dir.filePath(QStringLiteral("dat/temp")),
                                                 quick::kScope);
        if (!acq->FormActivate().ok()) return false;
        QSignalSpy done(acq.get(), &ScopeAcquisition::connected);
        if (acq->btnConnClick() != ScopeAcquisition::ConnectStart::Started) return false;
        return done.count() > 0 || done.wait(kConnectWaitMs);
    }
    ~StrictScope() {
        acq.reset();
        link.reset();
    }
    // The fastest interval of the list that the link offers now.
    UWORD fastestOffered() const {
        for (UWORD ms : kScopeIntervals)
            if (acq->intervalAllowed(ms)) return ms;
        return 0;
    }
    // Runs the default channels at `intervalMs` for ten seconds, then stops.
    void runTenSeconds(UWORD intervalMs) {
        QSignalSpy started(acq.get(), &ScopeAcquisition::runPhaseStarted);
        QCOMPARE(acq->btnRunClick(TChSet::defaults(), intervalMs).result,
                 ScopeAcquisition::RunStart::Started);
        QVERIFY(started.count() > 0 || started.wait(kConnectWaitMs));
        QTest::qWait(kRunMs);
        QVERIFY(acq->btnStopClick().ok());
        // The poll in flight at Stop still ends.
        const LinkChannel &channel = link.pub->link();
        QTRY_VERIFY_WITH_TIMEOUT(
            channel.lineStats().answers + channel.lineStats().timeouts == channel.lineStats().requests,
            kConnectWaitMs);
    }
    // What the drive and the link saw of the run: no request broke a silence, so the drive took every
    // one as a request and answered it. An answer fails only where it came after its time-out (the
    // drive simulated on this machine is held up now and then by the machine's load, under the
    // sanitizers most): as a time-out whose bytes are dropped, never a violation; rare.
    void verifyLineKept() {
        QVERIFY(acq->store().statusCount() > 0);
        const LineStats::Counts c = link.pub->link().lineStats();
        const QString seen = lineStatsLine(c) + QStringLiteral(" violations=%1").arg(link.sim->violations());
        QVERIFY2(link.sim->violations() == 0, qPrintable(seen));
        QVERIFY2(link.sim->requestsServed() == c.requests, qPrintable(seen));
        QVERIFY2(c.answers + c.timeouts == c.requests && acq->failedSamples() == c.timeouts,
                 qPrintable(seen));
        QVERIFY2(c.timeouts * 200 <= c.requests, qPrintable(seen));
        if (c.timeouts > 0) qWarning() << "answers after their time-out:" << seen;
    }
};

}  // namespace

class TstScopeStrictLine : public QObject {
    Q_OBJECT
  private slots:
    // A drive that answers at once: 115200 carries 10 ms. The offer follows the answer time measured
    // at Connect, in which the link's own handling counts: under the sanitizers that can make it
    // 20 ms, and the run goes at the interval offered (a run is refused one the rule does not offer).
    void tenMsAt115200() {
        StrictScope s;
        QVERIFY(s.start(0));
        const UWORD offered = s.fastestOffered();
        QVERIFY2(offered == 10 || offered == 20, qPrintable(QString::number(offered)));
        if (offered != 10) qWarning() << "10 ms not offered on this build or machine; running at" << offered;
        s.runTenSeconds(offered);
        if (QTest::currentTestFailed()) return;
        s.verifyLineKept();
    }

    // A drive that answers 7 ms after each request is not offered 10 ms; at the interval it is
    // offered it keeps up.
    void slowDriveAtItsFastestInterval() {
        StrictScope s;
        QVERIFY(s.start(7000));
        const UWORD fastest = s.fastestOffered();
        QVERIFY2(fastest > 10, qPrintable(QString::number(fastest)));
        s.runTenSeconds(fastest);
        if (QTest::currentTestFailed()) return;
        s.verifyLineKept();
    }
};

QTEST_GUILESS_MAIN(TstScopeStrictLine)
#include "tst_scope_strictline.moc"
