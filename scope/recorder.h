#pragma once
// ScopeRecorder: the nine recording files of a run, dat/temp/Ch1Dat.tmp … Ch9Dat.tmp (channels 1..8,
// then the run-status words), each a headerless sequence of little-endian 16-bit words, one per
// sample. Beside them RunInfo.ini holds the run's channel set and interval, written at start, so that
// a run cut short by a crash or a power loss can still be saved as a .dat file (recover()).
//
// Threads: start()/close() on the controlling thread while no sample is processed; append() on the
// thread that processes samples (the link thread during a run). Not shared otherwise.
#include <QFile>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "core/appdirs.h"
#include "scope/datfile.h"

constexpr int kRecordFiles = kScopeChannels + 1;

class ScopeRecorder {
  public:
    // `dir` relative to the current directory unless absolute.
    explicit ScopeRecorder(QString dir = defaultDir());
    ~ScopeRecorder();
    ScopeRecorder(const ScopeRecorder &) = delete;
    ScopeRecorder &operator=(const ScopeRecorder &) = delete;

    // dat/temp in the working folder (core/appdirs.h).
    static QString defaultDir() { return appDirs().workFile(kAppRecordDir); }
    // Path of file n = 1..9 in `dir`.
    static QString fileName(const QString &dir, int n);
    static QString runInfoName(const QString &dir);

    // Creates the nine files afresh (a previous recording is lost) and writes RunInfo.ini. The folder
    // is created when missing. On failure nothing stays open and `error` says what went wrong.
    bool start(const TChSet &cs, UWORD intervalMs, QString *error);
    // Appends words[k] to the file of each enabled channel k and words[8] to the status file. Data
    // reaches the disk at least once a second. False once a write failed (error()); later calls do
    // nothing.
    bool append(const std::array<UWORD, kRecordFiles> &words);
    // Writes out what is buffered, closes the files and marks the run as ended in RunInfo.ini.
    void close();
    bool isOpen() const { return open_; }
    QString error() const { return error_; }

    // The run left in `dir` by a run that never reached close() (RunInfo.ini still says running).
    static bool interruptedRunPresent(const QString &dir = defaultDir());
    // The recording in `dir`, from RunInfo.ini and the nine files, as Save would write it: of each
    // file its most recent kDatMaxSamples words, a trailing odd byte (a word cut by the crash)
    // dropped. `recorded` (may be null) gets the longest file's number of words, so that a caller can
    // tell that older samples were left out. Refused: a RunInfo.ini that is not the program's, or a
    // file that is not a regular file.
    static std::optional<DatRecording> recover(const QString &dir, QString *error,
                                               qint64 *recorded = nullptr);
    // Marks the run in `dir` as dealt with, so that it is not offered again.
    static bool markRecovered(const QString &dir, QString *error);

  private:
    bool flushAll();
    static bool writeRunInfo(const QString &dir, const TChSet &cs, UWORD interval, const QString &state,
                             QString *error);

    QString dir_;
    std::array<std::unique_ptr<QFile>, kRecordFiles> files_;
    TChSet cs_;
    UWORD interval_ = 100;
    bool open_ = false;
    bool failed_ = false;
    QString error_;
    std::chrono::steady_clock::time_point lastFlush_{};
};
