/*
 * Turns cursor positions and stored samples into display texts and lamp states. A cursor X in ms
 * becomes a sample number through the store's interval, and that number then selects the value,
 * its gain and the status word alike. Signs, decimals and units come from the store's channel set,
 * so a text follows the settings the samples were taken with. Problems such as an empty channel or
 * a line outside the samples give empty texts, not errors.
 */
#include "scope/cursors.h"

#include "scope/scopetexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Unchanged returns before update(), so the lamps keep their last state; Off leaves StaLampNew as
// it was and clears only the enable.
std::optional<LampColors> VerReadout::applyTo(StaLamps &l) const {
    switch (lamps) {
        case Lamps::Unchanged:
            return std::nullopt;
        case Lamps::Off:
            l.BlStaLmpEnaNew = false;
            break;
        case Lamps::On:
            l.BlStaLmpEnaNew = true;
            l.StaLampNew = status;
            break;
    }
    return l.update();
}

VerReadout CurVerValUpd(const SampleStore &store, int CurChnIdx, double graphX) {
    VerReadout r;
    if (store.statusCount() == 0) return r;
    // From here each early return blanks the lamps; only a store with no status words leaves them
    // untouched.
    r.lamps = VerReadout::Lamps::Off;
    if (store.count(CurChnIdx) == 0) return r;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double x = std::nearbyint(graphX);
    // Written as a negation so that NaN is rejected too, before the conversion to an integer.
    if (!(x >= 0)) return r;
    // Division drops the remainder: at a 100 ms interval, X = 949.6 rounds to 950 and gives sample
    // 9, whose time reads "900 ms".
    const qint64 n = qint64(x) / store.interval();
    if (n >= store.count(CurChnIdx)) return r;
    const TChSet cs = store.channelSet();
    const auto v = store.scaled(CurChnIdx, int(n));
    if (!v) return r;
    r.sample = int(n);
    r.time = QStringLiteral("%1 ms").arg(n * store.interval());
    const size_t k = size_t(CurChnIdx);
    r.text = valueText(*v, cs.UBSIGNARY[k], cs.UBDOTARY[k], variableUnit(cs.UBSTAIDXARY[k]),
                       store.gain(CurChnIdx, int(n)));
    // A file may hold fewer status words than channel samples: no status point, no lamps.
    if (const auto st = store.raw(kStatusSeries, int(n))) {
        r.lamps = VerReadout::Lamps::On;
        r.status = *st;
    }
    return r;
}

QString CurPrdValUpd(double x1, double x2) {
    return QStringLiteral("%1 ms").arg(std::llabs(std::llrint(x1 - x2)));
}

QString CurPPValUpd(const SampleStore &store, int CurChnIdx, double y1, double y2) {
    const TChSet cs = store.channelSet();
    const size_t k = size_t(CurChnIdx) % size_t(kScopeChannels);
    // Scaling by 10^d restores the integer form valueText takes: with 2 decimals, 12.5 and 10.25
    // give 225. The absolute value makes the order of the lines irrelevant.
    const qint64 v = std::llabs(std::llrint((y1 - y2) * double(powerOfTen(cs.UBDOTARY[k]))));
    return valueText(v, cs.UBSIGNARY[k], cs.UBDOTARY[k], variableUnit(cs.UBSTAIDXARY[k]),
                     store.channelGain(int(k)));
}

QString latestValue(const SampleStore &store, int ch) {
    const int n = store.count(ch) - 1;
    const auto v = store.scaled(ch, n);
    if (!v) return {};
    const TChSet cs = store.channelSet();
    const size_t k = size_t(ch);
    return valueText(*v, cs.UBSIGNARY[k], cs.UBDOTARY[k], variableUnit(cs.UBSTAIDXARY[k]), store.gain(ch, n));
}

QString latestValueOf(const SampleStore &store, int ch, int variable) {
    if (ch < 0 || ch >= kScopeChannels) return {};
    const TChSet cs = store.channelSet();
    if (!cs.BLCHENARY[size_t(ch)] || cs.UBSTAIDXARY[size_t(ch)] != variable) return {};
    return latestValue(store, ch);
}

bool CursorLines::upright(int i) {
    return i >= 0 && size_t(i) < LN_TP.size() && LN_TP[size_t(i)] != 2;
}

bool CursorLines::stepVertical(const SampleStore &store, int CurChnIdx, int steps) {
    const int count = store.count(CurChnIdx);
    if (count == 0) return false;
    const qint64 itv = store.interval();
    const double x = std::nearbyint(at[0]);
    // Left of zero counts as sample -1, so one step forward lands on sample 0; plain division
    // would turn -50 / 100 into 0 and skip it.
    const qint64 n = x < 0 ? -1 : qint64(x) / itv;
    // With 10 samples, a line on sample 9 stepped by +1 stays at 9.
    const qint64 next = std::clamp<qint64>(n + steps, 0, count - 1);
    at[0] = double(next * itv);
    return true;
}

QList<LegendLine> chartLegend(const SampleStore &store, const LangTables *texts) {
    QList<LegendLine> out;
    const TChSet cs = store.channelSet();
    for (int k = 0; k < kScopeChannels; ++k) {
        if (!cs.BLCHENARY[size_t(k)] || store.count(k) == 0) continue;
        const std::optional<int> gain = store.channelGain(k);
        out.push_back({k, uiText(texts, ScopeTx::ScopeLegendLine)
                              .arg(k + 1)
                              .arg(variableName(cs.UBSTAIDXARY[size_t(k)]))
                              .arg(gain ? uiText(texts, ScopeTx::ScopeGain).arg(*gain)
                                        : uiText(texts, ScopeTx::ScopeGainVaries))});
    }
    return out;
}
