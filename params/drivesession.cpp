/*
 * Joins one DriveLink to the window's ParaMagLogic. The constructor connects the link's signals to
 * handlers that bring tables and flags up to date, and changed tells the window to draw them
 * again. op_ holds the read or write under way, set once the link accepts it and reset by
 * onFinished; identified_ says whether the drive on the open port is known. The usual order is
 * connectDrive, identification through onIdentified, then readAll or startWrite.
 */
#include "params/drivesession.h"

#include "link/linktransport.h"
#include "params/driveident.h"
#include "params/parafile_reader.h"
#include "params/paramstexts.h"

DriveSession::DriveSession(ParaMagLogic &logic, DriveLinkTiming timing, QObject *parent)
    : QObject(parent), logic_(logic), link_(timing) {
    connect(&link_, &DriveLink::identified, this, &DriveSession::onIdentified);
    connect(&link_, &DriveLink::identifyFailed, this, [this](DriveLink::Failure, const QString &text) {
        emit changed();
        emit message(text);  // last: its handler may open a modal box or close the window
    });
    // A lost connection also drops the identification, so statusText and driveLabels stop using
    // the link's identity. A new connection leaves identified_ alone, since only onIdentified sets
    // it.
    connect(&link_, &DriveLink::connectionChanged, this, [this](bool connected) {
        busyText_.clear();
        logic_.setDriveConnected(connected);
        if (!connected) identified_ = false;
        emit changed();
    });
    // Progress means that the drive has answered, so the busy text no longer applies.
    connect(&link_, &DriveLink::progress, this, [this](int done, int total, const QString &prNo) {
        busyText_.clear();
        emit progress(done, total, prNo);
    });
    connect(&link_, &DriveLink::busyRetry, this, [this](int, int pauseMs, const QString &prNo) {
        const QString where =
            prNo.isEmpty() ? text(ParamsTx::LinkDuringIdent) : text(ParamsTx::LinkAtParameter).arg(prNo);
        busyText_ = text(ParamsTx::LinkDriveBusy).arg(where).arg(pauseMs);
        emit busy(busyText_);
        emit changed();
    });
    connect(&link_, &DriveLink::readDone, this, [this](const ParaTable &table) {
        logic_.loadTable(TABLE_DR, table);
    });
    connect(&link_, &DriveLink::finished, this,
            [this](DriveLink::Failure failure, const QString &text, int) { onFinished(failure, text); });
}

PortError DriveSession::connectDrive(const TStSwPr &settings) {
    // Connected again only once this drive is identified.
    identified_ = false;
    logic_.setDriveConnected(false);
    lineText_ = linkStatusText(settings);
    const PortError e = link_.connectDrive(settings);
    emit changed();
    return e;
}

void DriveSession::disconnectDrive() {
    link_.disconnectDrive();
    logic_.setDriveConnected(false);
    identified_ = false;
    emit changed();
}

bool DriveSession::readAll(bool fast) {
    if (op_ != Op::None) return false;
    link_.setFast(fast);
    if (!link_.readAll()) return false;
    // Set only after the link has accepted the read, so that a refusal leaves the session idle.
    op_ = Op::Read;
    emit changed();  // the status says it reads
    return true;
}

// The question about unsaved changes comes before any flag is set. If it is answered with false,
// the drive is disconnected and identified_ stays false; with true, or with no callback set, the
// other drive's table is cleared and the user is told at the end.
void DriveSession::onIdentified(const DriveIdentity &identity) {
    busyText_.clear();
    // Rows read from another drive would take this drive's addresses in writes, edits and saves.
    const bool otherDrive = logic_.readFlag(TABLE_DR) && !identity.matches(logic_.tables().Dr());
    if (otherDrive && logic_.changed(TABLE_DR) && releaseChangedDriveTable && !releaseChangedDriveTable()) {
        disconnectDrive();  // the table stays, with no drive it does not belong to
        return;
    }
    identified_ = true;
    logic_.setDriveConnected(true);
    if (otherDrive) logic_.clearDriveTable();
    emit changed();
    if (otherDrive) emit message(text(ParamsTx::OtherDriveCleared));
}

// op_ is copied and reset before the signals go out, so their handlers find reading() and
// writing() false. An end that belongs to no read or write of this session only clears the busy
// text.
void DriveSession::onFinished(DriveLink::Failure failure, const QString &text) {
    busyText_.clear();
    const Op op = op_;
    op_ = Op::None;
    if (op == Op::None) return;
    const bool ok = failure == DriveLink::Failure::None;
    emit changed();
    if (op == Op::Read)
        emit readEnded(ok);
    else
        emit writeEnded(ok);
    // Last: its handler may open a modal box or close the window.
    if (!ok) emit message(op == Op::Read ? text + u' ' + this->text(ParamsTx::DriveTableKept) : text);
}

std::vector<int> DriveSession::writeRows(UBYTE src) const {
    std::vector<int> rows;
    if (!logic_.readFlag(src)) return rows;
    // The table is dereferenced only after readFlag has said that it is loaded.
    const ParaTable &t = *logic_.tables().table(src);
    for (int i = 0; i < t.rowCount(); ++i)
        if (t.ParaArray[size_t(i)].PR_CHK == kChecked) rows.push_back(i);
    return rows;
}

void DriveSession::setWriteTick(UBYTE src, int row, bool ticked) {
    logic_.setTick(src, row, ticked);
    emit changed();
}

std::vector<WriteProblem> DriveSession::writeProblems(UBYTE src) const {
    if (!logic_.readFlag(src)) return {};
    // The leading :: picks the free function; without it the name would find this member.
    return ::writeProblems(*logic_.tables().table(src));
}

QString DriveSession::startWrite(UBYTE src) {
    // The checks go from the link to the table's contents, and the first that fails supplies the
    // text returned.
    if (op_ != Op::None || link_.busy()) return text(ParamsTx::LinkBusy);
    if (!link_.connected()) return text(ParamsTx::DriveNotConnected);
    if (!logic_.readFlag(src)) return text(ParamsTx::WriteTableNotLoaded);
    const ParaTable &t = *logic_.tables().table(src);
    if (const QString refusal = link_.writeRefusal(t, tableName(src)); !refusal.isEmpty()) return refusal;
    if (!link_.writeTable(t)) return text(ParamsTx::LinkBusy);
    op_ = Op::Write;
    emit changed();  // the status says it writes
    return {};
}

std::array<QString, 8> DriveSession::driveLabels(UBYTE langId) const {
    std::array<QString, 8> out;
    out.fill(QStringLiteral("..."));
    if (logic_.readFlag(TABLE_DR)) {
        // With index 5 left out, f[0] to f[4] keep their places and f[6], f[7] and f[8] move to
        // out[5], out[6] and out[7].
        const std::array<QString, 9> f = fileInfoLabels(logic_.tables().Dr(), langId);
        // The file labels have the file path at 5; the Drive panel has no such row.
        for (size_t i = 0, j = 0; i < f.size(); ++i)
            if (i != 5) out[j++] = f[i];
        // Replaces the label just copied there by the model number with at least two digits: 7
        // becomes "07".
        out[7] = QStringLiteral("%1").arg(logic_.tables().Dr().DriveModel, 2, 10, QLatin1Char('0'));
        return out;
    }
    if (!identified_) return out;
    const DriveIdentity &id = link_.identity();
    out[0] = driveModelText(id.DriveType, id.DriveModel);
    out[3] = driveVoltageText(id.DriveModel);
    out[4] = driveHpText(id.DriveModel);
    out[5] = driveTypeLabel(id.DriveType, langId);
    out[6] = driveSerialLabel(id.DriveType);
    out[7] = QStringLiteral("%1").arg(id.DriveModel, 2, 10, QLatin1Char('0'));
    return out;
}

QString DriveSession::progressLabel(const QString &prNo, UBYTE langId) {
    return langId == 0 ? QStringLiteral("Pr[%1] 已读取.").arg(prNo)
                       : QStringLiteral("Pr[%1] Read.").arg(prNo);
}

QString DriveSession::statusText() const {
    if (!link_.isOpen()) return text(ParamsTx::LinkNotConnected);
    // The blank is added only before a text that exists, so the status has no trailing space
    // otherwise.
    const QString busy = busyText_.isEmpty() ? QString() : u' ' + busyText_;
    if (!identified_) return text(ParamsTx::LinkConnecting).arg(lineText_) + busy;
    const DriveIdentity &id = link_.identity();
    const ParamsTx state = op_ == Op::Read    ? ParamsTx::LinkReading
                           : op_ == Op::Write ? ParamsTx::LinkWriting
                                              : ParamsTx::LinkConnected;
    // One arg call fills both places, so a percent sign in the line text is not taken for a place
    // marker.
    return text(state).arg(lineText_, driveModelText(id.DriveType, id.DriveModel)) + busy;
}
