/*
 * Turns a run into nine sample files plus a state file, and such a folder back into a recording.
 * start() checks and empties the files, marks the state as running and gives the streams to a
 * RecordWriter; append() passes words to it, and close() ends it, its last step marking the state
 * as stopped. A state still running beside non-empty files therefore means an unsaved run, which a
 * new recorder's start() refuses to overwrite. recoverSource() rebuilds the channel set and
 * interval and refers to the samples by file range, recover() reads those ranges, and
 * markRecovered() lifts the refusal.
 */
#include "scope/recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "files/filetexts.h"
#include "files/safefile.h"
#include "link/registers.h"
#include "scope/datfile.h"
#include "scope/scopetexts.h"

namespace {

// The one state that interruptedRunPresent() looks for, by exact comparison; with other text, or
// no State line, the folder counts as holding no interrupted run.
const QString kStateRunning = QStringLiteral("running");
const QString kStateStopped = QStringLiteral("stopped");
const QString kStateRecovered = QStringLiteral("recovered");

QString joinNumbers(const auto &values) {
    QStringList parts;
    // The cast makes small integer types come out as decimal numbers, the form channelNumbers()
    // parses back.
    for (auto v : values) parts << QString::number(int(v));
    return parts.join(QLatin1Char(','));
}

// key=value lines of RunInfo.ini's one section.
std::optional<QMap<QString, QString>> readRunInfo(const QString &dir, QString *error) {
    const FileData file =
        readRegularFile(ScopeRecorder::runInfoName(dir), kMaxIniFileBytes, FileLinks::Refuse);
    if (!file.result) {
        if (error)
            *error = file.result.error == FileError::Missing
                         ? QStringLiteral("No recording to recover in %1: %2").arg(dir, file.result.message)
                         : file.result.message + QStringLiteral(" The recording cannot be recovered.");
        return std::nullopt;
    }
    QMap<QString, QString> map;
    for (const QByteArray &line : file.bytes.split('\n')) {
        // Split at the first '=', so a value may contain more of them. Lines without one, such as
        // the [Run] header, or with nothing before it are skipped; a key that occurs twice keeps
        // its last value.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            map.insert(QString::fromUtf8(line.left(eq)).trimmed(),
                       QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return map;
}

// Eight comma-separated whole numbers in lo..hi; nullopt when the list is anything else.
std::optional<std::array<int, kScopeChannels>> channelNumbers(const QString &text, int lo, int hi) {
    // Empty parts are kept by split(), so a trailing comma gives a ninth part and fails the count,
    // and "1,,0" fails in toInt().
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != kScopeChannels) return std::nullopt;
    std::array<int, kScopeChannels> out{};
    for (int k = 0; k < kScopeChannels; ++k) {
        bool ok = false;
        out[size_t(k)] = parts[k].trimmed().toInt(&ok, 10);
        if (!ok || out[size_t(k)] < lo || out[size_t(k)] > hi) return std::nullopt;
    }
    return out;
}

}  // namespace

ScopeRecorder::ScopeRecorder(QString dir) : dir_(std::move(dir)) {}

ScopeRecorder::~ScopeRecorder() {
    // Blocks for kCloseWait at most: a writer that takes longer moves to abandoned_ with its
    // thread detached, so destroying that member does not wait either.
    close();
}

QString ScopeRecorder::fileName(const QString &dir, int n) {
    return QDir(dir).filePath(QStringLiteral("Ch%1Dat.tmp").arg(n));
}

QString ScopeRecorder::runInfoName(const QString &dir) {
    return QDir(dir).filePath(QStringLiteral("RunInfo.ini"));
}

QStringList ScopeRecorder::folderFiles(const QString &dir) {
    QStringList files;
    for (int n = 1; n <= kRecordFiles; ++n) files << fileName(dir, n);
    return files << runInfoName(dir);
}

FileResult ScopeRecorder::writeRunInfo(const QString &dir, const TChSet &cs, UWORD interval,
                                       const QString &state) {
    const QString text = QStringLiteral("[Run]\nState=%1\nEnabled=%2\nIndexes=%3\nInterval=%4\n")
                             .arg(state, joinNumbers(cs.BLCHENARY), joinNumbers(cs.UBSTAIDXARY))
                             .arg(interval);
    return writeFileSafely(runInfoName(dir), text.toUtf8(), MissingFolder::Refuse, FileLinks::Refuse);
}

ScopeRecorder::StartOutcome ScopeRecorder::start(const TChSet &cs, UWORD intervalMs, QString *error,
                                                 const LangTables *texts) {
    // A run still open is ended first. If its writer does not end in time, close() puts it in
    // abandoned_ and the check below refuses this start.
    close();
    lastError_.clear();
    // Also stores the reason in lastError_, which error() returns while there is no writer.
    auto fail = [&](const QString &why, StartOutcome::Result result = StartOutcome::Failed) {
        lastError_ = why;
        if (error) *error = why;
        return StartOutcome{result};
    };
    // An abandoned writer still has the old files open and will mark RunInfo.ini as stopped when
    // it ends, which would hide a new run from recovery.
    if (abandoned_ && !abandoned_->finished()) return fail(uiText(texts, ScopeTx::ScopeRecordBusy).arg(dir_));
    abandoned_.reset();
    // Checked until a start() of this object has succeeded; from then on ranHere_ skips it and the
    // folder's samples are overwritten.
    if (const qint64 held = ranHere_ ? 0 : unsavedSamples(dir_); held > 0)
        return fail(unsavedRunMessage(dir_, held, texts), StartOutcome::UnsavedRun);
    if (!QDir().mkpath(dir_)) return fail(uiText(texts, ScopeTx::ScopeRecordNoFolder).arg(dir_));
    // Every file is looked at before any is opened, and every one is open before any is emptied: a
    // FIFO or a link among them leaves the previous run's files as they were.
    for (const QString &f : folderFiles(dir_))
        if (const FileResult r = checkStreamFile(f); !r) return fail(r.worded(texts));
    // Owns each file until its stream takes it over, so an early return closes whatever has been
    // opened.
    std::array<std::unique_ptr<QFile>, kRecordFiles> opened;
    for (int n = 1; n <= kRecordFiles; ++n) {
        opened[size_t(n - 1)] = std::make_unique<QFile>();
        if (const FileResult r = openStreamFile(fileName(dir_, n), *opened[size_t(n - 1)]); !r)
            return fail(r.worded(texts));
    }
    std::array<RecordWriter::Stream, kRecordFiles> streams;
    for (int n = 1; n <= kRecordFiles; ++n) {
        RecordWriter::Stream &stream = streams[size_t(n - 1)];
        stream.path = fileName(dir_, n);
        std::unique_ptr<QFile> &f = opened[size_t(n - 1)];
        // Files of disabled channels are emptied too, because unsavedSamples() takes the longest
        // of all nine and would count old words left in them.
        if (!f->resize(0))
            return fail(
                Reason(FilesTx::FsCannotWritePlain, {QDir::toNativeSeparators(stream.path), f->errorString()})
                    .worded(texts));
        // A disabled channel's file stays empty.
        if (n == kRecordFiles || cs.BLCHENARY[size_t(n - 1)]) stream.file = std::move(f);
    }
    // Written once all nine files are empty, so that a crash from here on leaves a running state
    // beside samples of this run alone.
    if (const FileResult r = writeRunInfo(dir_, cs, intervalMs, kStateRunning); !r)
        return fail(r.worded(texts));

    // Keeps the division below from dividing by zero.
    const UWORD interval = std::max<UWORD>(intervalMs, 1);
    RecordWriter::Options options;
    // At 100 ms this is 60000 / 100 + 1 = 601 samples. The + 1 also leaves room for one sample
    // when the interval exceeds the backlog: 60000 / 65535 is 0.
    options.capacity = size_t(std::chrono::milliseconds(kBacklog).count() / interval) + 1;
    options.drainEvery = kDrainEvery;
    // The texts are looked up now, so the writer thread needs no access to `texts`.
    options.writeFailure = uiText(texts, FilesTx::FsCannotWritePlain);
    options.diskFull = uiText(texts, FilesTx::FsDiskFull);
    options.backlogError = QStringLiteral(
                               "The disk has not taken the recording files in %1 for %2 s; "
                               "recording to them stopped.")
                               .arg(dir_)
                               .arg(kBacklog.count());
    // Handler and hook are copied into the options, so setting another one later does not reach a
    // writer already running.
    options.onFailure = onFailure_;
    // Captures copies and not `this`, because a writer left behind by close() may run it after the
    // recorder is gone. The writer calls it even after a failed write, so such a run is marked
    // stopped as well.
    options.lastStep = [dir = dir_, cs, intervalMs] {
        return writeRunInfo(dir, cs, intervalMs, kStateStopped);
    };
    options.drainHook = drainHook_;
    writer_ = std::make_unique<RecordWriter>(std::move(streams), std::move(options));
    ranHere_ = true;
    return {};
}

bool ScopeRecorder::append(const std::array<UWORD, kRecordFiles> &words) {
    // Also false when no run is open.
    return writer_ && writer_->push(words);
}

QString ScopeRecorder::error() const {
    return writer_ ? writer_->error() : lastError_;
}

FileResult ScopeRecorder::close(std::chrono::milliseconds wait) {
    if (!writer_) return {};
    // Taken out of writer_ first, so whatever finish() returns, isOpen() is false and append()
    // refuses words afterwards.
    std::unique_ptr<RecordWriter> writer = std::move(writer_);
    // A result, good or bad, means the thread has ended and been joined; nullopt means it was
    // detached and may still be writing.
    if (const std::optional<FileResult> r = writer->finish(wait)) {
        lastError_ = r->message;
        return *r;
    }
    lastError_ = QStringLiteral(
                     "The recording files in %1 were still being written %2 s after the run ended: the "
                     "disk does not answer, and they may be incomplete.")
                     .arg(dir_)
                     .arg(wait.count() / 1000.0);
    // Kept so that start() can ask finished(). No unfinished writer is replaced here, since
    // start() opens no run while one is waiting.
    abandoned_ = std::move(writer);
    return FileResult::failure(FileError::WriteFailed, lastError_);
}

bool ScopeRecorder::interruptedRunPresent(const QString &dir) {
    // An unreadable or missing RunInfo.ini counts as no interrupted run; the reason is dropped.
    const auto info = readRunInfo(dir, nullptr);
    return info && info->value(QStringLiteral("State")) == kStateRunning;
}

qint64 ScopeRecorder::unsavedSamples(const QString &dir) {
    if (!interruptedRunPresent(dir)) return 0;
    qint64 held = 0;
    for (int n = 1; n <= kRecordFiles; ++n) {
        // Asks for zero bytes, as only fileSize is wanted. The maximum is taken because disabled
        // channels are empty and a crash between two files of one drain leaves unequal lengths; an
        // unreadable file is passed over.
        const FileData file = readRegularFilePart(fileName(dir, n), 0, 0, FileLinks::Refuse);
        if (file.result) held = std::max(held, file.fileSize / 2);
    }
    return held;
}

QString ScopeRecorder::unsavedRunMessage(const QString &dir, qint64 samples, const LangTables *texts) {
    return uiText(texts, ScopeTx::ScopeRecordUnsaved)
        .arg(QDir::toNativeSeparators(dir), QString::number(samples));
}

std::optional<DatSource> ScopeRecorder::recoverSource(const QString &dir, QString *error, qint64 *recorded) {
    if (recorded) *recorded = 0;
    // State is not examined, so a stopped or recovered folder can be read as well while its files
    // remain.
    const auto info = readRunInfo(dir, error);
    if (!info) return std::nullopt;
    const auto damaged = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1 is damaged (%2); the recording cannot be recovered.")
                         .arg(runInfoName(dir), what);
        return std::nullopt;
    };
    // A missing key is refused as damaged too, since the lookup yields no list of eight parts.
    const auto enabled = channelNumbers(info->value(QStringLiteral("Enabled")), 0, 1);
    if (!enabled) return damaged(QStringLiteral("Enabled is not eight flags 0 or 1"));
    // The message below spells out the upper bound, so it has to change together with
    // MONITOR_COUNT.
    const auto indexes = channelNumbers(info->value(QStringLiteral("Indexes")), 0, reg::MONITOR_COUNT - 1);
    if (!indexes) return damaged(QStringLiteral("Indexes is not eight monitor variables 0 to 63"));
    bool ok = false;
    const int interval = info->value(QStringLiteral("Interval")).toInt(&ok, 10);
    // The upper limit makes the conversion to UWORD below lossless.
    if (!ok || interval <= 0 || interval > 0xFFFF)
        return damaged(QStringLiteral("Interval is not a number of milliseconds 1 to 65535"));
    DatSource source;
    source.interval = UWORD(interval);
    source.links = FileLinks::Refuse;
    // Every sample is recovered (saved in parts when longer than a data file holds), up to
    // kRecoverMaxSamples of the most recent ones, however long the run (or whatever the file) has grown;
    // a trailing odd byte is a word the crash cut.
    auto addBlock = [&](int n) {
        const QString path = fileName(dir, n);
        const FileData file = readRegularFilePart(path, 0, 0, FileLinks::Refuse);
        if (!file.result) {
            if (error) *error = file.result.message + QStringLiteral(" The recording cannot be recovered.");
            return false;
        }
        const qint64 words = file.fileSize / 2;
        if (recorded) *recorded = std::max(*recorded, words);
        const qint64 kept = std::min(words, kRecoverMaxSamples);
        // Path, byte offset and word count of the file's tail. With 10,000,000 words, 8,388,608
        // are kept and the offset is 2 × 1,611,392 = 3,222,784 bytes; a shorter file starts at 0.
        source.blocks[size_t(n - 1)] = {{path, 2 * (words - kept), kept}};
        return true;
    };
    for (int k = 0; k < kScopeChannels; ++k) {
        source.chset.setIndex(k, UBYTE((*indexes)[size_t(k)]));
        source.chset.BLCHENARY[size_t(k)] = (*enabled)[size_t(k)] != 0;
        // A disabled channel's file is not looked at, so its absence does not stop the recovery;
        // the status file below is required in every case.
        if (source.chset.BLCHENARY[size_t(k)] && !addBlock(k + 1)) return std::nullopt;
    }
    if (!addBlock(kRecordFiles)) return std::nullopt;
    return source;
}

std::optional<DatRecording> ScopeRecorder::recover(const QString &dir, QString *error, qint64 *recorded) {
    const std::optional<DatSource> source = recoverSource(dir, error, recorded);
    if (!source) return std::nullopt;
    std::optional<DatRecording> rec = source->slice(0, source->samples(), error);
    // Appended, so that whatever slice() put in `error` stays in front.
    if (!rec && error) *error += QStringLiteral(" The recording cannot be recovered.");
    return rec;
}

QString ScopeRecorder::olderSamplesLeftOutMessage(qint64 recorded, const LangTables *texts) {
    return uiText(texts, ScopeTx::ScopeOlderLeftOut).arg(recorded).arg(kRecoverMaxSamples);
}

// Call it only once the samples are saved or given up: afterwards unsavedSamples() returns 0 and
// the next start() empties the files.
bool ScopeRecorder::markRecovered(const QString &dir, QString *error) {
    const auto info = readRunInfo(dir, error);
    if (!info) return false;
    QByteArray text = QStringLiteral("[Run]\nState=%1\n").arg(kStateRecovered).toUtf8();
    // The values are copied as text without being checked, so a run whose settings recoverSource()
    // refuses can still be marked. Keys other than these are not carried over.
    for (const QString &key :
         {QStringLiteral("Enabled"), QStringLiteral("Indexes"), QStringLiteral("Interval")})
        text += (key + QLatin1Char('=') + info->value(key) + QLatin1Char('\n')).toUtf8();
    const FileResult written =
        writeFileSafely(runInfoName(dir), text, MissingFolder::Refuse, FileLinks::Refuse);
    if (!written && error) *error = written.message;
    return written.ok();
}
