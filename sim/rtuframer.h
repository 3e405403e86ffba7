#pragma once
// Frames the bytes a master sends by the silences between them, as a drive on a serial line does, and
// tells which frames broke the silence the line owes the drive's own answer.
#include <QByteArray>
#include <QtGlobal>

#include <vector>

#include "sim/drivesim.h"

namespace sim {

// t3.5, the silence that ends a frame: 3.5 characters, and 1.75 ms at any speed above 19200 baud.
qint64 frameSilenceNs(const LineOptions &line);

struct RtuFrame {
    QByteArray bytes;    // at most kMaxBytes; `overrun` when more came
    qint64 firstNs = 0;  // arrival of its first byte (CLOCK_MONOTONIC ns)
    qint64 lastNs = 0;   // arrival of its last byte
    bool overrun = false;
    // Began while the drive was answering, or less than t3.5 after its answer's last byte: on a
    // real line it joins the answer and is no frame at all.
    bool violation = false;
};

// Not thread-safe: the serving thread owns it. Times are CLOCK_MONOTONIC nanoseconds of arrival.
class RtuFramer {
  public:
    static constexpr int kMaxBytes = 256;
    // Arrival times are the serving thread's read times, late by its wake-up after each chunk: a gap
    // counts as a silence only from t3.5 + this slack on, so that a chunk read late does not split a
    // frame. A late read only lengthens the silence seen after an answer, so the violation check
    // takes t3.5 exactly.
    static constexpr qint64 kArrivalSlackNs = 250'000;

    explicit RtuFramer(const LineOptions &line = {});
    void setLine(const LineOptions &line);
    qint64 silenceNs() const { return silence_; }

    // `bytes` read at `nowNs`. A silence since the last byte ends the frame in progress first.
    void receive(const QByteArray &bytes, qint64 nowNs);
    // The frames complete at `nowNs`, in order of arrival.
    std::vector<RtuFrame> take(qint64 nowNs);
    // When the frame in progress is complete if nothing more arrives; -1 while none is.
    qint64 frameDueNs() const;

    // The drive has queued an answer: from now until answerEnded, a frame that begins is a violation.
    void answerStarted();
    // The answer's last byte went on the line at `endNs`.
    void answerEnded(qint64 endNs);
    // A clean line: no frame in progress, no answer.
    void reset();

  private:
    void close();

    qint64 silence_ = 0;
    RtuFrame current_;
    bool receiving_ = false;
    std::vector<RtuFrame> done_;
    bool answering_ = false;
    bool answered_ = false;  // answerEnd_ holds the end of an answer
    qint64 answerEnd_ = 0;
};

}  // namespace sim
