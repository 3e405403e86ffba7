/*
 * Cuts received bytes into frames at the silences between them. receive() gathers one frame in
 * current_, close() moves it to done_, and take() hands the finished ones over. No timer runs
 * here, so the caller must call take() once frameDueNs() has passed.
 */
#include "sim/rtuframer.h"

#include <utility>

namespace sim {

qint64 frameSilenceNs(const LineOptions &line) {
    constexpr qint64 kFastLineSilenceNs = 1'750'000;
    return line.baud > 19200 ? kFastLineSilenceNs : byteTimeNs(line) * 7 / 2;
}

RtuFramer::RtuFramer(const LineOptions &line) : silence_(frameSilenceNs(line)) {}

void RtuFramer::setLine(const LineOptions &line) {
    silence_ = frameSilenceNs(line);
}

void RtuFramer::receive(const QByteArray &bytes, qint64 nowNs) {
    if (bytes.isEmpty()) return;
    if (receiving_ && nowNs - current_.lastNs >= silence_ + kArrivalSlackNs) close();
    if (!receiving_) {
        receiving_ = true;
        current_ = {};
        current_.firstNs = nowNs;
        // Decided once, at the first byte; an answer starting later does not change it.
        current_.violation = answering_ || (answered_ && nowNs < answerEnd_ + silence_);
    }
    current_.lastNs = nowNs;
    // Bytes beyond the limit are dropped but still move lastNs, so the frame lasts until the next
    // silence.
    const qsizetype room = kMaxBytes - current_.bytes.size();
    if (bytes.size() > room) current_.overrun = true;
    current_.bytes.append(bytes.left(room));
}

std::vector<RtuFrame> RtuFramer::take(qint64 nowNs) {
    if (receiving_ && nowNs - current_.lastNs >= silence_ + kArrivalSlackNs) close();
    return std::exchange(done_, {});
}

qint64 RtuFramer::frameDueNs() const {
    return receiving_ ? current_.lastNs + silence_ + kArrivalSlackNs : -1;
}

void RtuFramer::answerStarted() {
    answering_ = true;
}

void RtuFramer::answerEnded(qint64 endNs) {
    answering_ = false;
    answered_ = true;
    answerEnd_ = endNs;
}

void RtuFramer::reset() {
    receiving_ = false;
    current_ = {};
    done_.clear();
    // answerEnd_ can stay, as it is read only while answered_ is set.
    answering_ = answered_ = false;
}

void RtuFramer::close() {
    done_.push_back(std::move(current_));
    current_ = {};
    receiving_ = false;
}

}  // namespace sim
