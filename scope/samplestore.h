#pragma once
// SampleStore: every sample of the current run or of the loaded file, and what the chart may draw.
//
// How a Scope window uses scope_core:
//  - ScopeAcquisition (acquisition.h) runs connect, initialise and run; each processed sample lands in
//    its SampleStore (store()) and sampleAdded() tells the window, which then asks liveExtent() for the
//    X window and visiblePoints() for each shown series, so a redraw costs the same at minute 1 as at
//    hour 10. The latest-value fields show FormatDat (scopeformat.h) of the sample's raw words.
//  - Load: loadDat() (datfile.h), then store.setRecording(rec, SampleStore::Mode::File).
//  - Save: store.recording() → saveDat(); CSV: csvText(store.recording(), store.csvGains()).
//  - Cursors (cursors.h), Zoom all and Save's empty test read the store, never the drawn points.
//  - Lamps: StaLamps (scopeformat.h); the gain cell: gainDigits()/gainText().
// Threads: samples are appended on the link thread while the UI thread reads; every member locks.
#include <QList>
#include <QPointF>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "scope/datfile.h"
#include "scope/scopeformat.h"

// Width of the live chart's X window in ms; x of sample n is n × interval.
constexpr double kLiveSpanMs = 10000.0;
constexpr int kStatusSeries = kScopeChannels;  // series index of the hidden status series

struct XExtent {
    double left = 0;
    double right = 0;
};
// X window of the live chart after `count` samples: the right edge is count × interval (the first
// sample lies at 0 and the window starts at −10000 … 0).
XExtent liveExtent(qint64 count, UWORD interval);
// X window of file view before any zoom: 0 … 10000 (ChartReset(1)).
inline XExtent fileExtent() {
    return {0, kLiveSpanMs};
}

class SampleStore {
  public:
    enum class Mode { Live, File };

    // Clears every series and starts a new run or file with channel set `cs`.
    void reset(Mode mode, const TChSet &cs, UWORD intervalMs);
    // Replaces the content with a loaded recording (drawn without gain).
    void setRecording(const DatRecording &rec, Mode mode = Mode::File);

    // One processed live sample: words[k] for each enabled channel k (others ignored), words[8] the
    // run-status word; gains[k] the gain read for this sample.
    void append(const std::array<UWORD, kScopeChannels + 1> &words,
                const std::array<UBYTE, kScopeChannels> &gains);

    Mode mode() const;
    TChSet channelSet() const;
    UWORD interval() const;
    // Number of points of series s (0..7 channels, 8 status).
    int count(int s) const;
    int statusCount() const { return count(kStatusSeries); }
    // True when every channel series is empty (Save then does nothing).
    bool channelsEmpty() const;
    // Samples processed since reset; wait-free, for polling.
    quint64 revision() const { return revision_.load(); }

    std::optional<UWORD> raw(int s, int n) const;
    // Raw value in its sign class × the sample's gain: the plotted value × 10^decimals, exactly.
    std::optional<qint64> scaled(int ch, int n) const;
    std::optional<double> plotted(int s, int n) const;
    // Gain sample n of channel ch was drawn with (1 for a loaded file).
    std::optional<int> gain(int ch, int n) const;
    // The gain every sample of channel ch was drawn with: 1 for a loaded file or no samples; nullopt
    // when the samples carry different gains.
    std::optional<int> channelGain(int ch) const;
    double xOf(qint64 n) const { return double(n) * interval(); }

    // The points of series s between x0 and x1 (plus one on each side, so lines reach the edges) for
    // a plot `columns` pixels wide: all of them when they are at most two per three pixel columns,
    // else the minimum and maximum of every three pixel columns, in time order. The cost grows with the
    // samples in the range, one integer comparison each, except that whole blocks of kBlock samples
    // inside a column are taken from the block's own minimum and maximum: a full zoom of an hour at
    // 10 ms reads about 11,000 block extremes per series instead of 360,000 samples.
    QList<QPointF> visiblePoints(int s, double x0, double x1, int columns) const;

    // Zoom all: 0 … count × interval of the first channel with points; nullopt when none has any.
    std::optional<XExtent> zoomAllExtent() const;

    DatRecording recording() const;
    CsvGains csvGains() const;
    // Bytes held by the samples (capacity), for the memory figure.
    size_t memoryBytes() const;

    // Samples per block of the extremes index.
    static constexpr size_t kBlock = 32;

  private:
    struct BlockExtremes {
        qint32 lo, hi;
        quint32 loAt, hiAt;
    };
    struct Series {
        std::vector<UWORD> raw;
        std::vector<UBYTE> gain;  // empty for a loaded file: gain 1
        // The first minimum and the first maximum of each block of kBlock samples (the last block may
        // be partial), as scaledLocked gives them, with their indices: read in order, without
        // touching the samples.
        std::vector<BlockExtremes> blocks;
    };
    double plottedLocked(int s, size_t n) const;
    // Raw value in its sign class × the sample's gain (at most 65535 × 255), the integer the chart's
    // extremes compare.
    qint32 scaledLocked(int s, size_t n) const;
    // Takes sample n (the newest) into its block's extremes.
    void indexLocked(int s, size_t n);

    mutable std::mutex mutex_;
    Mode mode_ = Mode::Live;
    TChSet cs_;
    UWORD interval_ = 100;
    std::array<Series, kScopeChannels + 1> series_;
    std::atomic<quint64> revision_{0};
};
