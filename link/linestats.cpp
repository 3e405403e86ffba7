/*
 * Gathers the counters and recent round trips of a link and turns them into a snapshot, which the
 * two text functions format. The counters are atomics, while the round trips sit in a ring under a
 * mutex. A snapshot loads the counters one by one, so counts taken during traffic may not add up
 * exactly.
 */
#include "link/linestats.h"

#include <algorithm>

#include "core/globals.h"
#include "link/linktexts.h"

void LineStats::reset() {
    for (std::atomic<quint64> *c : {&requests_, &answers_, &timeouts_, &crcErrors_, &exceptions_,
                                    &wrongAnswers_, &busyRetries_, &strayBytes_, &silenceWaits_})
        *c = 0;
    std::lock_guard lock(roundTripsMutex_);
    roundTrips_.clear();
    // The ring refills from empty, so its oldest entry will again be at index 0 when it is next
    // full.
    nextRoundTrip_ = 0;
}

void LineStats::countResult(SLONG cls, int exceptionCode) {
    // An exception code of 0 or more decides the count alone; cls is then ignored, so an exception
    // is not also counted as an answer.
    if (exceptionCode >= 0) {
        ++exceptions_;
        return;
    }
    switch (cls) {
        case RX_CHK_PASS:
            ++answers_;
            break;
        case RX_CHK_CRC_ERR:
            ++crcErrors_;
            break;
        case kRxChkWrongAnswer:
            ++wrongAnswers_;
            break;
        default:  // nothing, or no whole answer, in time
            ++timeouts_;
            break;
    }
}

void LineStats::noteRoundTrip(std::chrono::microseconds took) {
    std::lock_guard lock(roundTripsMutex_);
    if (roundTrips_.size() < kRoundTripsKept) {
        roundTrips_.push_back(took.count());
        return;
    }
    // Once full, nextRoundTrip_ marks the oldest entry, which the new one replaces.
    roundTrips_[nextRoundTrip_] = took.count();
    nextRoundTrip_ = (nextRoundTrip_ + 1) % kRoundTripsKept;
}

LineStats::Counts LineStats::counts() const {
    Counts c;
    c.requests = requests_.load();
    c.answers = answers_.load();
    c.timeouts = timeouts_.load();
    c.crcErrors = crcErrors_.load();
    c.exceptions = exceptions_.load();
    c.wrongAnswers = wrongAnswers_.load();
    c.busyRetries = busyRetries_.load();
    c.strayBytes = strayBytes_.load();
    c.silenceWaits = silenceWaits_.load();
    // Sorting happens on a copy, since sorting roundTrips_ itself would lose the age order the
    // ring overwrites by.
    std::vector<qint64> sorted;
    {
        std::lock_guard lock(roundTripsMutex_);
        sorted = roundTrips_;
    }
    if (sorted.empty()) return c;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: the smallest round trip that at least p of them do not exceed.
    const auto percentile = [&](size_t p) {
        // Adding 99 rounds the division up: with 10 round trips, p = 50 gives rank 5 and p = 99
        // gives rank 10, the largest.
        const size_t rank = std::max<size_t>(1, (p * sorted.size() + 99) / 100);
        return std::chrono::microseconds(sorted[rank - 1]);
    };
    c.roundTripP50 = percentile(50);
    c.roundTripP99 = percentile(99);
    return c;
}

namespace {
QString msText(const std::optional<std::chrono::microseconds> &t) {
    return t ? QString::number(double(t->count()) / 1000.0, 'f', 1) : QStringLiteral("-");
}

// `format` with the nine counts for %1 .. %9, in the order of Counts.
QString withCounts(const QString &format, const LineStats::Counts &c) {
    // Each arg() fills the lowest-numbered marker left, so the order of these calls must match the
    // numbering in both formats.
    return format.arg(c.requests)
        .arg(c.answers)
        .arg(c.timeouts)
        .arg(c.crcErrors)
        .arg(c.exceptions)
        .arg(c.wrongAnswers)
        .arg(c.busyRetries)
        .arg(c.strayBytes)
        .arg(c.silenceWaits);
}
}  // namespace

QString lineStatsLine(const LineStats::Counts &c) {
    // The round-trip part is filled separately and appended afterwards, because its own %1 and %2
    // would otherwise be taken by the counts.
    return withCounts(QStringLiteral("requests=%1 answers=%2 timeouts=%3 crc_errors=%4 exceptions=%5 "
                                     "wrong_answers=%6 busy_retries=%7 stray_bytes=%8 silence_waits=%9"),
                      c) +
           QStringLiteral(" rtt_p50_ms=%1 rtt_p99_ms=%2").arg(msText(c.roundTripP50), msText(c.roundTripP99));
}

QString lineStatsTip(const LineStats::Counts &c, const LangTables *texts) {
    return withCounts(uiText(texts, LinkTx::LineStatsCounts), c) + u'\n' +
           uiText(texts, LinkTx::LineStatsRoundTrip).arg(msText(c.roundTripP50), msText(c.roundTripP99));
}
