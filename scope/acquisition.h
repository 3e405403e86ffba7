#pragma once
// ScopeAcquisition: connect, initialise and run of the Scope over the shared link, station 1.
//
// Phases (ScopeShdNu): 1 connect and 2 initialise are paced by the schedule tick tmScopeShd (100 ms,
// ScopeTiming) on the controlling (UI) thread: each tick sends the current step as a paced step of the
// link (LinkSession::sendStep), and where the link makes steps wait for answers, never a second one
// before the last step's result is in; 3 run is paced by a PacedWorker at absolute deadlines on
// the monotonic clock (link/pacedworker.h), whose thread sends the poll requests itself. Run answers are
// processed on the link thread (ScopeRunRsp): a stalled UI thread delays no sample. Each sample goes to
// store() and is handed to the recorder, whose own thread writes the recording files (the link thread
// never waits for the disk); sampleAdded() then tells the window (queued to its thread). A recording
// that fails (a full disk) is reported (recordingFailed(), and the result of Stop), and the run goes on.
//
// Threads: every public function on the thread that created the object (the UI thread, or the CLI's
// main thread, which must run an event loop). Signals are delivered on that thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/globals.h"
#include "link/linkchannel.h"
#include "link/pacedworker.h"
#include "link/registers.h"
#include "scope/recorder.h"
#include "scope/samplestore.h"
#include "scope/scopepace.h"
#include "scope/scopetiming.h"

class TfmPublic;

// Status-bar texts of the port state.
inline const QString kPortOpenedText = QStringLiteral("Com Port Oppened.");
inline const QString kPortOpenErrorText = QStringLiteral("Com Port Open Error!");
inline QString portStatusText(const PortError &e) {
    return e.ok() ? kPortOpenedText : kPortOpenErrorText;
}

class ScopeAcquisition : public QObject {
    Q_OBJECT
  public:
    // ScopeShdNu
    enum Phase : UWORD { PhaseIdle = 0, PhaseConnect = 1, PhaseInitialise = 2, PhaseRun = 3 };
    enum class ConnectStart { Started, Resumed, PortError };
    // UnsavedRun: the recording folder holds a run that was never saved (ScopeRecorder::unsavedSamples).
    enum class RunStart {
        Started,
        AlreadyRunning,
        NotConnected,
        IndexTooHigh,
        IntervalTooFast,
        FilesFailed,
        UnsavedRun
    };
    struct RunOutcome {
        RunStart result = RunStart::Started;
        QString message;  // for the refusals: what to tell the user
    };
    using Clock = PacedWorker::Clock;
    // Worker thread: tick n, its due time and when its request was handed to the link (or skipped).
    using TimingHook = std::function<void(qint64 n, Clock::time_point due, Clock::time_point at, bool sent)>;

    // `timing`: the schedule tick and the connect limit (connectTimedOut).
    ScopeAcquisition(Globals &g, TfmPublic &pub, QString recordDir = ScopeRecorder::defaultDir(),
                     ScopeTiming timing = {}, QObject *parent = nullptr);
    ~ScopeAcquisition() override;

    // FormActivate: opens the shared port; on success the Scope activates its session on the link
    // (LinkChannel::activate). Not while a run is active (FormHide stops it). Returns the port's
    // error, empty on success (portStatusText() for the status bar).
    PortError FormActivate();
    // FormHide: Stop if a run is active, halt a connect in progress, close the port, forget the connect.
    // Returns what btnStopClick() returned, or ok when no run was active.
    FileResult FormHide();
    // btnConnClick: opens the port and activates the session as FormActivate does, then connects.
    // Resumed: a connect has completed since the window was shown; no request is sent.
    // PortError: the port cannot be opened (portError() says why); nothing is sent.
    // Started: connected(), connectRefused(), connectFailed() or, after the connect limit,
    // connectTimedOut() follows. The samples of the last run stay in store() until the next Run.
    ConnectStart btnConnClick();
    // Why the last FormActivate() or btnConnClick() could not open the port; empty when it opened.
    const PortError &portError() const { return portError_; }
    // The port and its line settings, as the user set them: "/dev/ttyUSB0 at 9600 baud, 8N2"; a
    // network link by its address ("tcp://192.168.1.20:502").
    QString portDescription() const;
    // The character frame of the port settings.
    LineFrame lineFrame() const;
    // The pace of the link for the interval rule (scopepace.h): on a serial line its settings, the
    // drive's answer time as the link measured it (at Connect, and during a run) and the USB
    // adapter's latency timer; on a network the measured round trip.
    LinkPace linkPace() const;
    // Intervals of kScopeIntervals the link allows, and the text shown beside the list.
    bool intervalAllowed(UWORD intervalMs) const;
    // In the language of `texts` (English when null).
    QString fastestIntervalText(const LangTables *texts = nullptr) const;
    // How to lower the USB adapter's latency timer where it holds answers back, else empty.
    QString adapterLatencyAdvice(const LangTables *texts = nullptr) const;
    // The language of the refusals and failure texts (English until set); the caller keeps them alive.
    void setTexts(const LangTables *texts) { texts_ = texts; }
    // btnRunClick with the channel set read from the grid and the interval (one of kScopeIntervals).
    // Refused when a channel names a variable above UwChnsNumMax, the interval is faster than the
    // link allows (intervalRefusal, scopepace.h), the recording files cannot be created or they hold
    // a run that was never saved; the acquisition then stays connected.
    RunOutcome btnRunClick(const TChSet &cs, UWORD intervalMs);
    // Why btnRunClick(cs, intervalMs) would be refused before it touches the recording files, or
    // Started; nothing is changed.
    RunOutcome runRefusal(const TChSet &cs, UWORD intervalMs) const;
    // btnStopClick: returns at once, also at "10s"; during initialise it also halts the schedule tick.
    // Waits for the recording files to be written out and closed (at most ScopeRecorder::kCloseWait)
    // and returns the result: ok, or the first failure of the run's recording, naming the file and the
    // reason. Ok when no run was active.
    FileResult btnStopClick();

    // Gain of channel k (0..127) applied to the samples from now on; any thread.
    void setGain(int k, int gain);

    SampleStore &store() { return store_; }
    const SampleStore &store() const { return store_; }
    // The samples of the last run are held only in store() (and the recording folder, which the next
    // run empties): from its first sample until markRunSaved(), dropRun() or the next run.
    bool runUnsaved() const;
    // Save wrote every sample of store().
    void markRunSaved() { runSaved_ = true; }
    // Forgets the last run: store() is emptied (the recording files stay until the next run).
    void dropRun();

    const ScopeTiming &timing() const { return timing_; }
    // The schedule tick runs: a connect or an initialise is in progress.
    bool tickActive() const { return tmScopeShd.isActive(); }
    Phase phase() const { return Phase(ScopeShdNu.load()); }
    bool running() const { return ScopeRunFlag.load(); }
    bool connectedOnce() const { return UwConnTmCt != 0; }
    UWORD connectStep() const { return ScopeConnSp; }
    UWORD initStep() const { return ScopeIniSp; }
    UWORD highestVariable() const { return UwChnsNumMax; }
    UWORD mapHead() const { return AddrMapHd.load(); }
    UWORD driveType() const { return DrvType; }
    UWORD intervalMs() const { return UwItvSet; }
    TChSet channelSet() const { return RecChSet; }
    // CSTSTR1[0 … UwChnsNumMax]: the items of the variable pick list after a connect.
    QStringList variableList() const;
    // Answers that were not RX_CHK_PASS (their sample repeats the last values), and ticks that found
    // the link still busy (recorded as a repeat, so that sample n stays at n × interval).
    quint64 failedSamples() const { return FailedCt.load(); }
    quint64 skippedSamples() const { return SkippedCt.load(); }

    // Highest monitor-variable index of the drive: 56, or 63 for the newer builds of some families.
    static UWORD VerCtrl(UWORD DrvType, UWORD VerBuild1, UWORD VerBuild2);
    // Why a drive's map cannot be used (group count outside 14..21, map group's last index below 9),
    // or an empty text.
    static QString mapRefusal(UWORD DrGpsNum, UWORD lastIndex);

    // Set before a run; called on the worker thread. For the timing bench.
    void setTimingHook(TimingHook hook) { timingHook_ = std::move(hook); }
    // Set before a run; called on the recorder's writer thread before each write. For tests that hold
    // the disk.
    void setRecordDrainHook(std::function<void()> hook) { recorder_.setDrainHook(std::move(hook)); }

  signals:
    void connected();                         // connect completed: load TChSet::defaults() and variableList()
    void connectRefused(const QString &why);  // the drive's map is not usable; the connect has stopped
    // No complete connect within the connect limit: the connect has stopped; `why` names the port.
    void connectTimedOut(const QString &why);
    // The port was lost or closed during the connect: the connect has stopped; `why` names the port.
    void connectFailed(const QString &why);
    void runPhaseStarted();              // lamps on; samples follow
    void sampleAdded();                  // one or more samples were added to store()
    void runStopped();                   // after Stop (the run's samples stay in store())
    void runFailed(const QString &why);  // the run was stopped: port lost
    // The port was lost (`why` names it), in any phase: after runFailed() or connectFailed() when a
    // run or a connect was stopped by it. connectedOnce() is false from then on.
    void linkLost(const QString &why);
    // The recording files cannot be written (`why` names the file and the reason): the run goes on and
    // its samples stay in store(). At most once per run, while it runs; Stop returns it too.
    void recordingFailed(const QString &why);

  private:
    void ScopeShd();
    void ScopeConn();
    void ScopeIni();
    void ScopeResponse(SLONG RX_CHK_RS, const LinkAnswer &answer);  // link thread
    void ScopeConnRsp(SLONG RX_CHK_RS, const LinkAnswer &answer);
    void ScopeIniRsp(SLONG RX_CHK_RS);
    void ScopeRunRsp(SLONG RX_CHK_RS, const LinkAnswer &answer);  // link thread
    void startRunPhase();
    // A new session on the shared link, for station 1, ScopeResponse called on the link thread.
    void activate();
    // Worker thread. `first`: the claim on the link taken for this tick by the controlling thread,
    // else empty.
    void WorkTick(qint64 n, Clock::time_point due, LinkClaim first);
    // Connect and initialise steps (LinkSession::sendStep), each only while no step sent before it
    // is open.
    void sendRead(UWORD address, UWORD count);
    void sendWrite(UWORD address, UWORD value);
    void sendStep(const TAByte &frame);
    // A step whose sending waited for an idle link (LinkSession::stepsAwaitAnswers) is out and its
    // result has not reached this thread yet.
    bool stepOpen() const;
    // The step's result (or its time-out) has reached this thread.
    void stepEnded() { stepDeadline_.reset(); }
    void processSample();  // under sampleMutex_
    FileResult stopRun();  // the recording's close result
    void failRun(const QString &why);
    // The port is gone (`why` says so): stops a run or a connect and says so.
    void portGone(const QString &why);
    void stopConnect();
    void connectLimitReached();

    Globals &g_;
    TfmPublic &pub_;
    // From the last activation; the worker sends through it during a run.
    LinkSession session_;
    SampleStore store_;
    ScopeRecorder recorder_;
    const LangTables *texts_ = nullptr;
    PacedWorker worker_;
    TimingHook timingHook_;
    const ScopeTiming timing_;
    QTimer tmScopeShd;     // controlling thread
    QTimer connectLimit_;  // controlling thread
    // Until when the connect or initialise step sent last may still be answered
    // (its answer time-out and a tick of grace); empty when no step is open. Controlling thread. An
    // exchange that the link abandoned ends no wait for longer than this.
    std::optional<Clock::time_point> stepDeadline_;
    PortError portError_;  // controlling thread
    bool runSaved_ = true;  // controlling thread

    // Controlling thread unless atomic.
    std::atomic<UWORD> ScopeShdNu{PhaseIdle};
    UWORD ScopeConnSp = 0;
    UWORD ScopeIniSp = 0;
    UWORD UwChnMapIdx = 0;
    std::atomic<bool> ScopeRunFlag{false};
    UWORD UwConnTmCt = 0;
    UWORD DrvType = 0, VerPub = 0, VerBuild1 = 0, VerBuild2 = 0, DrGpsNum = 0;
    std::atomic<UWORD> AddrMapHd{0};
    UWORD UwChnsNumMax = 56;
    std::array<UWORD, reg::MAP_COUNT> ChnMapCommAddr{};
    UWORD UwItvSet = 100;
    TChSet RecChSet;
    std::array<std::atomic<int>, kScopeChannels> gains_{};

    // Sample processing (link thread, and Stop on the controlling thread).
    std::mutex sampleMutex_;
    std::array<UWORD, reg::MAP_COUNT> RxDat{};  // guarded by sampleMutex_
    std::atomic<int> pendingRepeats_{0};        // busy ticks not yet recorded
    // The claim on the link for tick 0, sent by the worker: written by the controlling thread while
    // the worker is stopped, taken by the worker while it runs.
    LinkClaim firstClaim_;
    std::atomic<int> outstanding_{0};  // run requests sent and not yet processed
    // The answer time-out of the run polls; set before the worker starts.
    std::chrono::milliseconds runTimeout_{100};
    std::atomic<quint64> FailedCt{0};
    std::atomic<quint64> SkippedCt{0};
};
