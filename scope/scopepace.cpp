#include "scope/scopepace.h"

#include <algorithm>

#include "core/globals.h"
#include "link/portsettings.h"
#include "scope/scopetexts.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Above this rate the end-of-frame silence is fixed instead of 3.5 characters.
constexpr qint32 kFixedSilenceAbove = 19200;
constexpr microseconds kFixedSilence{1750};
constexpr microseconds kLongestSpinAhead{2000};
constexpr milliseconds kSlowAnswerTimeout{100};

microseconds characterTime(const LineFrame &line, double characters) {
    const qint32 baud = std::max<qint32>(line.baud, 1);
    return microseconds(qint64(characters * line.characterBits() * 1e6 / baud + 0.5));
}

}  // namespace

QString LineFrame::text() const {
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(dataBits).arg(QLatin1Char(parity)).arg(stopBits);
}

LineFrame lineFrameOf(const TStSwPr &s) {
    LineFrame f;
    f.baud = baudRateOf(s.ENBAUDRATE);
    f.dataBits = int(dataBitsOf(s.ENDATABITS));
    const QSerialPort::Parity parity = parityOf(s.ENPARITY);
    f.parity = parity == QSerialPort::OddParity ? 'O' : parity == QSerialPort::EvenParity ? 'E' : 'N';
    f.stopBits = int(stopBitsOf(s.ENSTOPBITS));
    return f;
}

microseconds exchangeTimeOf(const LineFrame &line) {
    const microseconds silence = line.baud > kFixedSilenceAbove ? kFixedSilence : characterTime(line, 3.5);
    return characterTime(line, kScopeRequestBytes + kScopeAnswerBytes) + 2 * silence;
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
