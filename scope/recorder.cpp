#include "scope/recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "core/registers.h"
#include "core/safefile.h"
#include "scope/datfile.h"

namespace {

constexpr auto kFlushEvery = std::chrono::milliseconds(1000);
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

bool ScopeRecorder::writeRunInfo(const QString &dir, const TChSet &cs, UWORD interval, const QString &state,
                                 QString *error) {
    const QString text = QStringLiteral("[Run]\nState=%1\nEnabled=%2\nIndexes=%3\nInterval=%4\n")
                             .arg(state, joinNumbers(cs.BLCHENARY), joinNumbers(cs.UBSTAIDXARY))
                             .arg(interval);
    return writeFileAtomically(runInfoName(dir), text.toUtf8(), error);
}

bool ScopeRecorder::start(const TChSet &cs, UWORD intervalMs, QString *error) {
    close();
    failed_ = false;
    error_.clear();
    cs_ = cs;
    interval_ = intervalMs;
    auto fail = [&](const QString &why) {
        for (auto &f : files_) f.reset();
        error_ = why;
        if (error) *error = why;
        return false;
    };
    if (!QDir().mkpath(dir_)) return fail(QStringLiteral("Cannot create the recording folder %1.").arg(dir_));
    for (int n = 1; n <= kRecordFiles; ++n) {
        auto f = std::make_unique<QFile>();
        const FileResult created = createStreamFile(fileName(dir_, n), *f);
        if (!created) return fail(created.message);
        files_[size_t(n - 1)] = std::move(f);
    }
    QString why;
    if (!writeRunInfo(dir_, cs, intervalMs, kStateRunning, &why)) return fail(why);
    open_ = true;
    lastFlush_ = std::chrono::steady_clock::now();
    return true;
}

bool ScopeRecorder::append(const std::array<UWORD, kRecordFiles> &words) {
    if (!open_ || failed_) return false;
    for (int k = 0; k < kRecordFiles; ++k) {
        if (k < kScopeChannels && !cs_.BLCHENARY[size_t(k)]) continue;
        const char le[2] = {char(words[size_t(k)] & 0xFF), char(words[size_t(k)] >> 8)};
        QFile &f = *files_[size_t(k)];
        if (f.write(le, 2) != 2) {
            failed_ = true;
            error_ = QStringLiteral("Cannot write the recording file %1: %2")
                         .arg(fileName(dir_, k + 1), f.errorString());
            return false;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush_ >= kFlushEvery) {
        lastFlush_ = now;
        return flushAll();
    }
    return true;
}

bool ScopeRecorder::flushAll() {
    for (int k = 0; k < kRecordFiles; ++k) {
        const auto &f = files_[size_t(k)];
        if (f && !f->flush()) {
            failed_ = true;
            error_ = QStringLiteral("Cannot write the recording file %1: %2")
                         .arg(fileName(dir_, k + 1), f->errorString());
            return false;
        }
    }
    return true;
}

void ScopeRecorder::close() {
    if (!open_) return;
    flushAll();
    for (auto &f : files_) f.reset();
    open_ = false;
    QString why;
    if (!writeRunInfo(dir_, cs_, interval_, kStateStopped, &why) && !failed_) {
        failed_ = true;
        error_ = why;
    }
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
    // A file holds at most the most recent kDatMaxSamples words of a block, so only those are read,
    // however long the run (or whatever the file) has grown.
    auto readWords = [&](int n, std::vector<UWORD> &out) {
        qint64 words = 0;
        const FileData file = readRegularFileTail(fileName(dir, n), 2 * qint64(kDatMaxSamples), 2, &words);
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

bool ScopeRecorder::markRecovered(const QString &dir, QString *error) {
    const auto info = readRunInfo(dir, error);
    if (!info) return false;
    QByteArray text = QStringLiteral("[Run]\nState=%1\n").arg(kStateRecovered).toUtf8();
    for (const QString &key :
         {QStringLiteral("Enabled"), QStringLiteral("Indexes"), QStringLiteral("Interval")})
        text += (key + QLatin1Char('=') + info->value(key) + QLatin1Char('\n')).toUtf8();
    return writeFileAtomically(runInfoName(dir), text, error);
}
