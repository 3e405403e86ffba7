/*
 * Keeps the constant table of transports and works out from it which one a URL or the settings
 * mean. parseLinkUrl picks a transport by its scheme and stores the choice through
 * chooseTransport; transportOf finds it again from the stored values, and describeLink and
 * linkStatusText turn those back into text. Table order matters, since lookups take the first
 * match and transportOf falls back to the front entry.
 */
#include "link/linktransport.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>

#include "link/portsettings.h"

// Each transport's description lives beside its stream (link/linkstream.h).
extern const TransportKind kSerialPort;
extern const TransportKind kModbusTcp;
extern const TransportKind kRtuOverTcp;
extern const TransportKind kRtuOverUdp;

namespace {
// The transport table. The first entry is the serial port, the program's default link.
constexpr std::array<const TransportKind *, 4> kTransports{&kSerialPort, &kModbusTcp, &kRtuOverTcp,
                                                           &kRtuOverUdp};
}  // namespace

std::span<const TransportKind *const> transportTable() {
    return kTransports;
}

const TransportKind &transportOf(const TStSwPr &s) {
    const TransportKind *sameLink = nullptr;
    for (const TransportKind *k : kTransports) {
        if (k->storedLink != s.ENLINK) continue;
        if (k->storedProtocol == TransportKind::kNotStored || k->storedProtocol == s.ENNETPROTOCOL) return *k;
        // Only remembered, not returned: a later entry with the same link value may still match
        // the protocol exactly.
        if (!sameLink) sameLink = k;
    }
    return sameLink ? *sameLink : *kTransports.front();
}

const TransportKind *transportForScheme(QStringView scheme) {
    for (const TransportKind *k : kTransports)
        if (scheme == QLatin1String(k->scheme)) return k;
    return nullptr;
}

void chooseTransport(TStSwPr &s, const TransportKind &kind) {
    s.ENLINK = kind.storedLink;
    if (kind.storedProtocol != TransportKind::kNotStored) s.ENNETPROTOCOL = kind.storedProtocol;
}

SLONG highestStoredLink() {
    SLONG most = 0;
    for (const TransportKind *k : kTransports) most = std::max(most, k->storedLink);
    return most;
}

// Starting from 0 keeps the -1 of kNotStored out of the result.
SLONG highestStoredProtocol() {
    SLONG most = 0;
    for (const TransportKind *k : kTransports) most = std::max(most, k->storedProtocol);
    return most;
}

QString describeLink(const TStSwPr &s) {
    const TransportKind &kind = transportOf(s);
    if (kind.fields.device) return s.STRCOMPORT;
    // An IPv6 address is stored bare; the brackets keep its colons apart from the one before the
    // port.
    const QString host = s.STRNETHOST.contains(u':') ? u'[' + s.STRNETHOST + u']' : s.STRNETHOST;
    return QStringLiteral("%1://%2:%3").arg(QLatin1String(kind.scheme), host).arg(s.SLNETPORT);
}

QString linkStatusText(const TStSwPr &s) {
    if (!transportOf(s).fields.lineSettings) return describeLink(s);
    return s.STRCOMPORT + QLatin1Char(' ') + lineSettingsText(s);
}

bool isHostOrAddress(const QString &host) {
    static const QRegularExpression kHostName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    static const QRegularExpression kDottedDigits(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression kDottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (kDottedDigits.match(host).hasMatch())
        return kDottedQuad.match(host).hasMatch() && !QHostAddress(host).isNull();
    return !QHostAddress(host).isNull() || kHostName.match(host).hasMatch();
}

QStringList linkUrlForms() {
    QStringList forms;
    for (const TransportKind *k : kTransports)
        if (k->fields.host && k->fields.port)
            forms << QStringLiteral("%1://HOST:PORT (%2)")
                         .arg(QLatin1String(k->scheme), QLatin1String(k->title));
    return forms;
}

bool parseLinkUrl(const QString &text, TStSwPr &s, QString *error) {
    const auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // A device path has no scheme; a scheme names a network transport.
    const qsizetype mark = text.indexOf(QLatin1String("://"));
    // "/dev/ttyUSB0" has no mark, so the empty scheme finds the device transport. "://x" also
    // gives an empty scheme, which is why the next test refuses a device kind when a mark is
    // present.
    const TransportKind *kind = transportForScheme(mark < 0 ? QStringView() : QStringView(text).left(mark));
    if (!kind || (mark >= 0 && kind->fields.device))
        return fail(QStringLiteral("'%1' names no link: give a device path, or one of %2")
                        .arg(text, linkUrlForms().join(QStringLiteral(", "))));
    if (kind->fields.device) {
        s.STRCOMPORT = text;
        chooseTransport(s, *kind);
        return true;
    }
    const QUrl url(text, QUrl::StrictMode);
    // QUrl gives port -1 when the text has none, so the one comparison refuses both a missing port
    // and port 0. Even a lone slash after the port counts as a path.
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || !url.path().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("'%1' must be %2://HOST:PORT with a port from 1 to 65535")
                        .arg(text, QLatin1String(kind->scheme)));
    // Nothing can fail from here on, which is what leaves the settings untouched on every error
    // return.
    chooseTransport(s, *kind);
    s.STRNETHOST = url.host();
    s.SLNETPORT = url.port();
    return true;
}
