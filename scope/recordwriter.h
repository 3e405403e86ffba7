#pragma once
// RecordWriter: carries the words of a recording from the thread that takes the samples to the
// recording files. push() only copies one sample into a buffer whose capacity is reserved up front: no
// allocation and no system call that touches the disk, so a slow, full or hung disk never delays the
// sampler. A thread of its own writes the buffer out every `drainEvery`, whatever the sampling
// interval, and once more at finish().
//
// A failed write, or a buffer that fills up because the disk does not take the data, ends the writing
// but not the sampling: push() then drops its words and returns false, and the first failure is kept
// (error()) and handed once to the failure handler.
//
// Threads: the writer thread is created by the constructor and runs at that thread's priority (the
// controlling thread's: normal). Construct, finish() and destroy on that controlling thread; push() on
// one sampling thread, never after finish(). The failure handler runs on the writer thread, or on the
// sampling thread for a full buffer; it must not call back into the writer.
#include <QFile>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "files/safefile.h"
#include "scope/scopeconst.h"

// The recording files of a run: channels 1..8, then the run-status words.
constexpr int kRecordFiles = kScopeChannels + 1;

class RecordWriter {
  public:
    using Words = std::array<UWORD, kRecordFiles>;
    using FailureHandler = std::function<void(const QString &why)>;

    // One recording file, open for writing; `file` null when its words are not recorded (a disabled
    // channel's file stays empty).
    struct Stream {
        QString path;
        std::unique_ptr<QFile> file;
    };
    struct Options {
        size_t capacity = 1;  // samples the buffer holds; one more is a failure (backlogError)
        std::chrono::milliseconds drainEvery{250};
        QString backlogError;  // the failure when the buffer is full
        // A failed write: "%1" the file, "%2" the system's reason, or `diskFull` for a full disk (the
        // texts in the language of the run, worded on the writer thread).
        QString writeFailure = QStringLiteral("Cannot write %1: %2.");
        QString diskFull = QStringLiteral("No space left on device");
        FailureHandler onFailure;
        // Writer thread, after the last words are written and the files closed; its failure is kept
        // unless an earlier one was.
        std::function<FileResult()> lastStep;
        // Writer thread, before each drain writes. For tests that hold the disk.
        std::function<void()> drainHook;
    };

    RecordWriter(std::array<Stream, kRecordFiles> streams, Options options);
    // Finishes, waiting as long as the thread needs.
    ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    bool push(const Words &words);
    // Writes out what is buffered, closes the files and runs the last step. Ok, or the first
    // failure, naming the file. nullopt when the thread has not finished within `wait` (a disk that
    // does not answer): it is left to finish on its own (finished() tells when), without calling the
    // failure handler again.
    std::optional<FileResult> finish(std::chrono::milliseconds wait);
    bool finished() const;
    QString error() const;

  private:
    struct State;
    static void run(const std::shared_ptr<State> &s);

    std::shared_ptr<State> s_;
    std::thread thread_;
    std::optional<FileResult> result_;
};
