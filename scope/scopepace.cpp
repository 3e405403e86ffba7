#include "scope/scopepace.h"

#include <algorithm>

#include "core/globals.h"
#include "scope/scopetexts.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds kLongestSpinAhead{2000};
constexpr milliseconds kSlowAnswerTimeout{100};

}  // namespace

microseconds exchangeTimeOf(const LineFrame &line) {
    return exchangeWireTime(line, kScopeRequestBytes, kScopeAnswerBytes);
}

microseconds exchangeTimeOf(const LineFrame &line, std::optional<microseconds> networkRoundTrip) {
    return networkRoundTrip ? *networkRoundTrip : exchangeTimeOf(line);
}

bool intervalAllowed(UWORD intervalMs, microseconds exchange) {
    // 100 ms and slower are always offered, as they always were; the fast ones only where they fit.
    return intervalMs >= kFastIntervalLimitMs || exchange * 3 / 2 <= milliseconds(intervalMs);
}

UWORD fastestIntervalFor(microseconds exchange) {
    for (const UWORD ms : kScopeIntervals)
        if (intervalAllowed(ms, exchange)) return ms;
    return kScopeIntervals.back();
}

namespace {
QString msText(microseconds t) {
    return QString::number(double(t.count()) / 1000.0, 'f', 1);
}
}  // namespace

QString fastestIntervalText(const LineFrame &line, microseconds exchange, const LangTables *texts) {
    return uiText(texts, ScopeTx::ScopeFastest)
        .arg(line.text(), intervalText(fastestIntervalFor(exchange)), msText(exchange));
}

QString intervalRefusal(UWORD intervalMs, const LineFrame &line, microseconds exchange,
                        const LangTables *texts) {
    if (intervalAllowed(intervalMs, exchange)) return {};
    return uiText(texts, ScopeTx::ScopeIntervalTooFast)
        .arg(intervalText(intervalMs), line.text(), msText(exchange),
             intervalText(fastestIntervalFor(exchange)));
}

milliseconds answerTimeoutFor(UWORD intervalMs) {
    if (intervalMs >= kFastIntervalLimitMs) return kSlowAnswerTimeout;
    return milliseconds(std::max(1, intervalMs * 4 / 5));
}

microseconds spinAheadFor(UWORD intervalMs) {
    return std::min(kLongestSpinAhead, microseconds(milliseconds(intervalMs)) / 10);
}

QString intervalText(UWORD ms) {
    if (ms >= 1000 && ms % 1000 == 0) return QStringLiteral("%1s").arg(ms / 1000);
    return QStringLiteral("%1ms").arg(ms);
}

std::optional<UWORD> intervalOfText(const QString &text) {
    const QString t = text.trimmed().toLower();
    for (const UWORD ms : kScopeIntervals)
        if (t == intervalText(ms) || t == QString::number(ms)) return ms;
    return std::nullopt;
}
