#include "scope/recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "core/registers.h"
#include "core/safefile.h"
#include "core/uitexts.h"
#include "scope/datfile.h"

namespace {

const QString kStateRunning = QStringLiteral("running");
const QString kStateStopped = QStringLiteral("stopped");
const QString kStateRecovered = QStringLiteral("recovered");

QString joinNumbers(const auto &values) {
    QStringList parts;
    for (auto v : values) parts << QString::number(int(v));
    return parts.join(QLatin1Char(','));
}

// key=value lines of RunInfo.ini's one section.
std::optional<QMap<QString, QString>> readRunInfo(const QString &dir, QString *error) {
    const FileData file = readRegularFile(ScopeRecorder::runInfoName(dir), kMaxIniFileBytes);
    if (!file.result) {
        if (error)
            *error = file.result.error == FileError::Missing
                         ? QStringLiteral("No recording to recover in %1: %2").arg(dir, file.result.message)
                         : file.result.message + QStringLiteral(" The recording cannot be recovered.");
        return std::nullopt;
    }
    QMap<QString, QString> map;
    for (const QByteArray &line : file.bytes.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            map.insert(QString::fromUtf8(line.left(eq)).trimmed(),
                       QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return map;
}

// Eight comma-separated whole numbers in lo..hi; nullopt when the list is anything else.
std::optional<std::array<int, kScopeChannels>> channelNumbers(const QString &text, int lo, int hi) {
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
    close();
}

QString ScopeRecorder::fileName(const QString &dir, int n) {
    return QDir(dir).filePath(QStringLiteral("Ch%1Dat.tmp").arg(n));
}

QString ScopeRecorder::runInfoName(const QString &dir) {
    return QDir(dir).filePath(QStringLiteral("RunInfo.ini"));
}

FileResult ScopeRecorder::writeRunInfo(const QString &dir, const TChSet &cs, UWORD interval,
                                       const QString &state) {
    const QString text = QStringLiteral("[Run]\nState=%1\nEnabled=%2\nIndexes=%3\nInterval=%4\n")
                             .arg(state, joinNumbers(cs.BLCHENARY), joinNumbers(cs.UBSTAIDXARY))
                             .arg(interval);
    return writeFileSafely(runInfoName(dir), text.toUtf8(), MissingFolder::Refuse);
}

bool ScopeRecorder::start(const TChSet &cs, UWORD intervalMs, QString *error, const LangTables *texts) {
    close();
    lastError_.clear();
    auto fail = [&](const QString &why) {
        lastError_ = why;
        if (error) *error = why;
        return false;
    };
    if (abandoned_ && !abandoned_->finished()) return fail(uiText(texts, Tx::ScopeRecordBusy).arg(dir_));
    abandoned_.reset();
    if (!QDir().mkpath(dir_)) return fail(uiText(texts, Tx::ScopeRecordNoFolder).arg(dir_));
    std::array<RecordWriter::Stream, kRecordFiles> streams;
    for (int n = 1; n <= kRecordFiles; ++n) {
        RecordWriter::Stream &stream = streams[size_t(n - 1)];
        stream.path = fileName(dir_, n);
        auto f = std::make_unique<QFile>();
        const FileResult created = createStreamFile(stream.path, *f);
        if (!created) return fail(created.worded(texts));
        // A disabled channel's file stays empty.
        if (n == kRecordFiles || cs.BLCHENARY[size_t(n - 1)]) stream.file = std::move(f);
    }
    if (const FileResult r = writeRunInfo(dir_, cs, intervalMs, kStateRunning); !r)
        return fail(r.worded(texts));

    const UWORD interval = std::max<UWORD>(intervalMs, 1);
    RecordWriter::Options options;
    options.capacity = size_t(std::chrono::milliseconds(kBacklog).count() / interval) + 1;
    options.drainEvery = kDrainEvery;
    options.backlogError = QStringLiteral(
                               "The disk has not taken the recording files in %1 for %2 s; "
                               "recording to them stopped.")
                               .arg(dir_)
                               .arg(kBacklog.count());
    options.onFailure = onFailure_;
    options.lastStep = [dir = dir_, cs, intervalMs] {
        return writeRunInfo(dir, cs, intervalMs, kStateStopped);
    };
    options.drainHook = drainHook_;
    writer_ = std::make_unique<RecordWriter>(std::move(streams), std::move(options));
    return true;
}

bool ScopeRecorder::append(const std::array<UWORD, kRecordFiles> &words) {
    return writer_ && writer_->push(words);
}

QString ScopeRecorder::error() const {
    return writer_ ? writer_->error() : lastError_;
}

FileResult ScopeRecorder::close(std::chrono::milliseconds wait) {
    if (!writer_) return {};
    std::unique_ptr<RecordWriter> writer = std::move(writer_);
    if (const std::optional<FileResult> r = writer->finish(wait)) {
        lastError_ = r->message;
        return *r;
    }
    lastError_ = QStringLiteral(
                     "The recording files in %1 were still being written %2 s after the run ended: the "
                     "disk does not answer, and they may be incomplete.")
                     .arg(dir_)
                     .arg(wait.count() / 1000.0);
    abandoned_ = std::move(writer);
    return FileResult::failure(FileError::WriteFailed, lastError_);
}

bool ScopeRecorder::interruptedRunPresent(const QString &dir) {
    const auto info = readRunInfo(dir, nullptr);
    return info && info->value(QStringLiteral("State")) == kStateRunning;
}

std::optional<DatRecording> ScopeRecorder::recover(const QString &dir, QString *error, qint64 *recorded) {
    if (recorded) *recorded = 0;
    const auto info = readRunInfo(dir, error);
    if (!info) return std::nullopt;
    const auto damaged = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1 is damaged (%2); the recording cannot be recovered.")
                         .arg(runInfoName(dir), what);
        return std::nullopt;
    };
    const auto enabled = channelNumbers(info->value(QStringLiteral("Enabled")), 0, 1);
    if (!enabled) return damaged(QStringLiteral("Enabled is not eight flags 0 or 1"));
    const auto indexes = channelNumbers(info->value(QStringLiteral("Indexes")), 0, reg::MONITOR_COUNT - 1);
    if (!indexes) return damaged(QStringLiteral("Indexes is not eight monitor variables 0 to 63"));
    bool ok = false;
    const int interval = info->value(QStringLiteral("Interval")).toInt(&ok, 10);
    if (!ok || interval <= 0 || interval > 0xFFFF)
        return damaged(QStringLiteral("Interval is not a number of milliseconds 1 to 65535"));
    DatRecording rec;
    rec.interval = UWORD(interval);
    // Every sample is recovered (saved in parts when longer than a data file holds), up to
    // kRecoverMaxSamples of the most recent ones, however long the run (or whatever the file) has grown.
    auto readWords = [&](int n, std::vector<UWORD> &out) {
        qint64 words = 0;
        const FileData file = readRegularFileTail(fileName(dir, n), 2 * kRecoverMaxSamples, 2, &words);
        if (!file.result) {
            if (error) *error = file.result.message + QStringLiteral(" The recording cannot be recovered.");
            return false;
        }
        if (recorded) *recorded = std::max(*recorded, words);
        out.resize(size_t(file.bytes.size() / 2));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] =
                UWORD(quint8(file.bytes[qsizetype(2 * i)]) | (quint8(file.bytes[qsizetype(2 * i + 1)]) << 8));
        return true;
    };
    for (int k = 0; k < kScopeChannels; ++k) {
        rec.chset.setIndex(k, UBYTE((*indexes)[size_t(k)]));
        rec.chset.BLCHENARY[size_t(k)] = (*enabled)[size_t(k)] != 0;
        if (rec.chset.BLCHENARY[size_t(k)] && !readWords(k + 1, rec.ch[size_t(k)])) return std::nullopt;
    }
    if (!readWords(kRecordFiles, rec.status)) return std::nullopt;
    return rec;
}

QString ScopeRecorder::olderSamplesLeftOutMessage(qint64 recorded, const LangTables *texts) {
    return uiText(texts, Tx::ScopeOlderLeftOut).arg(recorded).arg(kRecoverMaxSamples);
}

bool ScopeRecorder::markRecovered(const QString &dir, QString *error) {
    const auto info = readRunInfo(dir, error);
    if (!info) return false;
    QByteArray text = QStringLiteral("[Run]\nState=%1\n").arg(kStateRecovered).toUtf8();
    for (const QString &key :
         {QStringLiteral("Enabled"), QStringLiteral("Indexes"), QStringLiteral("Interval")})
        text += (key + QLatin1Char('=') + info->value(key) + QLatin1Char('\n')).toUtf8();
    return writeFileAtomically(runInfoName(dir), text, error);
}
