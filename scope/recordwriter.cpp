#include "scope/recordwriter.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

// Writes all of `bytes` to `f` and hands them to the system: empty, or the system's reason
// (`diskFull` for a full disk). Straight to the descriptor on Unix: a buffered QFile loses the reason
// ("No space left on device") when the failure surfaces in its flush.
QString writeOut(QFile &f, const QByteArray &bytes, const QString &diskFull) {
#ifdef Q_OS_UNIX
    const int fd = f.handle();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        const int err = n < 0 ? errno : EIO;
        if (n <= 0) return err == ENOSPC ? diskFull : QString::fromLocal8Bit(std::strerror(err));
        done += n;
    }
    return {};
#else
    Q_UNUSED(diskFull);
    if (f.write(bytes) == bytes.size() && f.flush()) return {};
    return f.errorString();
#endif
}

}  // namespace

struct RecordWriter::State {
    std::array<Stream, kRecordFiles> streams;
    Options options;

    mutable std::mutex mutex;
    std::condition_variable wake;  // stop requested
    std::condition_variable ended;
    // Guarded by mutex.
    std::vector<Words> pending;
    bool stopping = false;
    bool done = false;
    QString error;
    // Set with the first failure; read without the lock by push(), which then drops the words.
    std::atomic<bool> failed{false};
    // Writer thread: a write failed, so nothing more is written (the files would fall out of step).
    // A full buffer alone does not stop the writer: what it holds is written when the disk lets it.
    bool writeFailed = false;

    // The first failure is kept and reported once. Caller holds mutex.
    void failLocked(const QString &why) {
        if (failed.exchange(true)) return;
        error = why;
        if (options.onFailure) options.onFailure(why);
    }
    void fail(const QString &why) {
        std::lock_guard lock(mutex);
        failLocked(why);
    }

    // Writer thread: each file gets its words of the batch, little-endian, handed to the system at
    // every drain (what a crash of the program leaves on disk).
    void write(const std::vector<Words> &batch) {
        if (batch.empty()) return;
        QByteArray bytes;
        for (int k = 0; k < kRecordFiles; ++k) {
            QFile *f = streams[size_t(k)].file.get();
            if (!f) continue;
            bytes.resize(qsizetype(2 * batch.size()));
            char *out = bytes.data();
            for (const Words &w : batch) {
                *out++ = char(w[size_t(k)] & 0xFF);
                *out++ = char(w[size_t(k)] >> 8);
            }
            if (const QString why = writeOut(*f, bytes, options.diskFull); !why.isEmpty()) {
                writeFailed = true;
                fail(options.writeFailure.arg(QDir::toNativeSeparators(streams[size_t(k)].path), why));
                return;
            }
        }
    }
};

RecordWriter::RecordWriter(std::array<Stream, kRecordFiles> streams, Options options)
    : s_(std::make_shared<State>()) {
    s_->streams = std::move(streams);
    s_->options = std::move(options);
    s_->options.capacity = std::max<size_t>(s_->options.capacity, 1);
    s_->pending.reserve(s_->options.capacity);
    thread_ = std::thread(&RecordWriter::run, s_);
}

RecordWriter::~RecordWriter() {
    if (!thread_.joinable()) return;
    {
        std::unique_lock lock(s_->mutex);
        s_->stopping = true;
        s_->wake.notify_one();
    }
    thread_.join();
}

bool RecordWriter::push(const Words &words) {
    if (s_->failed.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(s_->mutex);
    if (s_->pending.size() >= s_->options.capacity) {
        s_->failLocked(s_->options.backlogError);
        return false;
    }
    s_->pending.push_back(words);  // within the reserved capacity: no allocation
    return true;
}

void RecordWriter::run(const std::shared_ptr<State> &s) {
    // Swapped with the pending buffer at each drain; both keep their reserved capacity.
    std::vector<Words> batch;
    batch.reserve(s->options.capacity);
    for (bool last = false; !last;) {
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait_for(lock, s->options.drainEvery, [&] { return s->stopping; });
            last = s->stopping;
            batch.swap(s->pending);
        }
        if (s->options.drainHook) s->options.drainHook();
        if (!s->writeFailed) s->write(batch);
        batch.clear();
    }
    for (Stream &stream : s->streams)
        if (stream.file) stream.file->close();
    if (s->options.lastStep) {
        const FileResult r = s->options.lastStep();
        if (!r) s->fail(r.message);
    }
    std::lock_guard lock(s->mutex);
    s->done = true;
    s->ended.notify_all();
}

std::optional<FileResult> RecordWriter::finish(std::chrono::milliseconds wait) {
    if (result_ || !thread_.joinable()) return result_;
    std::unique_lock lock(s_->mutex);
    s_->stopping = true;
    s_->wake.notify_one();
    if (!s_->ended.wait_for(lock, wait, [&] { return s_->done; })) {
        // The thread holds its own share of the state and ends when the disk lets it; nobody is
        // told any more.
        s_->options.onFailure = nullptr;
        lock.unlock();
        thread_.detach();
        return std::nullopt;
    }
    const QString error = s_->error;
    lock.unlock();
    thread_.join();
    result_ = error.isEmpty() ? FileResult{} : FileResult::failure(FileError::WriteFailed, error);
    return result_;
}

bool RecordWriter::finished() const {
    std::lock_guard lock(s_->mutex);
    return s_->done;
}

QString RecordWriter::error() const {
    std::lock_guard lock(s_->mutex);
    return s_->error;
}
