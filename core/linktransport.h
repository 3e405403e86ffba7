#pragma once
// The transports a LinkChannel talks through: the serial port, RTU frames over a TCP stream (a serial
// device server that forwards the line's bytes unchanged), and Modbus TCP (a gateway: MBAP header,
// no CRC). The link above them sees RTU frames only: a transport wraps each request for its wire and
// hands back each answer as the RTU frame the drive sent, so framing, answer checks and
// classification stay one code path (core/modbus.h). Link thread only.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "core/globals.h"
#include "core/modbus.h"

// Error value of LinkChannel::open: empty (ok()) on success.
struct PortError {
    QString device;
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    QString reason;    // the system's words
    QString sentence;  // the whole message where the transport words it (a network link, a port
                       // another program holds); else empty
    bool ok() const { return code == QSerialPort::NoError; }
    // A sentence for the user: device, the system's reason and what to do.
    QString message() const;
};

// What a network link is, from the settings.
enum class LinkKind { Serial, ModbusTcp, RtuOverTcp };

struct LinkEndpoint {
    LinkKind kind = LinkKind::Serial;
    QString device;  // serial
    QString host;    // network
    quint16 port = 502;
    UBYTE unitForAnyStation = 1;  // Modbus TCP: the unit id that requests to station 255 go to
};

LinkEndpoint endpointOf(const TStSwPr &s);
// The link as the user names it: the device ("/dev/ttyUSB0"), or "tcp://HOST:PORT" (Modbus TCP) or
// "rtu-tcp://HOST:PORT" (RTU over TCP).
QString describeLink(const TStSwPr &s);
// The link as a status bar shows it: the device with its line settings ("/dev/ttyUSB0 9600 8N2"), or
// the network link's address ("tcp://192.168.1.20:502"), which has no line settings.
QString linkStatusText(const TStSwPr &s);
// An IPv4 address of four parts, an IPv6 address, or a host name of letters, digits, hyphens and
// dots (RFC 1123). All digits and dots is taken as meant for an IPv4 address: "192.168.1.300" and
// "10.1.2" are refused as typing errors, not looked up as names.
bool isHostOrAddress(const QString &host);
// Reads "tcp://HOST:PORT" or "rtu-tcp://HOST:PORT" into the network fields of `s` (and selects the
// network); false, with `s` unchanged, for a text of neither form. A device path is not read here.
bool parseLinkUrl(const QString &text, TStSwPr &s, QString *error = nullptr);

// One transport. Owned by the link's port object and used on the link thread only.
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
    virtual void ended(bool timedOut) { (void)timedOut; }
    virtual bool network() const { return false; }

    // Set by the port object: bytes are ready to take(); the link was lost (a sentence).
    std::function<void()> readable;
    std::function<void(const QString &)> lost;
};

// A transport for `endpoint`; `parent` is the link's port object, on the link thread.
std::unique_ptr<LinkTransport> makeTransport(const LinkEndpoint &endpoint, const TStSwPr &settings,
                                             std::chrono::milliseconds connectTimeout, QObject *parent);
