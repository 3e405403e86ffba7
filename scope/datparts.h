#pragma once
// Recordings longer than one .dat file holds (kDatMaxSamples per block): saved as consecutive parts,
// each a valid .dat file on its own, and joined again for export. Any thread; no dialogs.
//
// Names: a recording that fits is saved under the chosen name, as always. A longer one is saved as
// "<base>.part1.dat", "<base>.part2.dat", … beside the chosen name (base: the chosen name without
// ".dat"); when any of those names is taken, "<base>-2.part1.dat" …, "<base>-3…" and so on, so that
// no existing file is overwritten.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "scope/datfile.h"

// Samples of the longest block of `rec`.
qint64 datSampleCount(const DatRecording &rec);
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
// What the user is told after a save in parts: how many samples and which files.
// In the language of `texts` (English when null).
QString partsSavedMessage(const DatRecording &rec, const QStringList &written,
                          const LangTables *texts = nullptr);

// The files of a saved recording that starts with `first`: `first` alone, or, when it is named
// "<base>.part1.dat", it and the parts that follow it in order, as far as they exist.
QStringList datPartFiles(const QString &first);
// Joins consecutive parts into one recording; refused (nullopt, `error` says why) when they differ
// in interval or channel set.
std::optional<DatRecording> joinDat(const std::vector<DatRecording> &parts, QString *error);
// Loads the files in order and joins them.
std::optional<DatRecording> loadDatParts(const QStringList &files, QString *error);
