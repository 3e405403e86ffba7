#pragma once
// The transports a LinkChannel talks through, each described once in the transport table
// (transportTable()): its URL scheme, the settings it takes, how config.ini stores the choice of it,
// whether the serial line's timing applies, and the stream it runs on. Whoever needs to know what a
// link can do asks its description, never which one it is: the URL parser, the settings, the port
// dialogs, the CLI, the Scope and the drive link.
//
// A transport is a stream (the serial port, a TCP connection, UDP datagrams: link/linkstream.h)
// under a framing (RTU frames with their CRC, or the MBAP header of Modbus TCP without:
// link/linkframing.h). The link above sees RTU frames only: a transport wraps each request for its
// wire and hands back each answer as the RTU frame the drive sent, so answer checks and
// classification stay one code path (link/modbus.h). A transport lives on the link thread; the
// table is constant and any thread may read it.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <span>

#include "core/globals.h"
#include "link/modbus.h"
#include "link/porterror.h"

class LinkStream;

// The settings a transport takes (the dialogs enable these fields, the URL gives them).
struct TransportFields {
    bool device = false;        // STRCOMPORT
    bool lineSettings = false;  // ENBAUDRATE, ENPARITY, ENDATABITS, ENSTOPBITS
    bool host = false;          // STRNETHOST
    bool port = false;          // SLNETPORT
    bool unitId = false;        // SLNETUNIT: the unit a request to any station goes to
    bool timeouts = false;      // SLNETTIMEOUT, SLNETPARATIMEOUT: the answer time-outs are settings
};

// How a request and its answer are framed on the wire.
enum class Framing {
    Rtu,  // the RTU frame as it is, CRC included
    Mbap  // the MBAP header (transaction id, length, unit id) in place of the CRC
};

// One transport, as the table describes it. A literal type: the descriptions are constants.
struct TransportKind {
    const char *scheme;  // the URL's scheme ("tcp" for tcp://HOST:PORT); empty: named by a device path
    const char *title;   // its name in the dialogs and the usage text ("Modbus TCP")
    TransportFields fields;
    // The serial line's timing applies: the silences between frames, answers timed by the line's
    // character times within the line's own answer time-out. Off for a network, whose device server
    // or gateway keeps the line's timing itself.
    bool lineSilences;
    // The next request may go before the previous answer is in, its answer told apart from a late
    // one of the request before (Modbus TCP's transaction id). Off where an answer carries nothing
    // that names its request.
    bool pipelined;
    Framing framing;
    // How config.ini stores the choice: ENLINK, and ENNETPROTOCOL (kNotStored: not looked at).
    SLONG storedLink;
    SLONG storedProtocol;
    // The stream under the framing, for `settings`; made on the link thread, `parent` being the
    // link's port object there. `connectTimeout` bounds a network stream's connect.
    std::unique_ptr<LinkStream> (*makeStream)(const TStSwPr &settings,
                                              std::chrono::milliseconds connectTimeout, QObject *parent);

    static constexpr SLONG kNotStored = -1;
};

// Every transport, in the order the dialogs list them; the one place that names them all.
std::span<const TransportKind *const> transportTable();
// The transport `s` chooses (ENLINK, ENNETPROTOCOL). A protocol that names none gives the first
// transport of its link value, a link value that names none the serial port.
const TransportKind &transportOf(const TStSwPr &s);
// The transport of URL scheme `scheme` (empty: the one a device path names), or null.
const TransportKind *transportForScheme(QStringView scheme);
// Makes `s` choose `kind`: ENLINK, and ENNETPROTOCOL where the kind is stored by one (the serial
// port leaves the protocol as it was, for the next time the network is chosen).
void chooseTransport(TStSwPr &s, const TransportKind &kind);
// The range of stored values that name a transport, for the settings' check of config.ini.
SLONG highestStoredLink();
SLONG highestStoredProtocol();

// The link as the user names it: the device ("/dev/ttyUSB0"), or SCHEME://HOST:PORT
// ("tcp://192.168.1.20:502", "rtu-udp://[fe80::1]:4001").
QString describeLink(const TStSwPr &s);
// The link as a status bar shows it: the device with its line settings ("/dev/ttyUSB0 9600 8N2"), or
// the network link's address, which has no line settings.
QString linkStatusText(const TStSwPr &s);
// An IPv4 address of four parts, an IPv6 address, or a host name of letters, digits, hyphens and
// dots (RFC 1123). All digits and dots is taken as meant for an IPv4 address: "192.168.1.300" and
// "10.1.2" are refused as typing errors, not looked up as names.
bool isHostOrAddress(const QString &host);
// Reads a link as the user names it into `s` and chooses its transport: SCHEME://HOST:PORT for a
// scheme of the table, or a device path (any text without "://"). False, with `s` unchanged and
// `error` saying why, for a scheme no transport has or an address that is not HOST:PORT.
bool parseLinkUrl(const QString &text, TStSwPr &s, QString *error = nullptr);
// The network forms parseLinkUrl takes, in table order, for a usage text: "tcp://HOST:PORT (Modbus
// TCP)", ...
QStringList linkUrlForms();

// One transport, its framing over its stream. Owned by the link's port object and used on the
// link thread only.
class LinkTransport {
  public:
    virtual ~LinkTransport() = default;
    virtual PortError open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Before each request: drops bytes that belong to no answer; a network link whose far end closed
    // the connection while idle connects again, once. Empty, or why the request cannot go out.
    virtual QString prepare() = 0;
    virtual void send(const std::array<UBYTE, 8> &request) = 0;
    // `request` as its far end receives it, for checking the answer against: a Modbus TCP request to
    // any station goes to the unit id of the settings, and only that unit may answer it.
    virtual std::array<UBYTE, 8> addressed(const std::array<UBYTE, 8> &request) const { return request; }
    // The answer bytes that came since the last call, as RTU bytes. `fault` is set when the bytes end
    // the exchange by themselves: Transaction, a complete answer of another request (Modbus TCP:
    // another transaction id); Framing, bytes that no answer of the protocol begins with, handed on
    // as they came.
    virtual QByteArray take(AnswerFault *fault) = 0;
    // The exchange ended; `timedOut` when its answer did not come in time. Bytes of it still on the
    // way are dropped from here on.
    virtual void ended(bool timedOut) = 0;
    // Whether bytes have come that have not been reported yet (LinkStream::bytesWaiting).
    virtual bool bytesWaiting() const { return false; }
    // Bytes dropped since the last call because no exchange was open for them (line noise, the tail
    // of an answer that came too late); counted, then forgotten.
    virtual quint64 takeDropped() { return 0; }

    // Set by the port object: bytes are ready to take(); the link was lost (a sentence).
    std::function<void()> readable;
    std::function<void(const QString &)> lost;
};

// The transport `kind` for `settings`: its framing over the stream it makes. `parent` is the link's
// port object, on the link thread.
std::unique_ptr<LinkTransport> makeTransport(const TransportKind &kind, const TStSwPr &settings,
                                             std::chrono::milliseconds connectTimeout, QObject *parent);
