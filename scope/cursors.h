#pragma once
// Readouts of the three cursors, computed from the sample store (never from the drawn points).
// Graph coordinates come from the window: X in ms, Y in plotted units. Any thread.
#include <QString>

#include <optional>

#include "scope/samplestore.h"

// CurVerValUpd: value of the cursor channel at the vertical line, and what the lamps do.
struct VerReadout {
    enum class Lamps { Unchanged, Off, On };
    QString text;                    // empty when no sample lies under the line
    Lamps lamps = Lamps::Unchanged;  // On: show `status`
    UWORD status = 0;
    int sample = -1;  // n = round(x) div interval, when a sample lies under the line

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

// The latest-value field of channel ch: its last sample as plotted (raw value × gain), shown like the
// cursor readouts; empty when the channel has no sample.
QString latestValue(const SampleStore &store, int ch);
