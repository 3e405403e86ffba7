#pragma once
// Scope data files (*.dat) and CSV export. Any thread; no dialogs: failures come back as texts.
//
// A .dat file, every number an unsigned 16-bit little-endian word:
//   offset  0: 8 words  sample count of channels 1..8 (0 = channel not recorded)
//   offset 16: 8 words  monitor-variable index of channels 1..8 (low byte used, recorded channels only)
//   offset 32: 1 word   sampling interval in ms
//   offset 34: 1 word   number of run-status words
//   offset 36: 12 bytes zero
//   offset 48: one block of raw words per recorded channel in channel order, then the status words.
#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "scope/scopeformat.h"

struct LangTables;

constexpr int kDatHeaderBytes = 48;
constexpr int kDatHeadWords = 18;  // DatFileHead: the first 36 bytes
constexpr int kDatMaxSamples = 65535;
// The largest file the format can describe: the header and nine full blocks. Larger files are refused
// unread.
constexpr qint64 kDatMaxFileBytes = kDatHeaderBytes + 9 * qint64(kDatMaxSamples) * 2;

// All samples of a recording, raw words as the drive sent them.
struct DatRecording {
    TChSet chset;  // BLCHENARY: channel recorded; UBSTAIDXARY etc.: its monitor variable
    UWORD interval = 100;
    std::array<std::vector<UWORD>, kScopeChannels> ch;
    std::vector<UWORD> status;

    bool anyChannelSamples() const;
};

struct DatEncoded {
    QByteArray bytes;
    bool truncated = false;  // longer than kDatMaxSamples: only the most recent ones are in `bytes`
};
// The file image of a recording. Blocks longer than 65,535 words keep their most recent 65,535.
DatEncoded encodeDat(const DatRecording &rec);

// The header of a .dat file, checked.
struct DatHeader {
    TChSet chset;  // BLCHENARY: the channel's count is not 0
    UWORD interval = 100;
    std::array<UWORD, kScopeChannels> counts{};
    UWORD statusCount = 0;

    // Words of block `block`: channels 0..7, then (kScopeChannels) the run-status words.
    qint64 blockWords(int block) const;
    // Byte offset of that block in the file.
    qint64 blockOffset(int block) const;
};
// Parses the header at the start of `bytes`, the beginning of a file of `fileSize` bytes. Refused
// (nullopt, `error` says why): shorter than 48 bytes or than its header announces, a recorded
// channel's variable index above 63, an interval of 0. The refusal is in the language of `texts`
// (English when null).
std::optional<DatHeader> decodeDatHeader(const QByteArray &bytes, qint64 fileSize, QString *error,
                                         const LangTables *texts = nullptr);
// Parses a file image; refused as decodeDatHeader refuses. The refusal is in the language of `texts`
// (English when null); so is loadDat's.
std::optional<DatRecording> decodeDat(const QByteArray &bytes, QString *error,
                                      const LangTables *texts = nullptr);

// Writes `rec` to `path` through a temporary file renamed into place: a failure leaves an existing
// file whole. `truncated` (may be null) tells that only the most recent 65,535 samples were saved.
// Like every writer here, `error` is in the language of `texts` (English when null).
bool saveDat(const QString &path, const DatRecording &rec, QString *error, bool *truncated = nullptr,
             const LangTables *texts = nullptr);
// Reads a regular file of at most kDatMaxFileBytes and decodes it; `error` names the file.
std::optional<DatRecording> loadDat(const QString &path, QString *error, const LangTables *texts = nullptr);

// Text for a save that had to drop the oldest samples; `samples` is the recording's length.
QString truncatedSaveMessage(const DatRecording &rec);
QString truncatedSaveMessage(qint64 samples);

// CSV of a recording: "time_ms", one column per recorded channel named after its variable with its
// sign class, decimals and gain in the header, then "status". Values are raw × gain in the channel's
// sign and decimals (FormatDat rules, full value); the status word as 0xNNNN. `gains` holds, per
// channel and sample, the gain the sample was drawn with (empty: gain 1, as a loaded file is drawn).
struct CsvGains {
    std::array<std::vector<UBYTE>, kScopeChannels> perSample;
};
QByteArray csvText(const DatRecording &rec, const CsvGains &gains = {});
// The two parts of csvText, for a recording written piece by piece: its first line (`rec` gives the
// channel set and the gains), and the rows of `piece`, whose blocks hold the samples of the
// recording from sample `first` on (row n at n × interval; gains indexed by n).
QByteArray csvHeader(const DatRecording &rec, const CsvGains &gains = {});
void appendCsvRows(QByteArray &out, const DatRecording &piece, qint64 first, const CsvGains &gains = {});
bool saveCsv(const QString &path, const DatRecording &rec, QString *error, const CsvGains &gains = {},
             const LangTables *texts = nullptr);

// Writes `data` to `path` through a temporary file in the same folder, every write checked
// (writeFileSafely); the folder must exist, and what is at `path` must be a regular file or nothing.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error,
                         const LangTables *texts = nullptr);
