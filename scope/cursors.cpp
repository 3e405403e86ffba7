#include "scope/cursors.h"

#include <cmath>
#include <cstdlib>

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
    r.lamps = VerReadout::Lamps::Off;
    if (store.count(CurChnIdx) == 0) return r;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double x = std::nearbyint(graphX);
    if (!(x >= 0)) return r;
    const qint64 n = qint64(x) / store.interval();
    if (n >= store.count(CurChnIdx)) return r;
    const TChSet cs = store.channelSet();
    const auto v = store.scaled(CurChnIdx, int(n));
    if (!v) return r;
    r.sample = int(n);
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
