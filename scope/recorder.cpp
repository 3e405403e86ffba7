#include "scope/recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "core/registers.h"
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
    QFile f(ScopeRecorder::runInfoName(dir));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error) *error = QStringLiteral("No recording to recover in %1 (%2).").arg(dir, f.errorString());
        return std::nullopt;
    }
    QMap<QString, QString> map;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            map.insert(QString::fromUtf8(line.left(eq)).trimmed(),
                       QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return map;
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
        auto f = std::make_unique<QFile>(fileName(dir_, n));
        if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("Cannot create the recording file %1: %2")
                            .arg(f->fileName(), f->errorString()));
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
            error_ =
                QStringLiteral("Cannot write the recording file %1: %2").arg(f.fileName(), f.errorString());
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
    for (auto &f : files_) {
        if (f && !f->flush()) {
            failed_ = true;
            error_ =
                QStringLiteral("Cannot write the recording file %1: %2").arg(f->fileName(), f->errorString());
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

std::optional<DatRecording> ScopeRecorder::recover(const QString &dir, QString *error) {
    const auto info = readRunInfo(dir, error);
    if (!info) return std::nullopt;
    const QStringList enabled = info->value(QStringLiteral("Enabled")).split(QLatin1Char(','));
    const QStringList indexes = info->value(QStringLiteral("Indexes")).split(QLatin1Char(','));
    bool ok = false;
    const int interval = info->value(QStringLiteral("Interval")).toInt(&ok);
    if (enabled.size() != kScopeChannels || indexes.size() != kScopeChannels || !ok || interval <= 0 ||
        interval > 0xFFFF) {
        if (error)
            *error =
                QStringLiteral("%1 is damaged; the recording cannot be recovered.").arg(runInfoName(dir));
        return std::nullopt;
    }
    DatRecording rec;
    rec.interval = UWORD(interval);
    auto readWords = [&](int n, std::vector<UWORD> &out) {
        QFile f(fileName(dir, n));
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        const QByteArray bytes = f.readAll();
        out.resize(size_t(bytes.size() / 2));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = UWORD(quint8(bytes[qsizetype(2 * i)]) | (quint8(bytes[qsizetype(2 * i + 1)]) << 8));
        return true;
    };
    for (int k = 0; k < kScopeChannels; ++k) {
        const int idx = indexes[k].toInt();
        if (idx < 0 || idx >= reg::MONITOR_COUNT) {
            if (error)
                *error =
                    QStringLiteral("%1 is damaged; the recording cannot be recovered.").arg(runInfoName(dir));
            return std::nullopt;
        }
        rec.chset.setIndex(k, UBYTE(idx));
        rec.chset.BLCHENARY[size_t(k)] = enabled[k].toInt() != 0;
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
