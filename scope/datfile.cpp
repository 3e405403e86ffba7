/*
 * Converts recordings to and from the binary data file and writes them as CSV. The binary form is
 * a header of little-endian words (eight channel counts, eight variable indexes, interval, status
 * count) followed by the channel blocks in order and the status block last. Saving encodes the
 * whole file in memory and then hands it to the safe file writer; loading validates the header
 * against the file size before any sample is read. The CSV side can work in pieces: the header
 * line comes first, then rows numbered from the piece's first sample.
 */
#include "scope/datfile.h"

#include <QDir>

#include <algorithm>
#include <cstdio>

#include "files/filetexts.h"
#include "files/safefile.h"
#include "link/registers.h"
#include "scope/scopetexts.h"

namespace {

// Low byte first; the buffer must already reach offset + 1.
void putWord(QByteArray &out, int offset, UWORD w) {
    out[offset] = char(w & 0xFF);
    out[offset + 1] = char(w >> 8);
}

// The quint8 casts matter where char is signed: a low byte of 0x80 would otherwise extend its sign
// over the high byte. Bytes 34 12 give 0x1234. Bounds are the caller's duty.
UWORD wordAt(const QByteArray &in, qsizetype offset) {
    return UWORD(quint8(in[offset]) | (quint8(in[offset + 1]) << 8));
}

void appendWords(QByteArray &out, const std::vector<UWORD> &words, size_t from) {
    for (size_t i = from; i < words.size(); ++i) {
        out.append(char(words[i] & 0xFF));
        out.append(char(words[i] >> 8));
    }
}

// Index of the first word to save: a series 5 words over the limit starts at 5, so the oldest are
// dropped and the newest kept.
size_t keptFrom(const std::vector<UWORD> &words) {
    return words.size() > size_t(kDatMaxSamples) ? words.size() - size_t(kDatMaxSamples) : 0;
}

}  // namespace

// Status words alone do not count, nor do words of a channel that is not enabled.
bool DatRecording::anyChannelSamples() const {
    for (int k = 0; k < kScopeChannels; ++k)
        if (chset.BLCHENARY[size_t(k)] && !ch[size_t(k)].empty()) return true;
    return false;
}

DatEncoded encodeDat(const DatRecording &rec) {
    DatEncoded enc;
    QByteArray &out = enc.bytes;
    out = QByteArray(kDatHeaderBytes, '\0');
    for (int k = 0; k < kScopeChannels; ++k) {
        const auto &words = rec.ch[size_t(k)];
        const bool recorded = rec.chset.BLCHENARY[size_t(k)];
        const size_t from = keptFrom(words);
        if (recorded && from > 0) enc.truncated = true;
        // A count of 0 is the file's only mark for a channel that was not recorded, so an enabled
        // channel without samples reads back as disabled. The variable index is written either
        // way.
        putWord(out, 2 * k, recorded ? UWORD(words.size() - from) : 0);
        putWord(out, 16 + 2 * k, rec.chset.UBSTAIDXARY[size_t(k)]);
    }
    putWord(out, 32, rec.interval);
    const size_t statusFrom = keptFrom(rec.status);
    if (statusFrom > 0) enc.truncated = true;
    putWord(out, 34, UWORD(rec.status.size() - statusFrom));
    // Must use the same enable test and the same cut as the counts above, or every later block
    // would be read from the wrong offset.
    for (int k = 0; k < kScopeChannels; ++k)
        if (rec.chset.BLCHENARY[size_t(k)]) appendWords(out, rec.ch[size_t(k)], keptFrom(rec.ch[size_t(k)]));
    appendWords(out, rec.status, statusFrom);
    return enc;
}

// Blocks 0 to kScopeChannels - 1 are channels, kScopeChannels is the status series; other numbers
// have no words.
qint64 DatHeader::blockWords(int block) const {
    if (block < 0 || block > kScopeChannels) return 0;
    return block == kScopeChannels ? statusCount : counts[size_t(block)];
}

// Sums the blocks before this one, two bytes a word: with counts 3 and 2, block 2 starts 10 bytes
// after the header. Passing kScopeChannels + 1 gives the end of the data.
qint64 DatHeader::blockOffset(int block) const {
    qint64 at = kDatHeaderBytes;
    for (int b = 0; b < block && b <= kScopeChannels; ++b) at += 2 * blockWords(b);
    return at;
}

// `bytes` needs to hold only the header, while `fileSize` is the length of the whole file, so a
// header can be checked without loading the samples.
std::optional<DatHeader> decodeDatHeader(const QByteArray &bytes, qint64 fileSize, QString *error,
                                         const LangTables *texts) {
    auto fail = [&](const QString &why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (bytes.size() < kDatHeaderBytes || fileSize < kDatHeaderBytes)
        return fail(uiText(texts, ScopeTx::DatTooShort).arg(std::min<qint64>(fileSize, bytes.size())));
    DatHeader head;
    for (int k = 0; k < kScopeChannels; ++k) {
        head.counts[size_t(k)] = wordAt(bytes, 2 * k);
        const UWORD idx = wordAt(bytes, 16 + 2 * k);
        // Skipped before the index check, so an odd variable index on an empty channel does not
        // refuse the file.
        if (head.counts[size_t(k)] == 0) continue;
        // Only the low byte selects the variable; the high byte is ignored. The range is checked
        // before setIndex() receives it.
        if ((idx & 0xFF) >= reg::MONITOR_COUNT)
            return fail(uiText(texts, ScopeTx::DatBadVariable).arg(k + 1).arg(idx & 0xFF));
        head.chset.BLCHENARY[size_t(k)] = true;
        head.chset.setIndex(k, UBYTE(idx & 0xFF));
    }
    head.interval = wordAt(bytes, 32);
    // Cursor readouts divide by the interval, so zero must not get past here.
    if (head.interval == 0) return fail(uiText(texts, ScopeTx::DatZeroInterval));
    head.statusCount = wordAt(bytes, 34);
    const qint64 need = head.blockOffset(kScopeChannels + 1);
    // A longer file is accepted and its extra bytes are never read.
    if (fileSize < need) return fail(uiText(texts, ScopeTx::DatShorterThanHeader).arg(fileSize).arg(need));
    return head;
}

std::optional<DatRecording> decodeDat(const QByteArray &bytes, QString *error, const LangTables *texts) {
    const std::optional<DatHeader> head = decodeDatHeader(bytes, bytes.size(), error, texts);
    if (!head) return std::nullopt;
    DatRecording rec;
    rec.chset = head->chset;
    rec.interval = head->interval;
    // No bounds checks are needed in this loop: the header was checked against bytes.size(), and
    // the blocks are read in the order encodeDat() wrote them.
    qsizetype at = kDatHeaderBytes;
    for (int b = 0; b <= kScopeChannels; ++b) {
        auto &words = b == kScopeChannels ? rec.status : rec.ch[size_t(b)];
        words.resize(size_t(head->blockWords(b)));
        for (auto &w : words) {
            w = wordAt(bytes, at);
            at += 2;
        }
    }
    return rec;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error,
                         const LangTables *texts) {
    const FileResult written = writeFileSafely(path, data, MissingFolder::Refuse);
    if (!written && error) *error = written.worded(texts);
    return written.ok();
}

bool saveDat(const QString &path, const DatRecording &rec, QString *error, bool *truncated,
             const LangTables *texts) {
    const DatEncoded enc = encodeDat(rec);
    // Set before the write, so it is filled in even when writing fails.
    if (truncated) *truncated = enc.truncated;
    return writeFileAtomically(path, enc.bytes, error, texts);
}

std::optional<DatRecording> loadDat(const QString &path, QString *error, const LangTables *texts) {
    const FileData file = readRegularFile(path, kDatMaxFileBytes);
    if (!file.result) {
        if (error) *error = file.result.worded(texts);
        return std::nullopt;
    }
    QString why;
    std::optional<DatRecording> rec = decodeDat(file.bytes, &why, texts);
    // Decoding errors do not know the file, so its path is added here.
    if (!rec && error) *error = Reason(FilesTx::FsNamed, {QDir::toNativeSeparators(path), why}).worded(texts);
    return rec;
}

QString truncatedSaveMessage(const DatRecording &rec) {
    size_t longest = rec.status.size();
    for (const auto &c : rec.ch) longest = std::max(longest, c.size());
    return truncatedSaveMessage(qint64(longest));
}

QString truncatedSaveMessage(qint64 samples) {
    return QStringLiteral(
               "The recording holds %1 samples; a data file holds at most %2, so the most recent "
               "%2 were saved.")
        .arg(samples)
        .arg(kDatMaxSamples);
}

namespace {

// Column titles contain commas and need the quotes; an inner quote is doubled, so a"b becomes
// "a""b".
QString quoted(const QString &s) {
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

QByteArray csvHeader(const DatRecording &rec, const CsvGains &gains) {
    const TChSet &cs = rec.chset;
    QStringList head{QStringLiteral("time_ms")};
    for (int k = 0; k < kScopeChannels; ++k) {
        if (!cs.BLCHENARY[size_t(k)]) continue;
        const auto &g = gains.perSample[size_t(k)];
        // A channel without a gain list is taken as gain 1, as in appendCsvRows(). Gains 2, 2, 5
        // are titled "gain 2..5".
        QString gain = QStringLiteral("gain 1");
        if (!g.empty()) {
            const auto [lo, hi] = std::minmax_element(g.begin(), g.end());
            gain = *lo == *hi ? QStringLiteral("gain %1").arg(*lo)
                              : QStringLiteral("gain %1..%2").arg(*lo).arg(*hi);
        }
        const UBYTE sign = cs.UBSIGNARY[size_t(k)];
        // The remainder keeps the sign code within the three entries it may select in STR_SIGN.
        head << quoted(QStringLiteral("Ch%1 %2 [%3, %4 decimals, %5]")
                           .arg(k + 1)
                           .arg(variableName(cs.UBSTAIDXARY[size_t(k)]), STR_SIGN[sign % 3])
                           .arg(cs.UBDOTARY[size_t(k)])
                           .arg(gain));
    }
    head << QStringLiteral("status");
    return head.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// `first` is the recording's sample number of the piece's row 0. Words are indexed within the
// piece, but times and gains by the whole recording: first = 1000 and i = 2 at 10 ms give time
// 10020 and gain entry 1002.
void appendCsvRows(QByteArray &out, const DatRecording &piece, qint64 first, const CsvGains &gains) {
    const TChSet &cs = piece.chset;
    size_t rows = piece.status.size();
    for (int k = 0; k < kScopeChannels; ++k)
        if (cs.BLCHENARY[size_t(k)]) rows = std::max(rows, piece.ch[size_t(k)].size());
    char status[8];
    for (size_t i = 0; i < rows; ++i) {
        const qint64 n = first + qint64(i);
        out += QByteArray::number(n * piece.interval);
        for (int k = 0; k < kScopeChannels; ++k) {
            if (!cs.BLCHENARY[size_t(k)]) continue;
            // The comma goes out before the length test, so a channel that ended early leaves an
            // empty cell and later columns stay aligned.
            out += ',';
            const auto &words = piece.ch[size_t(k)];
            if (i >= words.size()) continue;
            const auto &g = gains.perSample[size_t(k)];
            const int gain = n < qint64(g.size()) ? g[size_t(n)] : 1;
            const UBYTE sign = cs.UBSIGNARY[size_t(k)];
            // Widened to 64 bits before multiplying, so raw value times gain is not cut: 30000 ×
            // 100 gives 3000000.
            out += formatReadout(qint64(signedValue(words[i], sign)) * gain, sign, cs.UBDOTARY[size_t(k)])
                       .toLatin1();
        }
        out += ',';
        if (i < piece.status.size()) {
            std::snprintf(status, sizeof status, "0x%.4X", unsigned(piece.status[i]));
            out += status;
        }
        out += "\r\n";
    }
}

QByteArray csvText(const DatRecording &rec, const CsvGains &gains) {
    QByteArray out = csvHeader(rec, gains);
    appendCsvRows(out, rec, 0, gains);
    return out;
}

bool saveCsv(const QString &path, const DatRecording &rec, QString *error, const CsvGains &gains,
             const LangTables *texts) {
    return writeFileAtomically(path, csvText(rec, gains), error, texts);
}
