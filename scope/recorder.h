#pragma once
// ScopeRecorder: the nine recording files of a run, dat/temp/Ch1Dat.tmp … Ch9Dat.tmp (channels 1..8,
// then the run-status words), each a headerless sequence of little-endian 16-bit words, one per
// sample. Beside them RunInfo.ini holds the run's channel set and interval, written at start, so that
// a run cut short by a crash or a power loss can still be saved as a .dat file (recover()).
//
// The files are created at start() on the controlling thread, so that a run that cannot record is
// refused at once; from then on a RecordWriter (recordwriter.h) writes them on a thread of its own, and
// append() on the sampling thread only hands it the words. A disk that fails or does not take the
// words for kBacklog ends the recording, never the sampling: append() returns false from then on and
// the failure handler is told once, as soon as it happens.
//
// The folder's files are the program's own: a symbolic link among them is neither followed nor
// replaced, and nothing that is not a regular file is opened.
//
// Threads: start()/close() on the controlling thread while no sample is appended; append() on the
// thread that processes samples (the link thread during a run).
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "files/appdirs.h"
#include "files/safefile.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recordwriter.h"

class ScopeRecorder {
  public:
    // `dir` relative to the current directory unless absolute.
    explicit ScopeRecorder(QString dir = defaultDir());
    ~ScopeRecorder();
    ScopeRecorder(const ScopeRecorder &) = delete;
    ScopeRecorder &operator=(const ScopeRecorder &) = delete;

    // dat/temp in the working folder (files/appdirs.h).
    static QString defaultDir() { return appDirs().workFile(kAppRecordDir); }
    // Path of file n = 1..9 in `dir`.
    static QString fileName(const QString &dir, int n);
    static QString runInfoName(const QString &dir);

    // The words of the run reach the files (and the system) at least this often.
    static constexpr std::chrono::milliseconds kDrainEvery{250};
    // The longest the disk may hold the words up: the buffer holds this much of the run, and one
    // sample more counts as a failed disk (at 10 ms per sample: 6,001 samples, twice 108 KB, as the
    // writer swaps two buffers).
    static constexpr std::chrono::seconds kBacklog{60};
    // The longest close() waits for the writer; a disk that does not answer leaves it behind.
    static constexpr std::chrono::milliseconds kCloseWait{5000};

    struct StartOutcome {
        enum Result {
            Started,
            Failed,     // the files cannot be made, or the previous run's writer still waits for its disk
            UnsavedRun  // the files hold a run that was never saved (unsavedSamples())
        } result = Started;
        explicit operator bool() const { return result == Started; }
    };
    // Creates the nine files afresh (the previous run's samples are lost), writes RunInfo.ini and
    // starts the writer. The folder is created when missing. Refused while the files hold a run that
    // was never saved (not one of this recorder's own), and when any of the folder's files is not a regular
    // file (a FIFO, a device, a link): then before any of them is touched. On failure nothing stays open and
    // `error` says what went wrong, in the language of `texts` (English when null).
    StartOutcome start(const TChSet &cs, UWORD intervalMs, QString *error, const LangTables *texts = nullptr);
    // Hands words[k] for the file of each enabled channel k and words[8] for the status file to the
    // writer: bounded work, no disk access. False once the recording has failed (error()); the words
    // are then dropped.
    bool append(const std::array<UWORD, kRecordFiles> &words);
    // Writes out what is buffered, closes the files and marks the run as ended in RunInfo.ini. Ok, or
    // the first failure of the run, naming the file and the reason ("No space left on device"); also
    // when the writer did not end within `wait` (the files are then left as they are: RunInfo.ini
    // still says running, so the run is offered for recovery). Ok when no run is open.
    FileResult close(std::chrono::milliseconds wait = kCloseWait);
    bool isOpen() const { return writer_ != nullptr; }
    // The first failure of the current or last run, or empty.
    QString error() const;

    // Called once per run with the first failure, as soon as it happens: on the writer thread, or on
    // the sampling thread when the disk holds the words up for kBacklog. Set while no run is open.
    void setFailureHandler(RecordWriter::FailureHandler handler) { onFailure_ = std::move(handler); }
    // Called on the writer thread before each write. Set while no run is open; for tests and benches
    // that hold the disk.
    void setDrainHook(std::function<void()> hook) { drainHook_ = std::move(hook); }

    // The run left in `dir` by a run that never reached close() (RunInfo.ini still says running).
    static bool interruptedRunPresent(const QString &dir = defaultDir());
    // Samples of a run that the files in `dir` hold and that was never saved: one that never reached
    // close() (interruptedRunPresent(): a crash, a power loss) and recorded at least one sample; 0 when
    // there is none. start() records over no such run until it is recovered or marked as dealt with
    // (markRecovered()); the window offers the rescue, the command line names `scope recover`.
    static qint64 unsavedSamples(const QString &dir = defaultDir());
    // What start() says of such a run: `samples` of it in `dir`. In the language of `texts` (English
    // when null).
    static QString unsavedRunMessage(const QString &dir, qint64 samples, const LangTables *texts = nullptr);
    // The most samples recover() reads of one file: 8,388,608, 23 hours at 10 ms (16 MiB a file).
    static constexpr qint64 kRecoverMaxSamples = qint64(8) << 20;
    // The recording in `dir`, from RunInfo.ini and the nine files, every sample of it (saveDatParts
    // writes it as parts when it is longer than a data file holds): of each file its most recent
    // kRecoverMaxSamples words, a trailing odd byte (a word cut by the crash) dropped. `recorded` (may
    // be null) gets the longest file's number of words, so that a caller can tell that older samples
    // were left out. Refused: a RunInfo.ini that is not the program's, or a
    // file that is not a regular file.
    static std::optional<DatRecording> recover(const QString &dir, QString *error,
                                               qint64 *recorded = nullptr);
    // The same recording without reading its samples, for saving it piece by piece (bounded memory
    // however long it is); refused as recover() refuses it.
    static std::optional<DatSource> recoverSource(const QString &dir, QString *error,
                                                  qint64 *recorded = nullptr);
    // The files of the recording folder `dir`: the nine recording files, then RunInfo.ini.
    static QStringList folderFiles(const QString &dir);
    // Text for a recovery that had to leave the oldest samples out; `recorded` from recover().
    static QString olderSamplesLeftOutMessage(qint64 recorded, const LangTables *texts = nullptr);
    // Marks the run in `dir` as dealt with, so that it is not offered again.
    static bool markRecovered(const QString &dir, QString *error);

  private:
    static FileResult writeRunInfo(const QString &dir, const TChSet &cs, UWORD interval,
                                   const QString &state);

    QString dir_;
    std::unique_ptr<RecordWriter> writer_;
    // A writer that close() left behind, until its disk lets it end.
    std::unique_ptr<RecordWriter> abandoned_;
    RecordWriter::FailureHandler onFailure_;
    std::function<void()> drainHook_;
    QString lastError_;  // controlling thread: the failure of the last closed run
    // A run of this recorder's own was in the folder: what it left there (RunInfo.ini still saying
    // running where a full disk kept close() from marking it) is the caller's to keep or drop, not a
    // crash's.
    bool ranHere_ = false;
};
