// Fuzz entry for the scope's .dat loader and the recovery reader. Any byte string is either refused
// with a reason or decoded into a recording whose counts match the file, and which encodes and decodes
// back to itself; loading the same bytes from a file gives the same answer, whole or piece by piece
// (openDatParts, as export reads it). The recovery reader gets
// the input cut into RunInfo.ini and the recording files: what it accepts holds at most the most
// recent 65,535 words of each file, and it tells how many the longest file held.
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzinput.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recorder.h"
#include "scope/samplestore.h"

namespace {

void checkDecoded(const QByteArray &bytes) {
    QString error;
    const std::optional<DatRecording> rec = decodeDat(bytes, &error);
    if (!rec) {
        FUZZ_CHECK(!error.isEmpty());
        return;
    }
    FUZZ_CHECK(rec->interval != 0);
    const DatEncoded enc = encodeDat(*rec);
    FUZZ_CHECK(!enc.truncated);  // a decoded file never holds more than 65,535 words per block
    const std::optional<DatRecording> again = decodeDat(enc.bytes, &error);
    FUZZ_CHECK(again && again->ch == rec->ch && again->status == rec->status &&
               again->interval == rec->interval);
    // What the window and the cursors do with a loaded file must stay in bounds.
    SampleStore store;
    store.setRecording(*rec);
    for (int s = 0; s <= kStatusSeries; ++s) (void)store.visiblePoints(s, -1000, 1e7, 64);
    (void)store.zoomAllExtent();
}

// The same bytes through the file: the loader reads them by name within its limit.
void checkLoaded(const QByteArray &bytes, const uint8_t *data, size_t size) {
    static const QString path = fuzzScratchPath("in.dat");
    writeFuzzInput(path, data, size);
    QString error;
    const std::optional<DatRecording> fromFile = loadDat(path, &error);
    const std::optional<DatRecording> fromMemory = decodeDat(bytes, nullptr);
    FUZZ_CHECK(fromFile.has_value() == (fromMemory.has_value() && bytes.size() <= kDatMaxFileBytes));
    FUZZ_CHECK(fromFile || error.contains(path));
    if (fromFile) FUZZ_CHECK(fromFile->ch == fromMemory->ch && fromFile->status == fromMemory->status);
    const std::optional<DatSource> source = openDatParts({path}, &error);
    FUZZ_CHECK(source.has_value() == fromFile.has_value());
    if (!source) return;
    FUZZ_CHECK(source->samples() == datSampleCount(*fromFile));
    // In pieces of a prime length, so that pieces end anywhere in a block.
    constexpr qint64 kPiece = 4093;
    DatRecording joined = *source->slice(0, 0, &error);
    for (qint64 from = 0; from < source->samples(); from += kPiece) {
        const std::optional<DatRecording> piece = source->slice(from, kPiece, &error);
        FUZZ_CHECK(piece.has_value());
        for (int k = 0; k < kScopeChannels; ++k)
            joined.ch[size_t(k)].insert(joined.ch[size_t(k)].end(), piece->ch[size_t(k)].begin(),
                                        piece->ch[size_t(k)].end());
        joined.status.insert(joined.status.end(), piece->status.begin(), piece->status.end());
    }
    FUZZ_CHECK(joined.ch == fromFile->ch && joined.status == fromFile->status);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    writeFuzzInput(path, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// Byte 0: length of RunInfo.ini's text, which follows; byte 1 bit 0: a long status file (the rest
// repeated past what a data file holds). The rest is every channel file and the status file.
void checkRecovered(const uint8_t *data, size_t size) {
    static const QString dir = [] {
        const QString d = fuzzScratchPath("recover");
        QDir().mkpath(d);
        return d;
    }();
    if (size < 2) return;
    const size_t infoLength = std::min<size_t>(data[0], size - 2);
    const bool longStatus = data[1] & 1;
    const QByteArray info(reinterpret_cast<const char *>(data + 2), qsizetype(infoLength));
    const QByteArray words(reinterpret_cast<const char *>(data + 2 + infoLength),
                           qsizetype(size - 2 - infoLength));
    writeFile(ScopeRecorder::runInfoName(dir), info);
    for (int n = 1; n < kRecordFiles; ++n) writeFile(ScopeRecorder::fileName(dir, n), words);
    QByteArray status = words;
    if (longStatus && !words.isEmpty())
        while (status.size() <= 2 * qsizetype(kDatMaxSamples)) status += words;
    writeFile(ScopeRecorder::fileName(dir, kRecordFiles), status);

    QString error;
    qint64 recorded = -1;
    const std::optional<DatRecording> rec = ScopeRecorder::recover(dir, &error, &recorded);
    if (!rec) {
        FUZZ_CHECK(!error.isEmpty());
        return;
    }
    FUZZ_CHECK(rec->interval != 0);
    FUZZ_CHECK(recorded == status.size() / 2);
    // Every sample is recovered, up to the bound of one file's read; a save later splits it into parts.
    constexpr auto kKept = ScopeRecorder::kRecoverMaxSamples;
    FUZZ_CHECK(rec->status.size() == size_t(std::min<qint64>(recorded, kKept)));
    for (int k = 0; k < kScopeChannels; ++k) {
        const size_t expected = rec->chset.BLCHENARY[size_t(k)] ? size_t(words.size() / 2) : 0;
        FUZZ_CHECK(rec->ch[size_t(k)].size() == std::min<size_t>(expected, size_t(kKept)));
        FUZZ_CHECK(rec->chset.UBSTAIDXARY[size_t(k)] < 64);
    }
    // The most recent words are the ones kept.
    if (!rec->status.empty()) {
        const qsizetype last = (status.size() / 2 - 1) * 2;
        FUZZ_CHECK(rec->status.back() == UWORD(quint8(status[last]) | (quint8(status[last + 1]) << 8)));
    }
    // Saved as parts, each a whole .dat file, together every sample.
    qint64 inParts = 0;
    for (const DatRecording &part : splitDat(*rec)) {
        const DatEncoded enc = encodeDat(part);
        FUZZ_CHECK(!enc.truncated && enc.bytes.size() <= kDatMaxFileBytes);
        inParts += datSampleCount(part);
    }
    FUZZ_CHECK(inParts == datSampleCount(*rec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDecoded(bytes);
    checkLoaded(bytes, data, size);
    checkRecovered(data, size);
    return 0;
}
