#include "scope/scopepace.h"

#include <algorithm>

#include "core/globals.h"
#include "link/usbserial.h"
#include "scope/scopetexts.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds kLongestSpinAhead{2000};
constexpr milliseconds kSlowAnswerTimeout{100};
// Beside a wait for the drive or the adapter: the time the system takes to schedule the threads.
constexpr microseconds kSchedulingReserve{1000};
// An adapter that holds answers this long or less costs no more than the scheduling does.
constexpr milliseconds kNegligibleLatency{1};
// An answer time shorter than this reads as 0.0 ms: the plain note says as much.
constexpr microseconds kNoticeableWait{50};

}  // namespace

microseconds exchangeTimeOf(const LineFrame &line) {
    return exchangeWireTime(line, kScopeRequestBytes, kScopeAnswerBytes);
}

microseconds exchangeTimeOf(const LineFrame &line, std::optional<microseconds> networkRoundTrip) {
    return networkRoundTrip ? *networkRoundTrip : exchangeTimeOf(line);
}

namespace {

// The rule itself (see the top of scopepace.h): the link is taken for `wire` and the margin, the
// margin being half the wire time or, when longer, the wait and the scheduling reserve; the answer,
// in `answerIn` after the request left, comes within the poll's answer time-out.
bool fits(UWORD intervalMs, microseconds wire, microseconds wait, microseconds answerIn) {
    // 100 ms and slower are always offered, as they always were.
    if (intervalMs >= kFastIntervalLimitMs) return true;
    const microseconds taken = wire + std::max(wire / 2, wait + kSchedulingReserve);
    return taken <= milliseconds(intervalMs) && answerIn + kSchedulingReserve <= answerTimeoutFor(intervalMs);
}

QString msText(microseconds t) {
    return QString::number(double(t.count()) / 1000.0, 'f', 1);
}

}  // namespace

bool intervalAllowed(UWORD intervalMs, microseconds exchange) {
    return fits(intervalMs, exchange, microseconds::zero(), exchange);
}

UWORD fastestIntervalFor(microseconds exchange) {
    for (const UWORD ms : kScopeIntervals)
        if (intervalAllowed(ms, exchange)) return ms;
    return kScopeIntervals.back();
}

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

PollTime pollTimeOf(const LinkPace &pace) {
    PollTime t;
    if (!pace.line) {
        if (!pace.roundTrip) {
            t.limit = PaceLimit::Unmeasured;
            return t;
        }
        t.wire = t.answerIn = *pace.roundTrip;
        t.limit = PaceLimit::Network;
        return t;
    }
    t.wire = exchangeTimeOf(*pace.line);
    const microseconds answer = pace.answerTime.value_or(microseconds::zero());
    const microseconds latency =
        pace.adapterLatency > kNegligibleLatency ? pace.adapterLatency : microseconds::zero();
    t.wait = std::max(answer, latency);
    t.answerIn = std::chrono::round<microseconds>((kScopeRequestBytes + kScopeAnswerBytes) * characterTimeOf(*pace.line)) +
                  t.wait;
    // A measured answer time holds what the adapter held it by: the longer of the two is waited for.
    t.limit = latency > microseconds::zero() && latency >= answer ? PaceLimit::Adapter
              : pace.answerTime && answer >= kNoticeableWait      ? PaceLimit::Drive
                                                                  : PaceLimit::Line;
    return t;
}

bool intervalAllowed(UWORD intervalMs, const LinkPace &pace) {
    const PollTime t = pollTimeOf(pace);
    return t.limit == PaceLimit::Unmeasured || fits(intervalMs, t.wire, t.wait, t.answerIn);
}

UWORD fastestIntervalFor(const LinkPace &pace) {
    for (const UWORD ms : kScopeIntervals)
        if (intervalAllowed(ms, pace)) return ms;
    return kScopeIntervals.back();
}

QString fastestIntervalText(const LinkPace &pace, const LangTables *texts) {
    const PollTime t = pollTimeOf(pace);
    const QString fastest = intervalText(fastestIntervalFor(pace));
    switch (t.limit) {
        case PaceLimit::Unmeasured:
            return uiText(texts, ScopeTx::ScopeFastestUnmeasured).arg(pace.link);
        case PaceLimit::Network:
            return uiText(texts, ScopeTx::ScopeFastest).arg(pace.link, fastest, msText(t.wire));
        case PaceLimit::Drive:
            return uiText(texts, ScopeTx::ScopeFastestDrive)
                .arg(pace.line->text(), fastest, msText(t.wire), msText(t.wait));
        case PaceLimit::Adapter:
            return uiText(texts, ScopeTx::ScopeFastestAdapter)
                .arg(pace.line->text(), fastest, msText(t.wire),
                     QString::number(pace.adapterLatency.count()));
        case PaceLimit::Line:
            break;
    }
    return uiText(texts, ScopeTx::ScopeFastest).arg(pace.line->text(), fastest, msText(t.wire));
}

QString intervalRefusal(UWORD intervalMs, const LinkPace &pace, const LangTables *texts) {
    if (intervalAllowed(intervalMs, pace)) return {};
    const PollTime t = pollTimeOf(pace);
    const QString fastest = intervalText(fastestIntervalFor(pace));
    if (t.limit == PaceLimit::Network)
        return uiText(texts, ScopeTx::ScopeIntervalTooFast)
            .arg(intervalText(intervalMs), pace.link, msText(t.wire), fastest);
    // Too fast for the line itself, however promptly the drive answers: said as it always was.
    if (t.limit == PaceLimit::Line || !intervalAllowed(intervalMs, t.wire))
        return uiText(texts, ScopeTx::ScopeIntervalTooFast)
            .arg(intervalText(intervalMs), pace.line->text(), msText(t.wire), fastest);
    if (t.limit == PaceLimit::Drive)
        return uiText(texts, ScopeTx::ScopeTooFastForDrive)
            .arg(intervalText(intervalMs), pace.line->text(), msText(t.wait), msText(t.wire), fastest);
    return uiText(texts, ScopeTx::ScopeTooFastForAdapter)
               .arg(intervalText(intervalMs), pace.line->text(), QString::number(pace.adapterLatency.count()),
                    msText(t.wire), fastest) +
           QLatin1Char(' ') + adapterLatencyAdvice(pace, texts);
}

QString adapterLatencyAdvice(const LinkPace &pace, const LangTables *texts) {
    if (!pace.line || pace.adapterLatency <= kNegligibleLatency) return {};
    return uiText(texts, ScopeTx::ScopeAdapterLatency)
               .arg(pace.adapterDevice, QString::number(pace.adapterLatency.count())) +
           QLatin1Char('\n') + latencyUdevRule(pace.adapterDriver);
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
