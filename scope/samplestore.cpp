/*
 * Stores the raw words of eight channels and a status series, and reduces them to the points a
 * chart of a given width needs. reset() or setRecording() replaces the channel set, the interval
 * and the series together, and append() then adds samples. Both filling paths pass each new sample
 * through indexLocked(), whose block extremes let visiblePoints() skip over long stretches of
 * data. Those extremes depend on sign class and gain, so the channel set must not change while
 * samples stay. Methods ending in Locked expect the caller to hold mutex_, which is not recursive,
 * so they must not call the public readers.
 */
#include "scope/samplestore.h"

#include <algorithm>
#include <cmath>

// After 50 samples at 100 ms the window is −5000 … 5000; after 200 it is 10000 … 20000.
XExtent liveExtent(qint64 count, UWORD interval) {
    const double right = double(count) * interval;
    return {right - kLiveSpanMs, right};
}

void SampleStore::reset(Mode mode, const TChSet &cs, UWORD intervalMs) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    cs_ = cs;
    // The interval must never be 0, because visiblePoints() divides by it.
    interval_ = intervalMs == 0 ? 1 : intervalMs;
    // Samples, gains and blocks are dropped together: indexLocked() relies on block b covering the
    // samples from b × kBlock on.
    for (Series &s : series_) s = Series{};
    ++revision_;
}

void SampleStore::setRecording(const DatRecording &rec, Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    cs_ = rec.chset;
    interval_ = rec.interval == 0 ? 1 : rec.interval;
    for (Series &s : series_) s = Series{};
    // A disabled channel stays empty even if the recording holds words for it. The gain vectors
    // stay empty too, which the readers take as gain 1.
    for (int k = 0; k < kScopeChannels; ++k)
        if (cs_.BLCHENARY[size_t(k)]) series_[size_t(k)].raw = rec.ch[size_t(k)];
    series_[kStatusSeries].raw = rec.status;
    // Indexing follows the copying of the words and runs in ascending order, since a block is only
    // opened at a multiple of kBlock.
    for (int s = 0; s <= kStatusSeries; ++s)
        for (size_t n = 0; n < series_[size_t(s)].raw.size(); ++n) indexLocked(s, n);
    ++revision_;
}

void SampleStore::append(const std::array<UWORD, kScopeChannels + 1> &words,
                         const std::array<UBYTE, kScopeChannels> &gains) {
    {
        std::lock_guard lock(mutex_);
        for (int k = 0; k < kScopeChannels; ++k) {
            // The status series grows with every call, a disabled channel not at all, so after
            // reset() sample n of each enabled channel and of the status belongs to the same call.
            if (!cs_.BLCHENARY[size_t(k)]) continue;
            series_[size_t(k)].raw.push_back(words[size_t(k)]);
            series_[size_t(k)].gain.push_back(gains[size_t(k)]);
            // Must come after both push_backs: scaledLocked() would take a missing gain as 1 and
            // the block would keep wrong extremes.
            indexLocked(k, series_[size_t(k)].raw.size() - 1);
        }
        series_[kStatusSeries].raw.push_back(words[kStatusSeries]);
        indexLocked(kStatusSeries, series_[kStatusSeries].raw.size() - 1);
    }
    // Raised after the sample is stored, so a poller that sees the new number does not arrive
    // before the data.
    ++revision_;
}

SampleStore::Mode SampleStore::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

TChSet SampleStore::channelSet() const {
    std::lock_guard lock(mutex_);
    return cs_;
}

UWORD SampleStore::interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

int SampleStore::count(int s) const {
    if (s < 0 || s > kStatusSeries) return 0;
    std::lock_guard lock(mutex_);
    return int(series_[size_t(s)].raw.size());
}

bool SampleStore::channelsEmpty() const {
    std::lock_guard lock(mutex_);
    for (int k = 0; k < kScopeChannels; ++k)
        if (!series_[size_t(k)].raw.empty()) return false;
    return true;
}

std::optional<UWORD> SampleStore::raw(int s, int n) const {
    if (s < 0 || s > kStatusSeries || n < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto &r = series_[size_t(s)].raw;
    if (size_t(n) >= r.size()) return std::nullopt;
    return r[size_t(n)];
}

std::optional<qint64> SampleStore::scaled(int ch, int n) const {
    if (ch < 0 || ch >= kScopeChannels || n < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    const Series &s = series_[size_t(ch)];
    if (size_t(n) >= s.raw.size()) return std::nullopt;
    const int gain = size_t(n) < s.gain.size() ? s.gain[size_t(n)] : 1;
    return qint64(signedValue(s.raw[size_t(n)], cs_.UBSIGNARY[size_t(ch)])) * gain;
}

std::optional<int> SampleStore::gain(int ch, int n) const {
    if (ch < 0 || ch >= kScopeChannels || n < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    const Series &s = series_[size_t(ch)];
    if (size_t(n) >= s.raw.size()) return std::nullopt;
    return size_t(n) < s.gain.size() ? s.gain[size_t(n)] : 1;
}

std::optional<int> SampleStore::channelGain(int ch) const {
    // An unknown channel gives 1 rather than nullopt, because nullopt means here that the gains
    // differ.
    if (ch < 0 || ch >= kScopeChannels) return 1;
    std::lock_guard lock(mutex_);
    const std::vector<UBYTE> &g = series_[size_t(ch)].gain;
    if (g.empty()) return 1;
    // Scans up to the first differing gain, so with a uniform gain the cost grows with the length
    // of the run.
    if (std::any_of(g.begin(), g.end(), [&g](UBYTE v) { return v != g.front(); })) return std::nullopt;
    return g.front();
}

double SampleStore::plottedLocked(int s, size_t n) const {
    const Series &ser = series_[size_t(s)];
    // The status word is plotted as it is, without sign class, decimals or gain.
    if (s == kStatusSeries) return double(ser.raw[n]);
    const int gain = n < ser.gain.size() ? ser.gain[n] : 1;
    return plotValue(ser.raw[n], cs_.UBSIGNARY[size_t(s)], cs_.UBDOTARY[size_t(s)], gain);
}

qint32 SampleStore::scaledLocked(int s, size_t n) const {
    const Series &ser = series_[size_t(s)];
    // The channel set is filled for channels 0 to 7 only, so the status series gets the unsigned
    // class here.
    const UBYTE sign = s == kStatusSeries ? 2 : cs_.UBSIGNARY[size_t(s)];
    const qint32 v = signedValue(ser.raw[n], sign);
    return n < ser.gain.size() ? v * ser.gain[n] : v;
}

// Must be called once for every n, in ascending order and without gaps: n = 32 opens block 1, and
// 33 to 63 then update it through blocks.back().
void SampleStore::indexLocked(int s, size_t n) {
    Series &ser = series_[size_t(s)];
    const qint32 v = scaledLocked(s, n);
    if (n % kBlock == 0) {
        ser.blocks.push_back({v, v, quint32(n), quint32(n)});
        return;
    }
    BlockExtremes &b = ser.blocks.back();
    // The strict comparisons keep the earliest of equal values, which visiblePoints() counts on
    // for its ties.
    if (v < b.lo) b.lo = v, b.loAt = quint32(n);
    if (v > b.hi) b.hi = v, b.hiAt = quint32(n);
}

std::optional<double> SampleStore::plotted(int s, int n) const {
    if (s < 0 || s > kStatusSeries || n < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (size_t(n) >= series_[size_t(s)].raw.size()) return std::nullopt;
    return plottedLocked(s, size_t(n));
}

QList<QPointF> SampleStore::visiblePoints(int s, double x0, double x1, int columns) const {
    QList<QPointF> out;
    // Written as a negation so that a NaN bound is refused as well.
    if (s < 0 || s > kStatusSeries || !(x1 > x0)) return out;
    // A minimum and a maximum per three pixel columns: the envelope looks the same as with a pair per
    // column, and the chart, whose geometry and drawing cost grow with its points, handles a third as
    // many. A range holding fewer samples than that is given whole, so a zoomed-out long run never
    // gives the chart more points than a short run shown whole.
    columns = std::max(columns, 3);
    // At least one bucket, so perColumn has a divisor; 800 columns give 266 buckets.
    const int buckets = columns / 3;
    std::lock_guard lock(mutex_);
    const qint64 count = qint64(series_[size_t(s)].raw.size());
    if (count == 0) return out;
    const double itv = interval_;
    // One sample is added on each side: at 100 ms a window of 1000 … 2000 takes indices 9 to 21.
    // The clamp leaves just the last sample for a window wholly to the right of the data.
    const qint64 first = std::clamp<qint64>(qint64(std::floor(x0 / itv)) - 1, 0, count - 1);
    const qint64 last = std::clamp<qint64>(qint64(std::ceil(x1 / itv)) + 1, 0, count - 1);
    if (last < first) return out;
    const qint64 n = last - first + 1;
    if (n <= qint64(2 * buckets)) {
        out.reserve(n);
        for (qint64 i = first; i <= last; ++i)
            out.append(QPointF(double(i) * itv, plottedLocked(s, size_t(i))));
        return out;
    }
    // Each column's minimum and maximum, compared on the exact integer value (raw in its sign class
    // × gain), so the cost is one comparison per sample or whole block and no division. The first
    // extreme wins a tie, in a block as across blocks, so the result does not depend on the blocks.
    const Series &ser = series_[size_t(s)];
    // The loop makes at most buckets + 2 passes of two points each, so this never reallocates.
    out.reserve(2 * buckets + 6);
    const double perColumn = (x1 - x0) / buckets;
    qint64 i = first;
    // With x0 = 0, 300 columns, a 30000 ms window and 10 ms samples, each of the 100 buckets spans
    // 300 ms: bucket 0 is empty and bucket 1 takes indices 0 to 29.
    for (int c = 0; c <= buckets + 1 && i <= last; ++c) {
        // Bucket c ends before index ceil((x0 + c × perColumn) / interval); bucket 0 holds the point
        // left of the window, bucket buckets + 1 the one right of it.
        const qint64 end =
            c > buckets ? last + 1 : std::min(last + 1, qint64(std::ceil((x0 + c * perColumn) / itv)));
        // An empty bucket leaves i alone, so the next one starts at the same sample and none is
        // lost.
        if (end <= i) continue;
        qint64 minAt = i, maxAt = i;
        qint32 lo = scaledLocked(s, size_t(i)), hi = lo;
        for (qint64 j = i + 1; j < end;) {
            // Only blocks wholly inside the bucket may be used. From i = 10 to end = 100, samples
            // 11 to 31 are read singly, then the blocks at 32 and 64, then 96 to 99 singly.
            if (j % qint64(kBlock) == 0 && j + qint64(kBlock) <= end) {
                const BlockExtremes &b = ser.blocks[size_t(j) / kBlock];
                if (b.lo < lo) lo = b.lo, minAt = b.loAt;
                if (b.hi > hi) hi = b.hi, maxAt = b.hiAt;
                j += qint64(kBlock);
            } else {
                const qint32 v = scaledLocked(s, size_t(j));
                if (v < lo) lo = v, minAt = j;
                if (v > hi) hi = v, maxAt = j;
                ++j;
            }
        }
        // Ordered by index so that the line runs forward in time; a bucket with constant values
        // gives a single point.
        const qint64 a = std::min(minAt, maxAt), b = std::max(minAt, maxAt);
        out.append(QPointF(double(a) * itv, plottedLocked(s, size_t(a))));
        if (b != a) out.append(QPointF(double(b) * itv, plottedLocked(s, size_t(b))));
        i = end;
    }
    return out;
}

std::optional<XExtent> SampleStore::zoomAllExtent() const {
    std::lock_guard lock(mutex_);
    for (int k = 0; k < kScopeChannels; ++k) {
        const size_t n = series_[size_t(k)].raw.size();
        // The extent ends one interval after the last sample: 500 samples at 100 ms give 0 …
        // 50000, the last lying at 49900.
        if (n > 0) return XExtent{0, double(n) * interval_};
    }
    return std::nullopt;
}

DatRecording SampleStore::recording() const {
    std::lock_guard lock(mutex_);
    DatRecording rec;
    rec.chset = cs_;
    rec.interval = interval_;
    for (int k = 0; k < kScopeChannels; ++k) {
        // A channel counts as enabled in the copy only if it has samples. The whole copy is made
        // under one lock, so its series match each other, and append() waits meanwhile.
        rec.chset.BLCHENARY[size_t(k)] = cs_.BLCHENARY[size_t(k)] && !series_[size_t(k)].raw.empty();
        rec.ch[size_t(k)] = series_[size_t(k)].raw;
    }
    rec.status = series_[kStatusSeries].raw;
    return rec;
}

CsvGains SampleStore::csvGains() const {
    std::lock_guard lock(mutex_);
    CsvGains g;
    for (int k = 0; k < kScopeChannels; ++k) g.perSample[size_t(k)] = series_[size_t(k)].gain;
    return g;
}

size_t SampleStore::memoryBytes() const {
    std::lock_guard lock(mutex_);
    size_t bytes = 0;
    for (const Series &s : series_)
        bytes += s.raw.capacity() * sizeof(UWORD) + s.gain.capacity() +
                 s.blocks.capacity() * sizeof(BlockExtremes);
    return bytes;
}
