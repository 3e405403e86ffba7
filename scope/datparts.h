#pragma once
// Recordings longer than one .dat file holds (kDatMaxSamples per block): saved as consecutive parts,
// each a valid .dat file on its own, and joined again for export. A recording on disk (the parts of a
// saved one, or the recording folder of a run) is read piece by piece (DatSource), so that saving it
// as parts or as CSV takes memory in proportion to one part, not to the recording. Any thread; no
// dialogs.
//
// Names: a recording that fits is saved under the chosen name, as always. A longer one is saved as
// "<base>.part1.dat", "<base>.part2.dat", … beside the chosen name (base: the chosen name without
// ".dat"); when any of those names is taken, "<base>-2.part1.dat" …, "<base>-3…" and so on, so that
// no existing file is overwritten.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "files/safefile.h"
#include "scope/datfile.h"

// A recording whose words are in files: where each block lies, nothing read yet.
struct DatSource {
    static constexpr int kBlocks = kScopeChannels + 1;  // channels 1..8, then the run-status words
    // Consecutive words of a block in one file, from byte `offset` on.
    struct Span {
        QString file;
        qint64 offset = 0;
        qint64 words = 0;
    };

    TChSet chset;  // BLCHENARY: channel recorded
    UWORD interval = 100;
    std::array<std::vector<Span>, kBlocks> blocks;  // empty for a channel not recorded
    FileLinks links = FileLinks::Follow;            // how the files are opened

    qint64 blockWords(int block) const;
    // Samples of the longest block (datSampleCount of the whole recording).
    qint64 samples() const;
    // Samples [from, from + count) of every block, each cut where it ends: a recording as splitDat
    // cuts it. Refused (nullopt, `error` names the file) when a file can no longer be read as it was
    // when the source was made (shortened, replaced by something else).
    std::optional<DatRecording> slice(qint64 from, qint64 count, QString *error) const;
};

// Samples of the longest block of `rec`.
qint64 datSampleCount(const DatRecording &rec);
// The number of files a recording of `samples` samples is saved as.
int datPartCount(qint64 samples);
// `rec` cut into consecutive parts of at most `perPart` samples (sample n of the recording is
// sample n mod perPart of part n div perPart); one part when it fits.
std::vector<DatRecording> splitDat(const DatRecording &rec, qint64 perPart = kDatMaxSamples);
// The names the `parts` parts of a recording saved as `path` get (see above).
QStringList datPartNames(const QString &path, int parts);
// Saves `rec` as one file at `path` or, when longer than a file holds, as parts; `written` (may be
// null) gets the names in order. A failure names the file; parts written before it stay.
// `error` is in the language of `texts` (English when null).
bool saveDatParts(const QString &path, const DatRecording &rec, QString *error,
                  QStringList *written = nullptr, const LangTables *texts = nullptr);
// The same for a recording on disk, read one part at a time.
bool saveDatParts(const QString &path, const DatSource &source, QString *error,
                  QStringList *written = nullptr, const LangTables *texts = nullptr);
// saveCsv of a recording on disk, written piece by piece (gain 1, as a loaded file is drawn).
bool saveCsv(const QString &path, const DatSource &source, QString *error, const LangTables *texts = nullptr);
// What the user is told after a save in parts: how many samples and which files.
// In the language of `texts` (English when null).
QString partsSavedMessage(const DatRecording &rec, const QStringList &written,
                          const LangTables *texts = nullptr);
QString partsSavedMessage(qint64 samples, const QStringList &written, const LangTables *texts = nullptr);

// The files of a saved recording that starts with `first`: `first` alone, or, when it is named
// "<base>.part1.dat", it and the parts that follow it in order, as far as they exist.
QStringList datPartFiles(const QString &first);
// Joins consecutive parts into one recording; refused (nullopt, `error` says why) when they differ
// in interval or channel set.
std::optional<DatRecording> joinDat(const std::vector<DatRecording> &parts, QString *error);
// Loads the files in order and joins them.
std::optional<DatRecording> loadDatParts(const QStringList &files, QString *error);
// The same files as a source, only their headers read: refused as loadDatParts refuses them (a file
// that cannot be read, a header that does not hold, parts that do not belong together).
std::optional<DatSource> openDatParts(const QStringList &files, QString *error,
                                      const LangTables *texts = nullptr);
