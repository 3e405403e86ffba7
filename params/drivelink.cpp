#include "params/drivelink.h"

#include <cmath>

#include "link/driveid.h"
#include "link/fixedpoint.h"
#include "link/linetiming.h"
#include "link/modbus.h"
#include "link/portsettings.h"
#include "link/registers.h"
#include "params/driveident.h"
#include "params/drivetable.h"
#include "params/paramstexts.h"
#include "params/paravalue.h"

namespace {

// Time left until `due`, rounded up to QTimer's whole milliseconds so that a pause is never cut short.
std::chrono::milliseconds until(std::chrono::steady_clock::time_point due) {
    const auto left = due - std::chrono::steady_clock::now();
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
}

}  // namespace

int DriveIdentity::paraNum() const {
    int n = 0;
    for (int g = 0; g < GpsNum && g < kMaxGroups; ++g) n += FuncNum[size_t(g)] + 1;
    return n;
}

bool DriveIdentity::matches(const ParaTable &table) const {
    if (table.GpsNum != GpsNum || table.DriveType != DriveType || table.DriveModel != DriveModel)
        return false;
    for (int g = 0; g < GpsNum && g < kMaxGroups; ++g)
        if (table.FuncNum[size_t(g)] != FuncNum[size_t(g)]) return false;
    return true;
}

QString DriveIdentity::mismatch(const ParaTable &t, const QString &name, const LangTables *texts) const {
    if (t.DriveType != DriveType || t.DriveModel != DriveModel)
        return uiText(texts, ParamsTx::IdentOtherModel)
            .arg(name, driveModelText(t.DriveType, t.DriveModel))
            .arg(t.DriveType)
            .arg(t.DriveModel)
            .arg(driveModelText(DriveType, DriveModel))
            .arg(DriveType)
            .arg(DriveModel);
    if (t.GpsNum != GpsNum)
        return uiText(texts, ParamsTx::IdentOtherGroupCount).arg(name).arg(t.GpsNum).arg(GpsNum);
    for (int g = 0; g < GpsNum && g < kMaxGroups; ++g)
        if (t.FuncNum[size_t(g)] != FuncNum[size_t(g)])
            return uiText(texts, ParamsTx::IdentOtherGroupSize)
                .arg(name)
                .arg(g)
                .arg(t.FuncNum[size_t(g)] + 1)
                .arg(FuncNum[size_t(g)] + 1);
    return {};
}

DriveLink::DriveLink(DriveLinkTiming timing, QObject *parent) : QObject(parent), timing_(timing) {
    channel_ = std::make_unique<LinkChannel>(state_, timing_.answerTimeout, QStringLiteral("drive link"));
    channel_->setNetworkTimeoutSetting(&TStSwPr::SLNETPARATIMEOUT);
    txTimer_.setSingleShot(true);
    txTimer_.setTimerType(Qt::PreciseTimer);
    waitTimer_.setSingleShot(true);
    waitTimer_.setTimerType(Qt::PreciseTimer);
    waitTimer_.setInterval(timing_.answerWait);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { handleAnswer(pending_); });
    busyTimer_.setSingleShot(true);
    busyTimer_.setTimerType(Qt::PreciseTimer);
    connect(&busyTimer_, &QTimer::timeout, this, [this] {
        if (mode_ != Mode::Idle && inFlight_) resend();
    });
    connect(channel_.get(), &LinkChannel::portLost, this, [this](const QString &message) {
        if (mode_ != Mode::Idle) stop(Failure::PortLost, message);
        connected_ = false;
        emit connectionChanged(false);
    });
}

DriveLink::~DriveLink() {
    session_.reset();
    channel_.reset();
}

bool DriveLink::isOpen() const {
    return channel_->isOpen();
}

PortError DriveLink::connectDrive(const TStSwPr &settings) {
    txTimer_.stop();
    waitTimer_.stop();
    busyTimer_.stop();
    mode_ = Mode::Idle;
    connected_ = false;
    if (closeSharedPort) closeSharedPort();
    channel_->close();
    settings_ = settings;
    const PortError e = channel_->open(settings);
    if (!e.ok()) return e;
    // The routine runs on this object's thread, and the link becomes idle when it returns. So that nothing
    // the answer leads to (a retry, the next request, a window's message box) runs inside the link's call,
    // everything it starts goes out from a later event: the next request from txTimer_, a retry from a queued
    // call, the signals through deliver(). A routine called on the link thread and handing the answer on
    // would race the link's release: its event could run, and find the link still busy, before the link
    // thread had marked it idle.
    session_ = channel_->activate(
        kTask, station(), [this](SLONG cls, const LinkAnswer &a) { onAnswer(cls, a); },
        LinkChannel::OwnerThread::Home);
    // Identification always starts over from group 0.
    ident_ = DriveIdentity{};
    schedule_ = 0;
    GroupIdx = 0;
    mode_ = Mode::Identify;
    cancel_ = false;
    txTimer_.disconnect();
    connect(&txTimer_, &QTimer::timeout, this, &DriveLink::nextIdentify);
    txTimer_.start(timing_.schedule);
    return e;
}

void DriveLink::disconnectDrive() {
    txTimer_.stop();
    waitTimer_.stop();
    busyTimer_.stop();
    const Mode m = mode_;
    const QString at = where();
    mode_ = Mode::Idle;
    channel_->close();
    const bool ended = m == Mode::Read || m == Mode::Write;
    QString why;
    if (ended) {
        why = text(ParamsTx::LinkDisconnectedAt).arg(at);
        if (m == Mode::Write) why += u' ' + endWrite(inFlight_);
    }
    inFlight_ = false;
    if (connected_) {
        connected_ = false;
        emit connectionChanged(false);
    }
    if (ended) deliver([this, why, done = done_] { emit finished(Failure::PortLost, why, done); });
}

void DriveLink::deliver(std::function<void()> emitIt) {
    QMetaObject::invokeMethod(this, std::move(emitIt), Qt::QueuedConnection);
}

std::chrono::microseconds DriveLink::pause() const {
    if (!fast_) return timing_.requestDelay;
    // A network link has no line silence to keep: the gateway or device server keeps it.
    if (!channel_->transport().lineSilences) return std::chrono::microseconds(0);
    return requestPause(lineFrameOf(settings_));
}

void DriveLink::sendRead(UWORD address, UBYTE words) {
    const TAByte f = buildRequest(station(), reg::FN_READ_HOLDING, address, words);
    std::copy_n(f.begin(), 8, lastRequest_.begin());
    retries_ = 0;
    busyPause_ = std::chrono::milliseconds(0);
    resend();
}

void DriveLink::sendWrite(UWORD address, UWORD value) {
    const TAByte f = buildRequest(station(), reg::FN_WRITE_SINGLE, address, value);
    std::copy_n(f.begin(), 8, lastRequest_.begin());
    retries_ = 0;
    busyPause_ = std::chrono::milliseconds(0);
    resend();
}

void DriveLink::resend() {
    switch (session_.sendIfIdle(lastRequest_)) {
        case SendError::None:
            inFlight_ = true;
            return;
        case SendError::NotOpen:
            stop(Failure::PortLost, text(ParamsTx::LinkPortClosed));
            return;
        case SendError::Busy:
        case SendError::BadFrame:
            // Neither happens while requests go one at a time and are built here; if one did, the
            // operation ends with its reason rather than waiting for an answer that never comes.
            stop(Failure::NoAnswer, text(ParamsTx::LinkNotSent).arg(where()));
            return;
    }
}

void DriveLink::onAnswer(SLONG cls, const LinkAnswer &answer) {
    if (mode_ == Mode::Idle) return;
    if (cls == RX_CHK_NULL) {
        stop(Failure::NoAnswer, text(ParamsTx::LinkNoAnswer).arg(where()));
        return;
    }
    if (answer.exceptionCode >= 0) {
        if (askAgainWhenBusy(answer.exceptionCode)) return;
        stop(Failure::Exception,
             text(ParamsTx::LinkException).arg(where(), exceptionText(answer.exceptionCode)));
        return;
    }
    // A passing answer has the right station, function, byte count (reads) or echo (writes).
    if (cls != RX_CHK_PASS) {
        if (retries_ < kRetries && !cancel_) {
            ++retries_;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (mode_ != Mode::Idle && inFlight_) resend();  // unless stopped meanwhile
                },
                Qt::QueuedConnection);
            return;
        }
        if (cls == RX_CHK_CRC_ERR)
            stop(Failure::Corrupted, text(ParamsTx::LinkCorrupted).arg(where()));
        else if (cls == kRxChkWrongAnswer)
            stop(Failure::WrongAnswer,
                 text(ParamsTx::LinkWrongAnswer)
                     .arg(where(), wrongAnswerText(answer.fault, answer.request, answer.answer())));
        else
            stop(Failure::Incomplete, text(ParamsTx::LinkIncomplete).arg(where()));
        return;
    }
    inFlight_ = false;
    answered_ = answer.ended;
    if (mode_ == Mode::Write) {
        // The echo says the drive took the value: counted now, whatever stops the write later.
        ++done_;
        emit progress(done_, total_, writing_->ParaArray[size_t(ParaIdx)].PR_NO);
        if (mode_ != Mode::Write) return;  // a slot of progress() disconnected the drive
    }
    if (fast_ || mode_ == Mode::Identify) {
        handleAnswer(answer);
    } else {
        pending_ = answer;
        waitTimer_.start(until(answered_ + timing_.answerWait));
    }
}

bool DriveLink::askAgainWhenBusy(int code) {
    constexpr int kAcknowledge = 0x05, kBusy = 0x06;
    if ((code != kAcknowledge && code != kBusy) || cancel_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (busyPause_.count() == 0) {
        busySince_ = now;
        busyPause_ = std::max(timing_.busyFirstPause, std::chrono::milliseconds(1));
    } else {
        busyPause_ *= 2;
    }
    const std::chrono::milliseconds left = until(busySince_ + timing_.busyLimit);
    if (left.count() <= 0) return false;
    const std::chrono::milliseconds pause = std::min(busyPause_, left);
    busyTimer_.start(pause);
    channel_->countBusyRetry();
    emit busyRetry(code, int(pause.count()),
                   mode_ == Mode::Identify ? QString() : formatPrNo(GroupIdx, FuncIdx));
    return true;
}

void DriveLink::scheduleNext(std::chrono::microseconds pauseAfterHandling) {
    // Counted from the answer's arrival: the answer wait and the pause, whatever the answer's
    // handling cost in between.
    const auto wait = fast_ ? std::chrono::microseconds(0) : std::chrono::microseconds(timing_.answerWait);
    txTimer_.start(until(answered_ + wait + pauseAfterHandling));
}

void DriveLink::handleAnswer(const LinkAnswer &answer) {
    switch (mode_) {
        case Mode::Identify:
            handleIdentify(answer);
            break;
        case Mode::Read:
            handleRead(answer);
            break;
        case Mode::Write:
            if (cancel_) {
                stop(Failure::Cancelled, text(ParamsTx::LinkWriteCancelled));
                return;
            }
            if (!advanceWrite(false)) {
                mode_ = Mode::Idle;
                endWrite(false);
                deliver([this, done = done_] { emit finished(Failure::None, {}, done); });
            }
            break;
        case Mode::Idle:
            break;
    }
}

QString DriveLink::where() const {
    switch (mode_) {
        case Mode::Identify:
            return text(ParamsTx::LinkDuringIdent);
        case Mode::Read:
        case Mode::Write:
            return text(ParamsTx::LinkAtParameter).arg(formatPrNo(GroupIdx, FuncIdx));
        case Mode::Idle:
            break;
    }
    return {};
}

void DriveLink::stop(Failure failure, const QString &message) {
    txTimer_.stop();
    waitTimer_.stop();
    busyTimer_.stop();
    const Mode m = mode_;
    mode_ = Mode::Idle;
    // A request without its answer may still have been carried out; an exception answer to the
    // first try says the drive did not take it.
    const bool uncertain = inFlight_ && (failure != Failure::Exception || retries_ > 0);
    inFlight_ = false;
    if (m == Mode::Identify) {
        // A drive that cannot be identified leaves the link closed, ready for Connect.
        channel_->close();
        connected_ = false;
        emit connectionChanged(false);
        deliver([this, failure, message] { emit identifyFailed(failure, message); });
        return;
    }
    // Sentences of their own: the reason, then how far the operation got. What a failed read leaves
    // behind (the window's Drive table, the CLI's output file) is for the owner of the result to say.
    QString full = message;
    // A sentence ends with a full stop of its language.
    if (!full.isEmpty() && !full.endsWith(u'.') && !full.endsWith(u'。')) full += u'.';
    if (m == Mode::Read)
        full += u' ' + text(ParamsTx::LinkReadCount).arg(done_).arg(total_);
    else if (m == Mode::Write)
        full += u' ' + endWrite(uncertain);
    deliver([this, failure, full, done = done_] { emit finished(failure, full, done); });
}

QString DriveLink::endWrite(bool inFlightUncertain) {
    report_.written = done_;
    report_.uncertain = inFlightUncertain ? formatPrNo(GroupIdx, FuncIdx) : QString();
    report_.notSent = std::max(0, total_ - done_ - (inFlightUncertain ? 1 : 0));
    QString out = text(ParamsTx::LinkWriteCount).arg(done_).arg(total_);
    if (inFlightUncertain) out += text(ParamsTx::LinkMayBeWritten).arg(report_.uncertain);
    out += report_.notSent == 1 ? text(ParamsTx::LinkOneNotSent)
                                : text(ParamsTx::LinkNotSentCount).arg(report_.notSent);
    if (done_ > 0 || inFlightUncertain) out += u' ' + text(ParamsTx::LinkReadAgain);
    return out;
}

// ---- identification ----

void DriveLink::nextIdentify() {
    switch (schedule_) {
        case 0:
            sendRead(reg::GROUP_COUNT, 1);
            break;
        case 1:
            sendRead(reg::DRIVE_TYPE, 1);
            break;
        case 2:
            sendRead(reg::groupDirectory(ident_.GpsNum, GroupIdx), 1);
            break;
        case 3:
            sendRead(reg::BUILD_WORD1, 2);
            break;
        default:
            break;
    }
}

void DriveLink::handleIdentify(const LinkAnswer &a) {
    const UWORD reg0 = a.word(0);
    switch (schedule_) {
        case 0:
            ident_.GpsNum = driveid::groupCountByte(reg0);
            if (ident_.GpsNum > kMaxGroups) {
                stop(Failure::Limit, text(ParamsTx::LinkTooManyGroups).arg(ident_.GpsNum).arg(kMaxGroups));
                return;
            }
            schedule_ = 1;
            break;
        case 1: {
            const driveid::DriveTypeWord type = driveid::driveTypeOf(reg0);
            ident_.DriveType = type.type;
            ident_.DriveModel = type.model;
            GroupIdx = 0;
            schedule_ = ident_.GpsNum > 0 ? 2 : 3;
            break;
        }
        case 2:
            ident_.FuncNum[size_t(GroupIdx)] = driveid::groupLastIndexByte(reg0);
            if (++GroupIdx >= ident_.GpsNum) schedule_ = 3;
            break;
        case 3:
            ident_.SubVer1 = reg0;
            ident_.SubVer2 = a.word(1);
            if (ident_.paraNum() > kMaxParaRows) {
                stop(Failure::Limit,
                     text(ParamsTx::LinkTooManyParameters).arg(ident_.paraNum()).arg(kMaxParaRows));
                return;
            }
            mode_ = Mode::Idle;
            GroupIdx = 0;
            FuncIdx = 0;
            connected_ = true;
            deliver([this] {
                if (!connected_) return;  // disconnected before this event came round
                emit connectionChanged(true);
                emit identified(ident_);
            });
            return;
        default:
            return;
    }
    txTimer_.start(timing_.schedule);
}

// ---- read-all ----

bool DriveLink::readAll() {
    if (!connected_ || mode_ != Mode::Idle || !channel_->isOpen()) return false;
    mode_ = Mode::Read;
    cancel_ = false;
    GroupIdx = 0;
    FuncIdx = 0;
    done_ = 0;
    total_ = ident_.paraNum();
    reading_ = ParaTable{};
    reading_.GpsNum = ident_.GpsNum;
    reading_.FuncNum = ident_.FuncNum;
    reading_.DriveType = ident_.DriveType;
    reading_.DriveModel = ident_.DriveModel;
    reading_.ParaArray.reserve(size_t(total_));
    txTimer_.disconnect();
    connect(&txTimer_, &QTimer::timeout, this, &DriveLink::sendNextRead);
    if (total_ == 0) {
        // Nothing to read: the table is complete as it stands (reported from the event loop, like
        // every other end).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (mode_ == Mode::Read) handleRead({});
            },
            Qt::QueuedConnection);
        return true;
    }
    txTimer_.start(until(std::chrono::steady_clock::now() + pause()));  // no answer to count from yet
    return true;
}

void DriveLink::sendNextRead() {
    sendRead(reg::address(GroupIdx, FuncIdx), reg::DESCRIPTOR_WORDS);
}

void DriveLink::handleRead(const LinkAnswer &a) {
    if (done_ < total_) {
        ParaDescriptor d{a.word(reg::desc::VALUE), a.word(reg::desc::MAX), a.word(reg::desc::MIN),
                         a.word(reg::desc::ATTR), a.word(reg::desc::DEFAULT)};
        const UBYTE *bytes = a.RxBuf.data() + 3;
        reading_.ParaArray.push_back(descriptorRecord(
            GroupIdx, FuncIdx, d,
            decodeDriveText(bytes + 2 * reg::desc::DESCRIPTION, reg::desc::DESCRIPTION_BYTES),
            decodeDriveText(bytes + 2 * reg::desc::UNIT, reg::desc::UNIT_BYTES)));
        ++done_;
        emit progress(done_, total_, formatPrNo(GroupIdx, FuncIdx));
        if (++FuncIdx > ident_.FuncNum[size_t(GroupIdx)]) {
            FuncIdx = 0;
            ++GroupIdx;
        }
    }
    if (done_ < total_) {
        if (cancel_) {
            stop(Failure::Cancelled, text(ParamsTx::LinkReadCancelled));
            return;
        }
        scheduleNext(pause());
        return;
    }
    mode_ = Mode::Idle;
    for (int g = 0; g < reading_.GpsNum; ++g) reading_.groupTitles.append(groupName(g));
    reading_.computeHeaderRows();
    reading_.DrInfo =
        composeDriveInfo(reading_, ident_.DriveType, ident_.DriveModel, ident_.SubVer1, ident_.SubVer2);
    deliver([this, done = done_] {
        emit readDone(reading_);
        emit finished(Failure::None, {}, done);
    });
}

// ---- write ----

int DriveLink::writeCount(const ParaTable &table) {
    int n = 0;
    for (const ParaRecord &r : table.ParaArray)
        if (r.PR_CHK == kChecked && r.PR_ATT != kReadOnly) ++n;
    return n;
}

QString DriveLink::writeRefusal(const ParaTable &table, const QString &name) const {
    if (!connected_ || !channel_->isOpen()) return text(ParamsTx::DriveNotConnected);
    // Register addresses come from the walk over the table's group counts: a table of another
    // layout would write its values to the wrong parameters, and one of another drive its values
    // to parameters that mean something else.
    if (const QString m = ident_.mismatch(table, name, texts_); !m.isEmpty())
        return m + u' ' + text(ParamsTx::LinkNothingWritten);
    if (const std::vector<WriteProblem> p = writeProblems(table); !p.empty())
        return ::writeRefusal(p).worded(texts_);
    return {};
}

bool DriveLink::writeTable(const ParaTable &table) {
    if (mode_ != Mode::Idle || !writeRefusal(table, {}).isEmpty()) return false;
    writing_ = &table;
    mode_ = Mode::Write;
    cancel_ = false;
    done_ = 0;
    total_ = writeCount(table);
    report_ = WriteReport{0, {}, total_};
    GroupIdx = 0;
    FuncIdx = 0;
    ParaIdx = 0;
    txTimer_.disconnect();
    connect(&txTimer_, &QTimer::timeout, this, &DriveLink::sendNextWrite);
    if (!advanceWrite(true)) {
        mode_ = Mode::Idle;
        QMetaObject::invokeMethod(
            this, [this] { emit finished(Failure::None, {}, 0); }, Qt::QueuedConnection);
    }
    return true;
}

// Walks to the next ticked writable row (the current one too when `first`), keeping GroupIdx and
// FuncIdx on the register of row ParaIdx; never looks past the last row or the last group.
// Schedules its write and returns true, or returns false at the end of the table.
bool DriveLink::advanceWrite(bool first) {
    const ParaTable &t = *writing_;
    const int groups = std::min<int>(t.GpsNum, kMaxGroups);
    bool step = !first;
    while (ParaIdx < t.rowCount() && GroupIdx < groups) {
        if (step) {
            if (++FuncIdx > t.FuncNum[size_t(GroupIdx)]) {
                FuncIdx = 0;
                if (++GroupIdx >= groups) return false;
            }
            if (++ParaIdx >= t.rowCount()) return false;
        }
        step = true;
        const ParaRecord &r = t.ParaArray[size_t(ParaIdx)];
        if (r.PR_CHK == kChecked && r.PR_ATT != kReadOnly) {
            // Writes keep the request delay in fast mode too; the first counts from now.
            if (first)
                txTimer_.start(timing_.requestDelay);
            else
                scheduleNext(timing_.requestDelay);
            return true;
        }
    }
    return false;
}

void DriveLink::sendNextWrite() {
    const ParaRecord &r = writing_->ParaArray[size_t(ParaIdx)];
    const std::optional<UWORD> raw = rawFromText(r.PR_DATA, r.PR_DOT.toInt());
    if (!raw) {
        stop(Failure::Refused,
             text(ParamsTx::LinkBadValue).arg(r.PR_DATA, formatPrNo(GroupIdx, FuncIdx), r.PR_DOT));
        return;
    }
    sendWrite(reg::address(GroupIdx, FuncIdx), *raw);
}

void DriveLink::cancel() {
    if (mode_ != Mode::Read && mode_ != Mode::Write) return;
    cancel_ = true;
    if (busyTimer_.isActive()) {
        // Waiting for a busy drive: its answer said it took nothing, unless an earlier try of the
        // request went unanswered.
        inFlight_ = retries_ > 0;
        stop(Failure::Cancelled,
             mode_ == Mode::Read ? text(ParamsTx::LinkReadCancelled) : text(ParamsTx::LinkWriteCancelled));
        return;
    }
    if (txTimer_.isActive()) {
        // No exchange in flight: stop now.
        stop(Failure::Cancelled,
             mode_ == Mode::Read ? text(ParamsTx::LinkReadCancelled) : text(ParamsTx::LinkWriteCancelled));
    }
}
