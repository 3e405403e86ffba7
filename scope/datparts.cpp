/*
 * Cuts a recording into file-sized parts on saving and puts such parts together again on loading.
 * A recording in memory goes through splitDat and saveDat, with datPartNames choosing the names
 * before the first write. One on disk becomes a DatSource: openDatParts reads the headers and
 * notes where each block lies, and DatSource::slice later fetches the words of a sample range,
 * which the second saveDatParts and saveCsv ask for piece by piece. Both ways of loading use
 * sameLayout to decide whether files belong together.
 */
#include "scope/datparts.h"

#include "files/filetexts.h"
#include "scope/scopetexts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kDatSuffix = QStringLiteral(".dat");

QString partName(const QString &base, int n) {
    return QStringLiteral("%1.part%2.dat").arg(base).arg(n);
}

// "Run.DAT" gives "Run". A path without the suffix is kept whole, so "run.txt" leads to
// "run.txt.part1.dat".
QString baseOf(const QString &path) {
    return path.endsWith(kDatSuffix, Qt::CaseInsensitive) ? path.left(path.size() - kDatSuffix.size()) : path;
}

// Whether a part was recorded as the first was: same interval, same channels on the same variables.
bool sameLayout(const TChSet &a, UWORD aInterval, const TChSet &b, UWORD bInterval) {
    bool same = aInterval == bInterval;
    for (int k = 0; k < kScopeChannels && same; ++k) {
        const size_t kk = size_t(k);
        // The variable index counts only for a recorded channel; for the others the word has no
        // meaning and may differ.
        same = a.BLCHENARY[kk] == b.BLCHENARY[kk] &&
               (!a.BLCHENARY[kk] || a.UBSTAIDXARY[kk] == b.UBSTAIDXARY[kk]);
    }
    return same;
}

QString notOneRecording(qsizetype part) {
    return QStringLiteral(
               "Part %1 was recorded with another interval or other channels than part 1; the parts do not "
               "belong to one recording.")
        .arg(part);
}

// Rows of CSV a piece of a recording on disk holds: a few MB of text.
constexpr qint64 kCsvPieceSamples = 16384;

template <typename T>
std::vector<T> slice(const std::vector<T> &v, qint64 from, qint64 count) {
    // Blocks of one recording may differ in length. One that ends at or before `from` gives an
    // empty piece; without this check begin() + from would lie out of range.
    if (from >= qint64(v.size())) return {};
    const auto begin = v.begin() + from;
    return std::vector<T>(begin, begin + std::min<qint64>(count, qint64(v.size()) - from));
}

}  // namespace

// The status words count like a channel, but a channel outside the set is passed over even if its
// vector holds words.
qint64 datSampleCount(const DatRecording &rec) {
    size_t longest = rec.status.size();
    for (int k = 0; k < kScopeChannels; ++k)
        if (rec.chset.BLCHENARY[size_t(k)]) longest = std::max(longest, rec.ch[size_t(k)].size());
    return qint64(longest);
}

int datPartCount(qint64 samples) {
    // Rounded up: 65,535 samples fit one file, 65,536 give (65,536 + 65,534) / 65,535 = 2. An
    // empty recording still gets one file.
    return samples <= kDatMaxSamples ? 1 : int((samples + kDatMaxSamples - 1) / kDatMaxSamples);
}

std::vector<DatRecording> splitDat(const DatRecording &rec, qint64 perPart) {
    const qint64 total = datSampleCount(rec);
    if (total <= perPart) return {rec};
    std::vector<DatRecording> parts;
    // `perPart` must be above 0, as the loop advances by it. With 70,000 samples and the default,
    // the parts start at 0 and 65,535 and the second holds 4,465.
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
    // A single file keeps the chosen name, whether or not it exists already.
    if (parts <= 1) return {path};
    const QString base = baseOf(path);
    // One taken name rejects the whole set, so that all parts share a base: for two parts of
    // "run.dat" beside an existing "run.part2.dat" the result is "run-2.part1.dat" and
    // "run-2.part2.dat".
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
        // No `truncated` is asked for, because splitDat keeps each part within kDatMaxSamples. A
        // name enters `written` only after its file is saved, so after a failure the list tells
        // which parts are on disk.
        if (!saveDat(names[qsizetype(i)], parts[i], error, nullptr, texts)) return false;
        if (written) *written << names[qsizetype(i)];
    }
    return true;
}

QString partsSavedMessage(const DatRecording &rec, const QStringList &written, const LangTables *texts) {
    return partsSavedMessage(datSampleCount(rec), written, texts);
}

QString partsSavedMessage(qint64 samples, const QStringList &written, const LangTables *texts) {
    QStringList shown;
    for (const QString &f : written) shown << QDir::toNativeSeparators(f);
    return uiText(texts, ScopeTx::ScopePartsSaved).arg(samples).arg(kDatMaxSamples).arg(written.size()) +
           QLatin1Char('\n') + shown.join(QLatin1Char('\n'));
}

QStringList datPartFiles(const QString &first) {
    static const QRegularExpression part1(QStringLiteral("^(.*)\\.part1\\.dat$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = part1.match(first);
    if (!m.hasMatch()) return {first};
    QStringList files{first};
    // The search stops at the first gap: with parts 1, 2 and 4 present, the list ends at 2. Later
    // names come from partName, so their ending is lower case even if that of `first` is not.
    for (int n = 2; QFileInfo::exists(partName(m.captured(1), n)); ++n) files << partName(m.captured(1), n);
    return files;
}

std::optional<DatRecording> joinDat(const std::vector<DatRecording> &parts, QString *error) {
    // An empty list is answered without touching `error`.
    if (parts.empty()) return std::nullopt;
    DatRecording all = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        const DatRecording &p = parts[i];
        // `all` keeps the interval and channel set of part 1 while it grows, so each part is
        // compared with the first one, not with its neighbour.
        if (!sameLayout(all.chset, all.interval, p.chset, p.interval)) {
            if (error) *error = notOneRecording(qsizetype(i + 1));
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
    // The texts of joinDat name no file, so the first file's name is put before them. value(0)
    // yields an empty string for an empty list, where files[0] would be out of range.
    QString why;
    std::optional<DatRecording> all = joinDat(parts, &why);
    if (!all && error) *error = QDir::toNativeSeparators(files.value(0)) + QStringLiteral(": ") + why;
    return all;
}

std::optional<DatSource> openDatParts(const QStringList &files, QString *error, const LangTables *texts) {
    DatSource source;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &f = files[i];
        // The checks of loadDat, with the header alone read.
        if (const FileResult r = checkRegularFile(f, kDatMaxFileBytes); !r) {
            if (error) *error = r.worded(texts);
            return std::nullopt;
        }
        const FileData start = readRegularFilePart(f, 0, kDatHeaderBytes);
        if (!start.result) {
            if (error) *error = start.result.worded(texts);
            return std::nullopt;
        }
        QString why;
        // The real file size goes along, so a file shorter than its header announces is refused
        // here, although only the first 48 bytes were read.
        const std::optional<DatHeader> head = decodeDatHeader(start.bytes, start.fileSize, &why, texts);
        if (!head) {
            if (error) *error = Reason(FilesTx::FsNamed, {QDir::toNativeSeparators(f), why}).worded(texts);
            return std::nullopt;
        }
        if (i == 0) {
            source.chset = head->chset;
            source.interval = head->interval;
        } else if (!sameLayout(source.chset, source.interval, head->chset, head->interval)) {
            if (error)
                *error = QDir::toNativeSeparators(files[0]) + QStringLiteral(": ") + notOneRecording(i + 1);
            return std::nullopt;
        }
        // Spans are added in the order of the files, which makes each block's list one continuous
        // run of samples. An empty block adds no span.
        for (int b = 0; b < DatSource::kBlocks; ++b)
            if (head->blockWords(b) > 0)
                source.blocks[size_t(b)].push_back({f, head->blockOffset(b), head->blockWords(b)});
    }
    return source;
}

qint64 DatSource::blockWords(int block) const {
    qint64 words = 0;
    for (const Span &s : blocks[size_t(block)]) words += s.words;
    return words;
}

qint64 DatSource::samples() const {
    qint64 longest = blockWords(kScopeChannels);
    for (int k = 0; k < kScopeChannels; ++k)
        if (chset.BLCHENARY[size_t(k)]) longest = std::max(longest, blockWords(k));
    return longest;
}

std::optional<DatRecording> DatSource::slice(qint64 from, qint64 count, QString *error) const {
    DatRecording piece;
    piece.chset = chset;
    piece.interval = interval;
    for (int b = 0; b < kBlocks; ++b) {
        if (b < kScopeChannels && !chset.BLCHENARY[size_t(b)]) continue;
        std::vector<UWORD> &out = b == kScopeChannels ? piece.status : piece.ch[size_t(b)];
        // `end` is cut at the block's own length, so a block that is over before `from` stays
        // empty while longer ones still deliver.
        const qint64 end = std::min(from + count, blockWords(b));
        if (end <= from) continue;
        out.reserve(size_t(end - from));
        qint64 first = 0;  // sample number of the span's first word
        for (const Span &s : blocks[size_t(b)]) {
            // `lo` and `hi` count samples of the whole block. With spans of 65,535 and 4,465
            // words, 1,000 samples from 65,000 on take 535 words at offset + 130,000 bytes in the
            // first file and 465 from the start of the second span.
            const qint64 lo = std::max(from, first), hi = std::min(end, first + s.words);
            if (lo < hi) {
                const FileData part =
                    readRegularFilePart(s.file, s.offset + 2 * (lo - first), 2 * (hi - lo), links);
                // A short read must not pass, or this block's later samples would move against
                // those of the other channels.
                if (!part.result || part.bytes.size() != 2 * (hi - lo)) {
                    if (error)
                        *error = !part.result ? part.result.message
                                              : QStringLiteral(
                                                    "%1 changed while it was read: it is shorter than "
                                                    "when it was opened.")
                                                    .arg(QDir::toNativeSeparators(s.file));
                    return std::nullopt;
                }
                // Low byte first: 0x34, 0x12 gives 0x1234. The quint8 casts prevent a byte of 0x80
                // or more from being sign-extended.
                for (qsizetype i = 0; i < part.bytes.size(); i += 2)
                    out.push_back(UWORD(quint8(part.bytes[i]) | (quint8(part.bytes[i + 1]) << 8)));
            }
            first += s.words;
        }
    }
    return piece;
}

bool saveDatParts(const QString &path, const DatSource &source, QString *error, QStringList *written,
                  const LangTables *texts) {
    if (written) written->clear();
    const int parts = datPartCount(source.samples());
    const QStringList names = datPartNames(path, parts);
    for (int i = 0; i < parts; ++i) {
        // Multiplied in 64 bits, so that the start of a late part cannot overflow an int. The
        // piece lives for one pass, so no two parts are held at once.
        const std::optional<DatRecording> piece =
            source.slice(qint64(i) * kDatMaxSamples, kDatMaxSamples, error);
        if (!piece || !saveDat(names[i], *piece, error, nullptr, texts)) return false;
        if (written) *written << names[i];
    }
    return true;
}

bool saveCsv(const QString &path, const DatSource &source, QString *error, const LangTables *texts) {
    // Carries the reason of a failed read out of the callback, which can only answer false. It
    // stays empty when the writing itself failed.
    QString unread;
    const FileResult r = writeFileSafely(
        path,
        [&](QIODevice &out) {
            DatRecording head;
            head.chset = source.chset;
            QByteArray text = csvHeader(head);
            const qint64 total = source.samples();
            for (qint64 from = 0; from < total; from += kCsvPieceSamples) {
                const std::optional<DatRecording> piece = source.slice(from, kCsvPieceSamples, &unread);
                if (!piece) return false;
                appendCsvRows(text, *piece, from);
                if (out.write(text) != text.size()) return false;
                // Rows already written must leave the buffer before the next piece is appended.
                // The first write carried the header together with the first rows.
                text.resize(0);
            }
            // A recording without samples skips the loop, and its header goes out here; otherwise
            // the buffer is empty by now.
            return out.write(text) == text.size();
        },
        MissingFolder::Refuse);
    if (!r && error)
        *error = unread.isEmpty() ? r.worded(texts) : unread + QLatin1Char(' ') + r.worded(texts);
    return r.ok();
}
