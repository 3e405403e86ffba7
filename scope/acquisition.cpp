#include "scope/acquisition.h"

#include <QMetaObject>

#include "link/driveid.h"
#include "link/modbus.h"
#include "link/portsettings.h"
#include "link/tfmpublic.h"
#include "scope/scopetexts.h"

namespace {

constexpr int kDrGpsNumMin = 14;
constexpr int kDrGpsNumMax = 21;
constexpr UBYTE kRunReadBytes = 2 * reg::MAP_COUNT;

}  // namespace

ScopeAcquisition::ScopeAcquisition(Globals &g, TfmPublic &pub, QString recordDir, ScopeTiming timing,
                                   QObject *parent)
    : QObject(parent), g_(g), pub_(pub), recorder_(std::move(recordDir)), timing_(timing) {
    for (auto &gain : gains_) gain = 1;
    tmScopeShd.setInterval(timing_.tick);
    connect(&tmScopeShd, &QTimer::timeout, this, &ScopeAcquisition::ScopeShd);
    connectLimit_.setSingleShot(true);
    connectLimit_.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait up to 5 % early
    connectLimit_.setInterval(timing_.connectLimit);
    connect(&connectLimit_, &QTimer::timeout, this, &ScopeAcquisition::connectLimitReached);
    // Writer thread (or link thread): shown only while the run it belongs to goes on; after Stop the
    // result of Stop carries it.
    recorder_.setFailureHandler([this](const QString &why) {
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                if (ScopeRunFlag.load()) emit recordingFailed(why);
            },
            Qt::QueuedConnection);
    });
    connect(&pub_.link(), &LinkChannel::portLost, this, &ScopeAcquisition::portGone);
}

ScopeAcquisition::~ScopeAcquisition() {
    stopRun();
    session_.reset();  // waits for a call in flight on the link thread
}

void ScopeAcquisition::activate() {
    session_ = pub_.link().activate(
        TASK_SCOPE, reg::STATION_SCOPE,
        [this](SLONG cls, const LinkAnswer &answer) { ScopeResponse(cls, answer); },
        LinkChannel::OwnerThread::Link);
}

PortError ScopeAcquisition::FormActivate() {
    portError_ = pub_.OpenComPort();
    if (portError_.ok()) activate();
    return portError_;
}

FileResult ScopeAcquisition::FormHide() {
    const FileResult recording = ScopeRunFlag.load() ? btnStopClick() : FileResult{};
    // A connect still in progress must not go on talking in the background.
    stopConnect();
    ScopeShdNu = PhaseIdle;
    pub_.CloseComPort();
    UwConnTmCt = 0;
    return recording;
}

ScopeAcquisition::ConnectStart ScopeAcquisition::btnConnClick() {
    // The last run stays in the store, so that it can still be saved after a file was viewed.
    if (UwConnTmCt != 0) return ConnectStart::Resumed;
    portError_ = pub_.OpenComPort();
    if (!portError_.ok()) return ConnectStart::PortError;
    activate();
    ScopeShdNu = PhaseConnect;
    ScopeConnSp = 1;
    stepEnded();
    tmScopeShd.start();
    connectLimit_.start();
    return ConnectStart::Started;
}

QString ScopeAcquisition::portDescription() const {
    const TStSwPr &s = g_.StSwPr;
    if (!transportOf(s).fields.lineSettings) return describeLink(s);
    const QSerialPort::Parity parity = parityOf(s.ENPARITY);
    const QChar p = parity == QSerialPort::OddParity    ? QLatin1Char('O')
                    : parity == QSerialPort::EvenParity ? QLatin1Char('E')
                                                        : QLatin1Char('N');
    const QString frame =
        QStringLiteral("%1%2%3").arg(int(dataBitsOf(s.ENDATABITS))).arg(p).arg(int(stopBitsOf(s.ENSTOPBITS)));
    return uiText(texts_, ScopeTx::ScopePortLine)
        .arg(s.STRCOMPORT, QString::number(baudRateOf(s.ENBAUDRATE)), frame);
}

LineFrame ScopeAcquisition::lineFrame() const {
    return lineFrameOf(g_.StSwPr);
}

LinkPace ScopeAcquisition::linkPace() const {
    const LinkChannel &link = pub_.link();
    LinkPace pace;
    pace.link = describeLink(g_.StSwPr);
    if (!transportOf(g_.StSwPr).lineSilences) {
        pace.roundTrip = link.exchangeTimes().median();
        return pace;
    }
    pace.line = lineFrame();
    pace.answerTime = link.exchangeTimes().median(characterTimeOf(*pace.line));
    if (const std::optional<UsbSerialAdapter> adapter = link.usbAdapter()) {
        pace.adapterLatency = adapter->latencyTimer;
        pace.adapterDevice = adapter->device;
        pace.adapterDriver = adapter->driver;
    }
    return pace;
}

bool ScopeAcquisition::intervalAllowed(UWORD intervalMs) const {
    return ::intervalAllowed(intervalMs, linkPace());
}

QString ScopeAcquisition::fastestIntervalText(const LangTables *texts) const {
    return ::fastestIntervalText(linkPace(), texts);
}

QString ScopeAcquisition::adapterLatencyAdvice(const LangTables *texts) const {
    return ::adapterLatencyAdvice(linkPace(), texts);
}

void ScopeAcquisition::stopConnect() {
    connectLimit_.stop();
    tmScopeShd.stop();
}

void ScopeAcquisition::connectLimitReached() {
    if (ScopeShdNu.load() != PhaseConnect) return;
    stopConnect();
    ScopeShdNu = PhaseIdle;
    ScopeConnSp = 0;
    const bool serial = transportOf(g_.StSwPr).fields.device;
    emit connectTimedOut(uiText(texts_, serial ? ScopeTx::ScopeNoAnswerDetail : ScopeTx::ScopeNoAnswerNetwork)
                             .arg(portDescription())
                             .arg(QString::number(double(timing_.connectLimit.count()) / 1000)));
}

void ScopeAcquisition::ScopeShd() {
    switch (ScopeShdNu.load()) {
        case PhaseConnect:
            ScopeConn();
            break;
        case PhaseInitialise:
            ScopeIni();
            break;
        default:
            break;
    }
}

void ScopeAcquisition::sendRead(UWORD address, UWORD count) {
    sendStep(buildRequest(reg::STATION_SCOPE, reg::FN_READ_HOLDING, address, count));
}

void ScopeAcquisition::sendWrite(UWORD address, UWORD value) {
    sendStep(buildRequest(reg::STATION_SCOPE, reg::FN_WRITE_SINGLE, address, value));
}

bool ScopeAcquisition::stepOpen() const {
    return stepDeadline_ && Clock::now() < *stepDeadline_;
}

void ScopeAcquisition::sendStep(const TAByte &frame) {
    // The step's answer may come after the link is idle again, before its result has reached this
    // thread: the same step sent again meanwhile would take that answer for the next step's.
    if (stepOpen()) return;
    const SendError sent = session_.sendStep(frame);
    // Busy: an exchange of the link is still open; the next tick tries again.
    if (sent == SendError::None && session_.stepsAwaitAnswers())
        stepDeadline_ = Clock::now() + pub_.link().answerTimeout() +
                        timing_.tick;
    // The port closed under the connect or initialise (its loss is reported by portLost as well;
    // whichever comes first ends the phase, the other finds nothing to stop).
    if (sent == SendError::NotOpen)
        portGone(uiText(texts_, ScopeTx::ScopePortNotOpen).arg(pub_.link().describe()));
}

void ScopeAcquisition::portGone(const QString &why) {
    // A port that comes back may lead to another drive: it is identified afresh before a run.
    UwConnTmCt = 0;
    if (ScopeRunFlag.load()) {
        failRun(uiText(texts_, ScopeTx::ScopeRunStoppedBecause).arg(why));
    } else if (ScopeShdNu.load() == PhaseConnect) {
        stopConnect();
        ScopeShdNu = PhaseIdle;
        ScopeConnSp = 0;
        emit connectFailed(uiText(texts_, ScopeTx::ScopeConnectStoppedBecause).arg(why));
    }
    emit linkLost(why);
}

void ScopeAcquisition::ScopeConn() {
    switch (ScopeConnSp) {
        case 1:
            sendRead(reg::DRIVE_TYPE, 1);
            break;
        case 2:
            sendRead(reg::VERSION_WORD, 1);
            break;
        case 3:
            sendRead(reg::BUILD_WORD1, 2);
            break;
        case 4:
            sendRead(reg::GROUP_COUNT, 1);
            break;
        case 5:
            sendRead(reg::groupDirectory(DrGpsNum, reg::MAP_GROUP), 1);
            break;
        default:
            break;
    }
}

void ScopeAcquisition::ScopeResponse(SLONG RX_CHK_RS, const LinkAnswer &answer) {
    switch (ScopeShdNu.load()) {
        case PhaseConnect:
            QMetaObject::invokeMethod(
                this,
                [this, RX_CHK_RS, answer] {
                    stepEnded();
                    ScopeConnRsp(RX_CHK_RS, answer);
                },
                Qt::QueuedConnection);
            break;
        case PhaseInitialise:
            QMetaObject::invokeMethod(
                this,
                [this, RX_CHK_RS] {
                    stepEnded();
                    ScopeIniRsp(RX_CHK_RS);
                },
                Qt::QueuedConnection);
            break;
        case PhaseRun:
            ScopeRunRsp(RX_CHK_RS, answer);
            break;
        default:
            break;
    }
}

UWORD ScopeAcquisition::VerCtrl(UWORD type, UWORD build1, UWORD build2) {
    const int hi = driveid::driveTypeOf(type).type, top = hi >> 4;
    if (hi == 1 || hi == 2 || top == 3) {
        const quint32 b = driveid::buildNumberOf(build1, build2);
        return b > 0x11061500u ? 63 : 56;
    }
    return 56;
}

QString ScopeAcquisition::mapRefusal(UWORD groups, UWORD lastIndex) {
    if (groups < kDrGpsNumMin || groups > kDrGpsNumMax)
        return QStringLiteral(
                   "The drive reports %1 parameter groups; the scope needs 14 to 21 to find its monitor "
                   "map. Connect stopped.")
            .arg(groups);
    if (lastIndex < reg::MAP_COUNT)
        return QStringLiteral(
                   "The drive's monitor map group ends at parameter %1; the scope needs at least "
                   "parameter 9, or the map would overwrite the map switch. Connect stopped.")
            .arg(lastIndex);
    return {};
}

void ScopeAcquisition::ScopeConnRsp(SLONG RX_CHK_RS, const LinkAnswer &a) {
    if (RX_CHK_RS != RX_CHK_PASS || ScopeShdNu.load() != PhaseConnect) return;
    const int words = ScopeConnSp == 3 ? 2 : 1;
    if (!a.holdsRead(words)) return;
    switch (ScopeConnSp) {
        case 1:
            DrvType = a.word(0);
            break;
        case 2:
            VerPub = a.word(0);
            break;
        case 3:
            VerBuild1 = a.word(0);
            VerBuild2 = a.word(1);
            break;
        case 4:
            DrGpsNum = a.word(0);
            break;
        case 5: {
            const UWORD last = a.word(0);
            const QString refusal = mapRefusal(DrGpsNum, last);
            if (!refusal.isEmpty()) {
                stopConnect();
                ScopeShdNu = PhaseIdle;
                ScopeConnSp = 0;
                emit connectRefused(refusal);
                return;
            }
            AddrMapHd = UWORD(last + reg::MAP_SWITCH - (reg::MAP_COUNT - 1));
            break;
        }
        default:
            return;
    }
    ++ScopeConnSp;
    if (ScopeConnSp <= 5) return;
    stopConnect();
    UwChnsNumMax = VerCtrl(DrvType, VerBuild1, VerBuild2);
    UwConnTmCt = 1;
    RecChSet = TChSet::defaults();
    emit connected();
}

QStringList ScopeAcquisition::variableList() const {
    QStringList items;
    for (int i = 0; i <= UwChnsNumMax && i < int(CSTSTR1.size()); ++i) items << CSTSTR1[size_t(i)];
    return items;
}

void ScopeAcquisition::setGain(int k, int gain) {
    if (k >= 0 && k < kScopeChannels) gains_[size_t(k)] = std::clamp(gain, 0, kGainMax);
}

bool ScopeAcquisition::runUnsaved() const {
    return !runSaved_ && store_.statusCount() > 0;
}

void ScopeAcquisition::dropRun() {
    store_.reset(SampleStore::Mode::Live, TChSet{}, kDefaultIntervalMs);
    runSaved_ = true;
}

ScopeAcquisition::RunOutcome ScopeAcquisition::runRefusal(const TChSet &cs, UWORD intervalMs) const {
    if (ScopeRunFlag.load()) return {RunStart::AlreadyRunning, {}};
    if (UwConnTmCt == 0) return {RunStart::NotConnected, uiText(texts_, ScopeTx::ScopeConnectFirst)};
    for (int k = 0; k < kScopeChannels; ++k) {
        // Every map register is written, so a disabled channel's variable must exist too.
        if (cs.UBSTAIDXARY[size_t(k)] > UwChnsNumMax)
            return {RunStart::IndexTooHigh, uiText(texts_, ScopeTx::ScopeIndexTooHigh)
                                                .arg(k + 1)
                                                .arg(cs.UBSTAIDXARY[size_t(k)])
                                                .arg(UwChnsNumMax)};
    }
    if (const QString why = intervalRefusal(intervalMs, linkPace(), texts_); !why.isEmpty())
        return {RunStart::IntervalTooFast, why};
    return {};
}

ScopeAcquisition::RunOutcome ScopeAcquisition::btnRunClick(const TChSet &cs, UWORD intervalMs) {
    if (RunOutcome refused = runRefusal(cs, intervalMs); refused.result != RunStart::Started) return refused;
    QString error;
    if (const ScopeRecorder::StartOutcome files = recorder_.start(cs, intervalMs, &error, texts_); !files)
        return {files.result == ScopeRecorder::StartOutcome::UnsavedRun ? RunStart::UnsavedRun
                                                                        : RunStart::FilesFailed,
                error};

    RecChSet = cs;
    for (int k = 0; k < kScopeChannels; ++k)
        ChnMapCommAddr[size_t(k)] = UWORD(reg::MONITOR_BASE + cs.UBSTAIDXARY[size_t(k)]);
    ChnMapCommAddr[kScopeChannels] = reg::RUN_STATUS;
    UwItvSet = intervalMs == 0 ? kDefaultIntervalMs : intervalMs;
    {
        std::lock_guard lock(sampleMutex_);
        RxDat.fill(0);  // a failed first answer must not repeat the previous run's values
    }
    pendingRepeats_ = 0;
    outstanding_ = 0;
    FailedCt = 0;
    SkippedCt = 0;
    store_.reset(SampleStore::Mode::Live, cs, UwItvSet);
    runSaved_ = false;

    ScopeRunFlag = true;
    ScopeIniSp = 1;
    ScopeShdNu = PhaseInitialise;
    stepEnded();
    tmScopeShd.start();
    return {};
}

void ScopeAcquisition::ScopeIni() {
    switch (ScopeIniSp) {
        case 1:
            sendWrite(reg::MAP_SWITCH, 1);
            break;
        case 2:
            sendWrite(UWORD(AddrMapHd.load() + UwChnMapIdx), ChnMapCommAddr[UwChnMapIdx % reg::MAP_COUNT]);
            break;
        case 3:
            sendWrite(reg::MAP_SWITCH, 0);
            break;
        case 4:
            startRunPhase();
            break;
        default:
            break;
    }
}

void ScopeAcquisition::ScopeIniRsp(SLONG RX_CHK_RS) {
    if (RX_CHK_RS != RX_CHK_PASS || !ScopeRunFlag.load() || ScopeShdNu.load() != PhaseInitialise) return;
    switch (ScopeIniSp) {
        case 1:
            UwChnMapIdx = 0;
            ScopeIniSp = 2;
            break;
        case 2:
            if (UwChnMapIdx >= reg::MAP_COUNT - 1)
                ScopeIniSp = 3;
            else
                ++UwChnMapIdx;
            break;
        case 3:
            ScopeIniSp = 4;
            break;
        default:
            break;
    }
}

void ScopeAcquisition::startRunPhase() {
    // The first run request needs an idle link; until then this step waits for the next tick instead
    // of leaving the run without samples. The claim is handed to the worker, which sends tick 0 at
    // once: every run request leaves from the paced thread, none from this (possibly busy) one.
    LinkClaim claim = session_.tryClaim();
    if (!claim) return;
    tmScopeShd.stop();
    ScopeShdNu = PhaseRun;
    const Clock::time_point origin = Clock::now();
    // Tick n falls due at origin + n x interval, computed afresh each time: no drift over hours.
    const std::chrono::milliseconds period(UwItvSet);
    runTimeout_ = answerTimeoutFor(UwItvSet);
    firstClaim_ = std::move(claim);
    worker_.start(
        origin,
        [this, origin, period,
         n = qint64(0)](Clock::time_point due) mutable -> std::optional<Clock::time_point> {
            WorkTick(n, due, n == 0 ? std::move(firstClaim_) : LinkClaim());
            ++n;
            return origin + n * period;
        },
        spinAheadFor(UwItvSet));
    emit runPhaseStarted();
}

void ScopeAcquisition::WorkTick(qint64 n, Clock::time_point due, LinkClaim first) {
    if (!ScopeRunFlag.load()) return;  // `first`, unsent, gives the link back
    const TAByte frame =
        buildRequest(reg::STATION_SCOPE, reg::FN_READ_HOLDING, AddrMapHd.load(), reg::MAP_COUNT);
    ++outstanding_;  // before the send: its answer may be processed before the send returns
    // A tick that finds the line not yet silent after the last exchange is skipped like one that
    // finds the link busy: sent anyway, it would wait for the silence and be late.
    LinkClaim claim = first ? std::move(first) : session_.lineSilent() ? session_.tryClaim() : LinkClaim();
    // A busy or not yet silent link, or a port gone in between (the claim is then given back).
    const bool sent = claim.send(frame, runTimeout_) == SendError::None;
    if (!sent) {
        --outstanding_;
        // Recorded as a repeat once the exchange in flight has been processed.
        ++SkippedCt;
        ++pendingRepeats_;
    }
    if (timingHook_) timingHook_(n, due, Clock::now(), sent);
}

void ScopeAcquisition::ScopeRunRsp(SLONG RX_CHK_RS, const LinkAnswer &a) {
    if (!ScopeRunFlag.load()) return;
    {
        std::lock_guard lock(sampleMutex_);
        if (!ScopeRunFlag.load()) return;
        // An answer completed by bytes that came after its time-out is a second result for one
        // request; one sample per request keeps sample n at n x interval.
        if (outstanding_.load() <= 0) return;
        --outstanding_;
        if (RX_CHK_RS == RX_CHK_PASS && a.holdsRead(reg::MAP_COUNT) && a.RxBuf[2] == kRunReadBytes) {
            for (int k = 0; k < reg::MAP_COUNT; ++k) RxDat[size_t(k)] = a.word(k);
        } else {
            ++FailedCt;
        }
        processSample();
        for (int r = pendingRepeats_.exchange(0); r > 0; --r) processSample();
    }
    emit sampleAdded();
}

void ScopeAcquisition::processSample() {
    std::array<UBYTE, kScopeChannels> gains{};
    for (int k = 0; k < kScopeChannels; ++k) gains[size_t(k)] = UBYTE(gains_[size_t(k)].load());
    store_.append(RxDat, gains);
    // Bounded work: the words go to the writer's buffer. A failed recording drops them and has
    // been reported; the store keeps the sample.
    recorder_.append(RxDat);
}

FileResult ScopeAcquisition::stopRun() {
    const bool wasRunning = ScopeRunFlag.exchange(false);
    worker_.stop();
    // Stopped before the worker sent tick 0: the link claimed for it is free again.
    firstClaim_ = LinkClaim();
    if (ScopeShdNu.load() == PhaseInitialise) {
        // Stop before the run phase: the schedule tick would otherwise go on sending the current step.
        tmScopeShd.stop();
    }
    if (ScopeShdNu.load() != PhaseIdle) ScopeShdNu = PhaseRun;
    if (!wasRunning) return {};
    {
        std::lock_guard lock(sampleMutex_);
        for (int r = pendingRepeats_.exchange(0); r > 0; --r) processSample();
    }
    // No answer reaches the recorder any more (ScopeRunRsp sees the flag under the lock), so the
    // link thread never waits for this.
    return recorder_.close();
}

FileResult ScopeAcquisition::btnStopClick() {
    const bool wasRunning = ScopeRunFlag.load();
    const FileResult recording = stopRun();
    if (wasRunning) emit runStopped();
    return recording;
}

void ScopeAcquisition::failRun(const QString &why) {
    if (!ScopeRunFlag.load()) return;
    const FileResult recording = stopRun();
    emit runStopped();
    emit runFailed(recording ? why : why + QLatin1Char('\n') + recording.worded(texts_));
}
