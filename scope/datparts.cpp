#include "scope/datparts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "core/uitexts.h"

namespace {

const QString kDatSuffix = QStringLiteral(".dat");

QString partName(const QString &base, int n) {
    return QStringLiteral("%1.part%2.dat").arg(base).arg(n);
}

QString baseOf(const QString &path) {
    return path.endsWith(kDatSuffix, Qt::CaseInsensitive) ? path.left(path.size() - kDatSuffix.size()) : path;
}

template <typename T>
std::vector<T> slice(const std::vector<T> &v, qint64 from, qint64 count) {
    if (from >= qint64(v.size())) return {};
    const auto begin = v.begin() + from;
    return std::vector<T>(begin, begin + std::min<qint64>(count, qint64(v.size()) - from));
}

}  // namespace

qint64 datSampleCount(const DatRecording &rec) {
    size_t longest = rec.status.size();
    for (int k = 0; k < kScopeChannels; ++k)
        if (rec.chset.BLCHENARY[size_t(k)]) longest = std::max(longest, rec.ch[size_t(k)].size());
    return qint64(longest);
}

std::vector<DatRecording> splitDat(const DatRecording &rec, qint64 perPart) {
    const qint64 total = datSampleCount(rec);
    if (total <= perPart) return {rec};
    std::vector<DatRecording> parts;
    for (qint64 from = 0; from < total; from += perPart) {
        DatRecording p;
        p.chset = rec.chset;
        p.interval = rec.interval;
        for (int k = 0; k < kScopeChannels; ++k) p.ch[size_t(k)] = slice(rec.ch[size_t(k)], from, perPart);
        p.status = slice(rec.status, from, perPart);
        parts.push_back(std::move(p));
    }
    return parts;
}

QStringList datPartNames(const QString &path, int parts) {
    if (parts <= 1) return {path};
    const QString base = baseOf(path);
    for (int attempt = 1;; ++attempt) {
        const QString b = attempt == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        QStringList names;
        bool taken = false;
        for (int n = 1; n <= parts; ++n) {
            names << partName(b, n);
            taken = taken || QFileInfo::exists(names.back());
        }
        // The part after the last must be free as well, or an export would run on into an older file.
        taken = taken || QFileInfo::exists(partName(b, parts + 1));
        if (!taken) return names;
    }
}

bool saveDatParts(const QString &path, const DatRecording &rec, QString *error, QStringList *written,
                  const LangTables *texts) {
    if (written) written->clear();
    const std::vector<DatRecording> parts = splitDat(rec);
    const QStringList names = datPartNames(path, int(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!saveDat(names[qsizetype(i)], parts[i], error, nullptr, texts)) return false;
        if (written) *written << names[qsizetype(i)];
    }
    return true;
}

QString partsSavedMessage(const DatRecording &rec, const QStringList &written, const LangTables *texts) {
    QStringList shown;
    for (const QString &f : written) shown << QDir::toNativeSeparators(f);
    return uiText(texts, Tx::ScopePartsSaved)
               .arg(datSampleCount(rec))
               .arg(kDatMaxSamples)
               .arg(written.size()) +
           QLatin1Char('\n') + shown.join(QLatin1Char('\n'));
}

QStringList datPartFiles(const QString &first) {
    static const QRegularExpression part1(QStringLiteral("^(.*)\\.part1\\.dat$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = part1.match(first);
    if (!m.hasMatch()) return {first};
    QStringList files{first};
    for (int n = 2; QFileInfo::exists(partName(m.captured(1), n)); ++n) files << partName(m.captured(1), n);
    return files;
}

std::optional<DatRecording> joinDat(const std::vector<DatRecording> &parts, QString *error) {
    if (parts.empty()) return std::nullopt;
    DatRecording all = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        const DatRecording &p = parts[i];
        bool same = p.interval == all.interval;
        for (int k = 0; k < kScopeChannels && same; ++k) {
            const size_t kk = size_t(k);
            same = p.chset.BLCHENARY[kk] == all.chset.BLCHENARY[kk] &&
                   (!all.chset.BLCHENARY[kk] || p.chset.UBSTAIDXARY[kk] == all.chset.UBSTAIDXARY[kk]);
        }
        if (!same) {
            if (error)
                *error = QStringLiteral(
                             "Part %1 was recorded with another interval or other channels than part 1; "
                             "the parts do not belong to one recording.")
                             .arg(i + 1);
            return std::nullopt;
        }
        for (int k = 0; k < kScopeChannels; ++k)
            all.ch[size_t(k)].insert(all.ch[size_t(k)].end(), p.ch[size_t(k)].begin(), p.ch[size_t(k)].end());
        all.status.insert(all.status.end(), p.status.begin(), p.status.end());
    }
    return all;
}

std::optional<DatRecording> loadDatParts(const QStringList &files, QString *error) {
    std::vector<DatRecording> parts;
    for (const QString &f : files) {
        std::optional<DatRecording> rec = loadDat(f, error);
        if (!rec) return std::nullopt;
        parts.push_back(std::move(*rec));
    }
    QString why;
    std::optional<DatRecording> all = joinDat(parts, &why);
    if (!all && error) *error = QDir::toNativeSeparators(files.value(0)) + QStringLiteral(": ") + why;
    return all;
}
