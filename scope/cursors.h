#pragma once
// Readouts of the three cursors, computed from the sample store (never from the drawn points).
// Graph coordinates come from the window: X in ms, Y in plotted units. Any thread.
#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "texts/langtables.h"
#include "scope/samplestore.h"

// CurVerValUpd: value of the cursor channel at the vertical line, and what the lamps do.
struct VerReadout {
    enum class Lamps { Unchanged, Off, On };
    QString text;                    // empty when no sample lies under the line
    Lamps lamps = Lamps::Unchanged;  // On: show `status`
    UWORD status = 0;
    int sample = -1;  // n = round(x) div interval, when a sample lies under the line
    QString time;     // "900 ms": the time of sample n, empty when no sample lies under the line

    // Applies the lamp part to `lamps`; a returned value means repaint with it.
    std::optional<LampColors> applyTo(StaLamps &lamps) const;
};
// X is rounded to the nearest integer (halves to even), n = X div interval. The text is the sample's
// plotted value, raw value × its gain in the channel's sign and decimals, in full (no 16-bit cut), as
// valueText shows it (unit, gain). The lamps show the status word of sample n, or go blank when the
// status series has no point n.
VerReadout CurVerValUpd(const SampleStore &store, int CurChnIdx, double graphX);

// CurPrdValUpd: the span between the period lines, |round(x1 − x2)| ms ("1100 ms").
QString CurPrdValUpd(double x1, double x2);

// CurPPValUpd: |round((y1 − y2) × 10^d)| in the cursor channel's sign and decimals, in full: a span of
// plotted values, shown by valueText with the gain the channel's samples carry.
QString CurPPValUpd(const SampleStore &store, int CurChnIdx, double y1, double y2);

// The legend of an exported chart picture: one line per channel with samples, "Channel 1: <variable
// with its unit>, gain 3" ("gain varies" when the samples carry different gains), in channel order,
// with the channel index for its colour; worded in the language of `texts` (English when null).
struct LegendLine {
    int ch = 0;
    QString text;
};
QList<LegendLine> chartLegend(const SampleStore &store, const LangTables *texts = nullptr);

// The latest-value field of channel ch: its last sample as plotted (raw value × gain), shown like the
// cursor readouts; empty when the channel has no sample.
QString latestValue(const SampleStore &store, int ch);
// latestValue() when channel ch of the store was sampled for monitor variable `variable`, else empty:
// a reading is never shown beside a variable it was not measured for.
QString latestValueOf(const SampleStore &store, int ch, int variable);

// The five cursor lines (pnVerLine, pnPrdLine1, pnPrdLine2, pnPPLine1, pnPPLine2) at their data
// positions: X in ms for the vertical and period lines, Y in plotted units for the peak-peak lines. The
// readouts are computed from these, so that zooming or panning the chart moves the lines on screen but
// never changes what they measure; the window places the lines from them after every change of view.
struct CursorLines {
    std::array<double, 5> at{};

    // True for the lines that stand upright (kinds 0 and 1), whose position is an X.
    static bool upright(int i);
    QString periodText() const { return CurPrdValUpd(at[1], at[2]); }
    QString peakPeakText(const SampleStore &store, int CurChnIdx) const {
        return CurPPValUpd(store, CurChnIdx, at[3], at[4]);
    }
    VerReadout verReadout(const SampleStore &store, int CurChnIdx) const {
        return CurVerValUpd(store, CurChnIdx, at[0]);
    }
    // Moves the vertical line `steps` samples on from the sample under it, onto that sample's time,
    // within the cursor channel's samples (a line outside them goes to the first or the last one).
    // False when the channel has no sample.
    bool stepVertical(const SampleStore &store, int CurChnIdx, int steps);
};
