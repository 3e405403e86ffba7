// Connect, initialise and run of the Scope against the drive simulator on a pseudo-terminal.
#include <QtTest>

#include <atomic>

#include "link/registers.h"
#include "scope/acquisition.h"
#include "tests/common/quicktiming.h"
#include "tests/common/quietwait.h"
#include "tests/core/fullvolume.h"
#include "tests/scope/diskgate.h"
#include "tests/tools/simlink.h"

namespace {

// Bounds of the waits, from the program's 100 ms schedule tick and answer time-out (the rig's tick
// is shorter).
constexpr int kTickMs = 100;
constexpr int kConnectWaitMs = 40 * kTickMs;
constexpr int kRunStartWaitMs = 60 * kTickMs;

// The simulator, the shared port and a Scope acquisition recording into a temporary folder, paced by
// `timing` (the short tick unless a test checks the program's own).
struct ScopeRig {
    SimLink link;
    QTemporaryDir dir;
    std::unique_ptr<ScopeAcquisition> acq;

    bool start(SimLinkKind kind = SimLinkKind::Serial, ScopeTiming timing = quick::kScope) {
        QString error;
        if (!link.start(&error, kind)) {
            qWarning() << error;
            return false;
        }
        acq = std::make_unique<ScopeAcquisition>(*link.g, *link.pub, dir.filePath(QStringLiteral("dat/temp")),
                                                 timing);
        return true;
    }
    // A second acquisition in place of the first, recording into `recordDir` (one Scope owner of the
    // link at a time).
    void replace(const QString &recordDir) {
        const ScopeTiming timing = acq->timing();
        acq.reset();
        acq = std::make_unique<ScopeAcquisition>(*link.g, *link.pub, recordDir, timing);
    }
    ~ScopeRig() {
        acq.reset();
        link.reset();
    }
    sim::DriveSim &sim() { return *link.sim; }

    bool connect() {
        if (!acq->FormActivate().ok()) return false;
        QSignalSpy done(acq.get(), &ScopeAcquisition::connected);
        if (acq->btnConnClick() != ScopeAcquisition::ConnectStart::Started) return false;
        return done.count() > 0 || done.wait(kConnectWaitMs);
    }
    bool run(const TChSet &cs, UWORD itv) {
        QSignalSpy started(acq.get(), &ScopeAcquisition::runPhaseStarted);
        if (acq->btnRunClick(cs, itv).result != ScopeAcquisition::RunStart::Started) return false;
        return started.count() > 0 || started.wait(kRunStartWaitMs);
    }
};

}  // namespace

class TstScopeAcquisition : public QObject {
    Q_OBJECT
  private slots:
    // On a network an answer may take longer than a tick (here a gateway in front of a slow line):
    // each connect and initialise step goes out once and waits for its answer, where a serial line
    // would send it again every tick. Connect is five requests, initialise eleven (switch on, nine map
    // registers, switch off), and the run then polls.
    void networkStepsWaitForTheirAnswers_data() {
        QTest::addColumn<SimLinkKind>("link");
        QTest::newRow("tcp") << SimLinkKind::ModbusTcp;
        QTest::newRow("rtu-tcp") << SimLinkKind::RtuOverTcp;
        QTest::newRow("rtu-udp") << SimLinkKind::RtuOverUdp;
    }
    void networkStepsWaitForTheirAnswers() {
        QFETCH(SimLinkKind, link);
        ScopeRig rig;
        QVERIFY(rig.start(link));
        // 4800 baud and a 60 ms turnaround: some 90 ms from request to answer, over four ticks.
        rig.sim().setPacing(true, sim::LineOptions{4800, 'N', 8, 1}, 60000);
        QVERIFY(rig.acq->timing().tick * 4 < std::chrono::milliseconds(90));
        QVERIFY(rig.acq->FormActivate().ok());
        QVERIFY(!rig.link.pub->link().transport().lineSilences);
        const std::chrono::milliseconds answerTimeout = rig.link.pub->link().answerTimeout();
        QSignalSpy done(rig.acq.get(), &ScopeAcquisition::connected);
        QCOMPARE(rig.acq->btnConnClick(), ScopeAcquisition::ConnectStart::Started);
        QVERIFY(done.wait(int(5 * (answerTimeout.count() + kTickMs))));
        QCOMPARE(rig.sim().requestsServed(), quint64(5));
        QVERIFY(rig.run(TChSet::defaults(), 1000));
        QCOMPARE(rig.sim().requestsServed(), quint64(5 + 11));
        rig.acq->btnStopClick();
    }

    // A step whose answer is lost goes again once the link's answer time-out has passed, not before.
    void networkStepRepeatsAfterItsTimeOut() {
        ScopeRig rig;
        QVERIFY(rig.start(SimLinkKind::ModbusTcp));
        rig.link.g->StSwPr.SLNETTIMEOUT = 400;
        rig.sim().setFault(sim::Fault::NoAnswer, 1);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(rig.connect());
        QVERIFY(clock.elapsed() >= 400);
        QCOMPARE(rig.sim().requestsServed(), quint64(6));  // step 1 twice, then steps 2 to 5
    }

    // On the program's own 100 ms tick: the step-1 request goes again at every tick.
    void silentDriveRepeatsStepOne() {
        ScopeRig rig;
        QVERIFY(rig.start(SimLinkKind::Serial, ScopeTiming{}));
        rig.sim().setStations({});
        QVERIFY(rig.acq->FormActivate().ok());
        QSignalSpy done(rig.acq.get(), &ScopeAcquisition::connected);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.acq->btnConnClick(), ScopeAcquisition::ConnectStart::Started);
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim().framesIgnored() >= 4, kConnectWaitMs);
        QVERIFY2(clock.elapsed() >= 3 * kTickMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rig.acq->connectStep(), UWORD(1));
        QVERIFY(!rig.acq->connectedOnce());
        QCOMPARE(done.count(), 0);
        // Run is unavailable until a connect completed.
        QCOMPARE(rig.acq->btnRunClick(TChSet::defaults(), 100).result,
                 ScopeAcquisition::RunStart::NotConnected);
    }

    void verCtrl_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("build1");
        QTest::addColumn<int>("build2");
        QTest::addColumn<int>("variables");
        QTest::newRow("0x0105, newer build") << 0x0105 << 0x1106 << 0x1501 << 64;
        QTest::newRow("0x0105, build 0x11061500") << 0x0105 << 0x1106 << 0x1500 << 57;
        QTest::newRow("type 0x0405") << 0x0405 << 0x1106 << 0x1501 << 57;
    }
    void verCtrl() {
        QFETCH(int, type);
        QFETCH(int, build1);
        QFETCH(int, build2);
        QFETCH(int, variables);
        QCOMPARE(ScopeAcquisition::VerCtrl(UWORD(type), UWORD(build1), UWORD(build2)) + 1, variables);
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setReg(reg::DRIVE_TYPE, UWORD(type));
        rig.sim().setReg(reg::BUILD_WORD1, UWORD(build1));
        rig.sim().setReg(reg::BUILD_WORD2, UWORD(build2));
        QVERIFY(rig.connect());
        QCOMPARE(rig.acq->variableList().size(), variables);
        QCOMPARE(rig.acq->driveType(), UWORD(type));
    }

    void mapHeadFromGroupCount() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setReg(reg::GROUP_COUNT, 15);
        rig.sim().setReg(0x100D, 72);
        QVERIFY(rig.connect());
        QCOMPARE(rig.acq->mapHead(), UWORD(0x0D40));
    }

    void unusableMapRefused_data() {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("lastIndex");
        QTest::newRow("13 groups") << 13 << 17;
        QTest::newRow("22 groups") << 22 << 17;
        QTest::newRow("map group ends at 8") << 16 << 8;
    }
    void unusableMapRefused() {
        QFETCH(int, groups);
        QFETCH(int, lastIndex);
        QVERIFY(!ScopeAcquisition::mapRefusal(UWORD(groups), UWORD(lastIndex)).isEmpty());
        QVERIFY(ScopeAcquisition::mapRefusal(16, 17).isEmpty());
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setReg(reg::GROUP_COUNT, UWORD(groups));
        rig.sim().setReg(reg::groupDirectory(groups, reg::MAP_GROUP), UWORD(lastIndex));
        QVERIFY(rig.acq->FormActivate().ok());
        QSignalSpy refused(rig.acq.get(), &ScopeAcquisition::connectRefused);
        rig.acq->btnConnClick();
        QVERIFY(refused.wait(kConnectWaitMs));
        QVERIFY(!rig.acq->connectedOnce());
        QCOMPARE(rig.acq->phase(), ScopeAcquisition::PhaseIdle);
        QVERIFY(!rig.acq->tickActive());
    }

    // The port's own reason is kept for the window and the CLI, beside the fixed status text.
    void portThatCannotOpen() {
        ScopeRig rig;
        QVERIFY(rig.start());
        const QString device = QStringLiteral("/dev/velmora-no-such-port");
        rig.link.g->StSwPr.STRCOMPORT = device;
        const PortError e = rig.acq->FormActivate();
        QVERIFY(!e.ok());
        QCOMPARE(portStatusText(e), kPortOpenErrorText);
        QVERIFY2(e.message().contains(device), qPrintable(e.message()));
        QCOMPARE(rig.acq->btnConnClick(), ScopeAcquisition::ConnectStart::PortError);
        QVERIFY2(rig.acq->portError().message().contains(device), qPrintable(rig.acq->portError().message()));
        QCOMPARE(rig.acq->phase(), ScopeAcquisition::PhaseIdle);
        rig.link.g->StSwPr.STRCOMPORT = rig.sim().slavePath();
        QVERIFY(rig.connect());
        QVERIFY(rig.acq->portError().ok());
    }

    // The port lost while connecting stops the connect and says so, naming the port.
    void lostPortStopsTheConnect() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setStations({});  // the connect would go on for its whole limit
        QVERIFY(rig.acq->FormActivate().ok());
        QSignalSpy failed(rig.acq.get(), &ScopeAcquisition::connectFailed);
        QCOMPARE(rig.acq->btnConnClick(), ScopeAcquisition::ConnectStart::Started);
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim().framesIgnored() >= 1, 10 * kTickMs);
        const QString device = rig.link.address();
        rig.sim().stop();  // the adapter goes
        QVERIFY(failed.wait(kConnectWaitMs));
        QVERIFY2(failed.at(0).at(0).toString().contains(device), qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(rig.acq->phase(), ScopeAcquisition::PhaseIdle);
        QVERIFY(!rig.acq->tickActive());
        QVERIFY(!rig.acq->connectedOnce());
        QCOMPARE(failed.count(), 1);
    }

    // A stopped Command Sequence leaves the link busy: its session ended with a request on the line,
    // whose answer is dropped. The Scope's activation takes the link over and hears its own answers.
    void activationAfterAStoppedSequence() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.link.pub->OpenComPort().ok());
        LinkSession sequence = rig.link.pub->link().activate(TASK_SEQUENCE, kStationPerRequest, nullptr);
        QCOMPARE(sequence.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        sequence.reset();
        QVERIFY(rig.connect());
    }

    void twoConnectsKeepItemIsVariableI() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        const QStringList first = rig.acq->variableList();
        QCOMPARE(rig.acq->btnConnClick(), ScopeAcquisition::ConnectStart::Resumed);
        rig.acq->FormHide();
        QVERIFY(rig.connect());
        const QStringList second = rig.acq->variableList();
        QCOMPARE(second, first);
        for (int i = 0; i < second.size(); ++i) QCOMPARE(second[i], CSTSTR1[size_t(i)]);
    }

    void initialiseWritesEveryMapRegister() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        TChSet cs;
        for (int k = 0; k < kScopeChannels; ++k) cs.setIndex(k, UBYTE(20 + k));
        cs.BLCHENARY[0] = true;  // disabled channels are mapped too
        QVERIFY(rig.run(cs, 100));
        const UWORD head = rig.acq->mapHead();
        QCOMPARE(head, UWORD(0x0D09));
        for (int k = 0; k < kScopeChannels; ++k)
            QCOMPARE(rig.sim().reg(UWORD(head + k)), UWORD(0x2410 + 20 + k));
        QCOMPARE(rig.sim().reg(UWORD(head + 8)), reg::RUN_STATUS);
        // The drive takes map writes only between the switch writes; the switch ends at 0.
        QCOMPARE(rig.sim().reg(reg::MAP_SWITCH), UWORD(0));
        rig.acq->btnStopClick();
    }

    void runRefusesVariableAboveDrive() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setReg(reg::DRIVE_TYPE, 0x0405);  // 57 variables
        QVERIFY(rig.connect());
        TChSet cs = TChSet::defaults();
        cs.setIndex(3, 60);
        const auto out = rig.acq->btnRunClick(cs, 100);
        QCOMPARE(out.result, ScopeAcquisition::RunStart::IndexTooHigh);
        QVERIFY(out.message.contains(QStringLiteral("60")));
        QVERIFY(!rig.acq->running());
    }

    // 10 ms on the default line (9600 8N2) is refused with the reason; 100 ms is not. (The rig's
    // line is 115200 8N1; the simulator answers unpaced whatever the port's settings.)
    void runRefusesAnIntervalTooFastForTheLine() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.link.g->StSwPr.ENBAUDRATE = BDRT_9600;
        rig.link.g->StSwPr.ENSTOPBITS = 1;  // 2
        QVERIFY(rig.connect());
        const auto out = rig.acq->btnRunClick(TChSet::defaults(), 10);
        QCOMPARE(out.result, ScopeAcquisition::RunStart::IntervalTooFast);
        QVERIFY2(
            out.message.contains(QStringLiteral("9600 8N2")) && out.message.contains(QStringLiteral("100ms")),
            qPrintable(out.message));
        QVERIFY(!rig.acq->running());
        QVERIFY(rig.acq->intervalAllowed(100) && !rig.acq->intervalAllowed(50));
    }

    // A drive that answers 7 ms after each request, at 115200 8N1: the line alone would carry 10 ms,
    // the drive's answer time as Connect measured it does not. The note and the refusal say so, and
    // at the fastest interval offered every answer passes.
    void slowDriveIsNotOfferedTenMs() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setPacing(true, sim::LineOptions{115200, 'N', 8, 1}, 7000);
        QVERIFY(rig.acq->FormActivate().ok());
        QVERIFY(rig.acq->intervalAllowed(10));  // nothing measured yet
        QVERIFY(rig.connect());
        const std::optional<std::chrono::microseconds> answer = rig.acq->linkPace().answerTime;
        QVERIFY(answer && *answer >= std::chrono::microseconds(6000));
        QVERIFY(!rig.acq->intervalAllowed(10) && rig.acq->intervalAllowed(20));
        const QString note = rig.acq->fastestIntervalText();
        QVERIFY2(
            note.contains(QStringLiteral(": 20ms")) && note.contains(QStringLiteral("the drive answers")),
            qPrintable(note));
        const auto refused = rig.acq->btnRunClick(TChSet::defaults(), 10);
        QCOMPARE(refused.result, ScopeAcquisition::RunStart::IntervalTooFast);
        QVERIFY2(refused.message.contains(QStringLiteral("too fast for this drive on 115200 8N1")) &&
                     refused.message.contains(QStringLiteral("it can keep is 20ms")),
                 qPrintable(refused.message));
        QVERIFY(rig.run(TChSet::defaults(), 20));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= 50, kRunStartWaitMs);
        rig.acq->btnStopClick();
        QCOMPARE(rig.acq->failedSamples(), quint64(0));
    }

    // A network link's intervals follow its measured round trips, whatever the serial settings say
    // (9600 8N2 here, which carries nothing faster than 100 ms on a line): a prompt gateway is offered
    // 10 ms, one whose line behind it answers in some 90 ms (4800 baud and a 60 ms turnaround) 100 ms.
    void networkIntervalsFollowTheRoundTrip_data() {
        QTest::addColumn<int>("turnaroundUs");  // -1: unpaced
        QTest::addColumn<int>("fastest");
        QTest::newRow("prompt") << -1 << 10;
        QTest::newRow("slow line behind the gateway") << 60000 << 100;
    }
    void networkIntervalsFollowTheRoundTrip() {
        QFETCH(int, turnaroundUs);
        QFETCH(int, fastest);
        ScopeRig rig;
        QVERIFY(rig.start(SimLinkKind::ModbusTcp));
        rig.link.g->StSwPr.ENBAUDRATE = BDRT_9600;
        rig.link.g->StSwPr.ENSTOPBITS = 1;  // 2
        if (turnaroundUs >= 0) rig.sim().setPacing(true, sim::LineOptions{4800, 'N', 8, 1}, turnaroundUs);
        QVERIFY(rig.acq->FormActivate().ok());
        QVERIFY2(rig.acq->fastestIntervalText().contains(QStringLiteral("found at Connect")),
                 qPrintable(rig.acq->fastestIntervalText()));
        QVERIFY(rig.connect());
        QCOMPARE(fastestIntervalFor(rig.acq->linkPace()), UWORD(fastest));
        const QString note = rig.acq->fastestIntervalText();
        QVERIFY2(note.contains(rig.link.address()) && !note.contains(QStringLiteral("9600")),
                 qPrintable(note));
        if (fastest == 10) {
            QVERIFY(rig.run(TChSet::defaults(), 10));
            rig.acq->btnStopClick();
            return;
        }
        const auto refused = rig.acq->btnRunClick(TChSet::defaults(), 50);
        QCOMPARE(refused.result, ScopeAcquisition::RunStart::IntervalTooFast);
        QVERIFY2(
            refused.message.contains(rig.link.address()) && refused.message.contains(QStringLiteral("100ms")),
            qPrintable(refused.message));
    }

    void runWithoutRecordingFilesStaysConnected() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.replace(QStringLiteral("/proc/velmora/dat/temp"));
        QVERIFY(rig.connect());
        const auto out = rig.acq->btnRunClick(TChSet::defaults(), 100);
        QCOMPARE(out.result, ScopeAcquisition::RunStart::FilesFailed);
        QVERIFY(!out.message.isEmpty());
        QVERIFY(!rig.acq->running());
        QVERIFY(rig.acq->connectedOnce());
        QVERIFY(!rig.acq->tickActive());
    }

    void plottedSignedAndUnsigned() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setReg(UWORD(reg::MONITOR_BASE + 16), 0xFFF6);  // Ia: signed, 2 decimals
        rig.sim().setReg(UWORD(reg::MONITOR_BASE + 0), 0xFFF6);   // Speed Reference: unsigned, 2 decimals
        QVERIFY(rig.connect());
        TChSet cs;
        cs.BLCHENARY[0] = cs.BLCHENARY[1] = true;
        cs.setIndex(0, 16);
        cs.setIndex(1, 0);
        QVERIFY(rig.run(cs, 100));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().count(0) >= 1, 10 * kTickMs);
        QCOMPARE(rig.acq->store().plotted(0, 0).value(), -0.1);
        QCOMPARE(rig.acq->store().plotted(1, 0).value(), 655.26);
        rig.acq->setGain(1, 2);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().plotted(1, rig.acq->store().count(1) - 1) == 1310.52,
                                 10 * kTickMs);
        QVERIFY(rig.acq->btnStopClick().ok());
    }

    void fifthSampleAtFourSeconds() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        QVERIFY(rig.run(TChSet::defaults(), 1000));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= 5, 70 * kTickMs);
        rig.acq->btnStopClick();
        QCOMPARE(rig.acq->store().xOf(4), 4000.0);
        QCOMPARE(rig.acq->store().visiblePoints(0, 0, 4000, 100).at(4).x(), 4000.0);
    }

    void crcFaultRepeatsPreviousSample() {
        ScopeRig rig;
        QVERIFY(rig.start());
        const UWORD a = 1111, b = 2222;
        rig.sim().setReg(reg::MONITOR_BASE, a);
        QVERIFY(rig.connect());
        TChSet cs;
        cs.BLCHENARY[0] = true;
        cs.setIndex(0, 0);
        QVERIFY(rig.run(cs, 100));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().count(0) >= 3, 10 * kTickMs);
        const int before = rig.acq->store().count(0);
        rig.sim().setFault(sim::Fault::BadCrc, 1);
        rig.sim().setReg(reg::MONITOR_BASE, b);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->failedSamples() == 1, 10 * kTickMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().raw(0, rig.acq->store().count(0) - 1) == b, 10 * kTickMs);
        rig.acq->btnStopClick();
        const SampleStore &st = rig.acq->store();
        int lastA = -1;
        for (int n = 0; n < st.count(0); ++n) {
            const UWORD w = st.raw(0, n).value();
            QVERIFY(w == a || w == b);
            if (w == a) {
                QCOMPARE(lastA, n - 1);  // every A comes before every B
                lastA = n;
            }
        }
        QVERIFY2(lastA >= before, "the failed answer repeats the previous value");
        QCOMPARE(st.statusCount(), st.count(0));
    }

    void busyTickRecordedAsRepeat() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        // Another owner's session, activated before the run (an activation takes the link over).
        const LinkSession other = rig.link.pub->link().activate(TASK_CMD_SINGLE, kStationPerRequest, nullptr);
        std::atomic<qint64> ticks{0};
        rig.acq->setTimingHook([&](qint64 n, auto, auto, bool) { ticks = n + 1; });
        QVERIFY(rig.run(TChSet::defaults(), 100));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= 2, 10 * kTickMs);
        // Hold the link, as a long exchange of another owner would, for two ticks.
        LinkClaim held;
        QTRY_VERIFY_WITH_TIMEOUT(bool(held = other.tryClaim()), 10 * kTickMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->skippedSamples() >= 2, 10 * kTickMs);
        held = LinkClaim();
        const quint64 skipped = rig.acq->skippedSamples();
        const int atRelease = rig.acq->store().statusCount();
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= atRelease + 3, 20 * kTickMs);
        rig.acq->btnStopClick();
        // One sample per tick: skipped ticks are in the store as repeats, so x = n × interval holds.
        const int count = rig.acq->store().statusCount();
        QVERIFY2(count == ticks.load() || count == ticks.load() - 1,
                 qPrintable(QStringLiteral("%1 samples for %2 ticks").arg(count).arg(ticks.load())));
        QVERIFY(rig.acq->skippedSamples() >= skipped);
    }

    void stopAtTenSecondsReturnsAtOnce() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        QVERIFY(rig.run(TChSet::defaults(), 10000));
        QElapsedTimer t;
        t.start();
        rig.acq->btnStopClick();
        QVERIFY2(t.elapsed() < 10 * kTickMs, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!rig.acq->running());
    }

    // The run phase claims the link for its first request, which the worker sends: a Stop in that
    // moment, before or after the send, must leave the link free for the next run.
    void stopAsTheRunPhaseStartsFreesTheLink() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        QObject::connect(
            rig.acq.get(), &ScopeAcquisition::runPhaseStarted, rig.acq.get(),
            [&rig] { rig.acq->btnStopClick(); }, Qt::DirectConnection);
        QCOMPARE(rig.acq->btnRunClick(TChSet::defaults(), 100).result, ScopeAcquisition::RunStart::Started);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.acq->running(), 20 * kTickMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.link.pub->linkState().CommIdleFlag.load(), 3 * kTickMs);
        QObject::disconnect(rig.acq.get(), &ScopeAcquisition::runPhaseStarted, rig.acq.get(), nullptr);
        QVERIFY(rig.run(TChSet::defaults(), 100));
        // Samples come only from answers: the link was free for the run's requests.
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= 3, 20 * kTickMs);
        rig.acq->btnStopClick();
    }

    void stopDuringInitialiseHaltsTheTick() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        rig.sim().setStations({});  // initialise can never finish
        QCOMPARE(rig.acq->btnRunClick(TChSet::defaults(), 100).result, ScopeAcquisition::RunStart::Started);
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim().framesIgnored() >= 2, 10 * kTickMs);
        rig.acq->btnStopClick();
        QVERIFY(!rig.acq->tickActive());
        QVERIFY(!rig.acq->running());
    }

    void hideHaltsAConnectInProgress() {
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.sim().setStations({});
        QVERIFY(rig.acq->FormActivate().ok());
        rig.acq->btnConnClick();
        QVERIFY(rig.acq->tickActive());
        rig.acq->FormHide();
        QVERIFY(!rig.acq->tickActive());
        QCOMPARE(rig.acq->phase(), ScopeAcquisition::PhaseIdle);
    }

    void lostPortStopsTheRunAndKeepsItsSamples() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        QVERIFY(rig.run(TChSet::defaults(), 100));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= 3, 10 * kTickMs);
        QSignalSpy failed(rig.acq.get(), &ScopeAcquisition::runFailed);
        QSignalSpy stopped(rig.acq.get(), &ScopeAcquisition::runStopped);
        emit rig.link.pub->link().portLost(
            QStringLiteral("/dev/ttyUSB0: No such device"));  // as an unplugged adapter
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10 * kTickMs);
        QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("No such device")));
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!rig.acq->running());
        QVERIFY(!rig.acq->store().channelsEmpty());
        QVERIFY(encodeDat(rig.acq->store().recording()).bytes.size() > kDatHeaderBytes);
    }

    // A lost port ends the connect in every phase (the drive at the port may be another when it
    // comes back): linkLost says so, a run is refused until a new connect, and Connect starts one.
    void lostPortForgetsTheConnect_data() {
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("during a run") << true;
        QTest::newRow("connected, no run") << false;
    }
    void lostPortForgetsTheConnect() {
        QFETCH(bool, duringRun);
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        if (duringRun) QVERIFY(rig.run(TChSet::defaults(), 100));
        QSignalSpy lost(rig.acq.get(), &ScopeAcquisition::linkLost);
        emit rig.link.pub->link().portLost(QStringLiteral("/dev/ttyUSB0: No such device"));
        QCOMPARE(lost.count(), 1);
        QVERIFY(!rig.acq->running());
        QVERIFY(!rig.acq->connectedOnce());
        QCOMPARE(rig.acq->runRefusal(TChSet::defaults(), 100).result,
                 ScopeAcquisition::RunStart::NotConnected);
        QCOMPARE(rig.acq->btnConnClick(), ScopeAcquisition::ConnectStart::Started);
    }

    // The last run is unsaved from its first sample until it is saved, dropped or replaced.
    void runUnsavedUntilSavedOrDropped() {
        ScopeRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connect());
        QVERIFY(!rig.acq->runUnsaved());
        for (bool save : {true, false}) {
            QVERIFY(rig.run(TChSet::defaults(), 100));
            QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() > 0, 10 * kTickMs);
            QVERIFY(rig.acq->runUnsaved());
            rig.acq->btnStopClick();
            QVERIFY(rig.acq->runUnsaved());
            if (save)
                rig.acq->markRunSaved();
            else
                rig.acq->dropRun();
            QVERIFY(!rig.acq->runUnsaved());
            QCOMPARE(rig.acq->store().statusCount() > 0, save);
        }
    }

    void interruptedRunCanBeRecovered_data() {
        QTest::addColumn<int>("interval");
        QTest::newRow("100 ms") << 100;
        QTest::newRow("10 ms") << 10;
    }
    void interruptedRunCanBeRecovered() {
        QFETCH(int, interval);
        ScopeRig rig;
        QVERIFY(rig.start());
        rig.link.g->StSwPr.ENBAUDRATE = BDRT_115200;  // the line that allows 10 ms
        rig.link.g->StSwPr.ENSTOPBITS = 0;
        QVERIFY(rig.connect());
        QVERIFY(rig.run(TChSet::defaults(), UWORD(interval)));
        const QString dir = rig.dir.filePath(QStringLiteral("dat/temp"));
        // While the run goes on, the files on disk are at most a second behind.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(ScopeRecorder::fileName(dir, 9)).size() >= 10, 40 * kTickMs);
        QVERIFY(ScopeRecorder::interruptedRunPresent(dir));
        QString error;
        const auto rec = ScopeRecorder::recover(dir, &error);
        QVERIFY2(rec, qPrintable(error));
        QVERIFY(rec->status.size() >= 5);
        QCOMPARE(rec->interval, UWORD(interval));
        for (int k = 0; k < kScopeChannels; ++k) QVERIFY(rec->ch[size_t(k)].size() + 1 >= rec->status.size());
        rig.acq->btnStopClick();
        QVERIFY(!ScopeRecorder::interruptedRunPresent(dir));
        // After Stop the recording is whole: the .dat of the store equals the one of the files.
        const auto files = ScopeRecorder::recover(dir, &error);
        QVERIFY(files);
        QCOMPARE(encodeDat(*files).bytes, encodeDat(rig.acq->store().recording()).bytes);
    }

    // The disk holds the recording up (slow, or hung): the link thread only hands the words on, so
    // the run goes on sampling while nothing reaches the files, and once the disk lets go the files
    // hold every sample of the run.
    void slowDiskDelaysNoSample() {
        ScopeRig rig;
        QVERIFY(rig.start());
        auto gate = std::make_shared<DiskGate>();
        rig.acq->setRecordDrainHook(DiskGate::hook(gate));
        QVERIFY(rig.connect());
        QVERIFY(rig.run(TChSet::defaults(), 100));
        QTRY_VERIFY_WITH_TIMEOUT(gate->holding(), 10 * kTickMs);
        const int atHold = rig.acq->store().statusCount();
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= atHold + 10, 40 * kTickMs);
        const QString dir = rig.dir.filePath(QStringLiteral("dat/temp"));
        QCOMPARE(QFileInfo(ScopeRecorder::fileName(dir, kRecordFiles)).size(), 0);
        QVERIFY(gate->holding());
        gate->open();
        const FileResult closed = rig.acq->btnStopClick();
        QVERIFY2(closed, qPrintable(closed.message));
        QString error;
        const auto files = ScopeRecorder::recover(dir, &error);
        QVERIFY2(files, qPrintable(error));
        QCOMPARE(encodeDat(*files).bytes, encodeDat(rig.acq->store().recording()).bytes);
    }

    // A full disk ends the recording, not the run: it is reported as soon as a write fails, the run
    // goes on sampling into memory, and Stop returns the failure with the file and the reason.
    void fullDiskIsReportedAndTheRunGoesOn() {
        ScopeRig rig;
        QVERIFY(rig.start());
        const QString dir = rig.dir.filePath(QStringLiteral("vol"));
        FullVolume volume(dir);
        if (!volume.mounted()) QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume.why()));
        rig.replace(dir);
        QVERIFY(rig.connect());
        QSignalSpy recordingFailed(rig.acq.get(), &ScopeAcquisition::recordingFailed);
        QSignalSpy runFailed(rig.acq.get(), &ScopeAcquisition::runFailed);
        QSignalSpy started(rig.acq.get(), &ScopeAcquisition::runPhaseStarted);
        QCOMPARE(rig.acq->btnRunClick(TChSet::defaults(), 100).result, ScopeAcquisition::RunStart::Started);
        // Full from here on: the files exist, still empty, and RunInfo.ini is written (no event has
        // been handled yet, so initialise has not begun).
        QVERIFY(volume.fill());
        QVERIFY(started.wait(kRunStartWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(recordingFailed.count(), 1, 40 * kTickMs);
        const QString why = recordingFailed.at(0).at(0).toString();
        QVERIFY2(why.contains(QStringLiteral("No space left on device")) &&
                     why.contains(ScopeRecorder::fileName(dir, 1)),
                 qPrintable(why));
        QVERIFY(rig.acq->running());
        const int atFailure = rig.acq->store().statusCount();
        QTRY_VERIFY_WITH_TIMEOUT(rig.acq->store().statusCount() >= atFailure + 3, 20 * kTickMs);
        const FileResult closed = rig.acq->btnStopClick();
        QCOMPARE(closed.message, why);
        QCOMPARE(recordingFailed.count(), 1);
        QCOMPARE(runFailed.count(), 0);
        QVERIFY(!rig.acq->store().channelsEmpty());
    }
};

QTEST_MAIN(TstScopeAcquisition)
#include "tst_scope_acquisition.moc"
