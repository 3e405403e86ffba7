#pragma once
// The streams a transport's frames travel on: the serial port (link/serialstream.cpp), a TCP
// connection (link/tcpstream.cpp) and UDP datagrams (link/udpstream.cpp). A stream moves bytes and
// keeps its connection; what the bytes mean is the framing's (link/linkframing.h). Each file also
// holds the descriptions of the transports that run on its stream. Link thread only.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

#include "link/porterror.h"

class QAbstractSocket;

class LinkStream {
  public:
    virtual ~LinkStream() = default;
    virtual PortError open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Before each request: the stream can carry it (a network stream whose far end closed it while
    // idle is opened again, once), and what came since the last exchange is dropped. Empty, or why
    // the request cannot go out.
    virtual QString prepare() = 0;
    // A request on the wire: on a datagram stream one datagram.
    virtual void write(const QByteArray &bytes) = 0;
    // What came since the last call: all of a byte stream's bytes; one datagram a call on a datagram
    // stream, so that a frame keeps its bounds (empty when none is left).
    virtual QByteArray read() = 0;
    virtual bool datagrams() const { return false; }
    // Whether the system holds bytes for the stream that have not been reported yet (through
    // `readable`, when the event loop comes to them): before a request, bytes still arriving count.
    virtual bool bytesWaiting() const { return false; }
    // The exchange of the last write ended.
    virtual void ended() {}
    // Bytes of an exchange that ended unanswered may still be on their way. A stream that can
    // starts afresh, so that they never reach a later exchange: a new TCP connection, a new UDP
    // port. A serial line cannot; the receive path drops what comes between exchanges. Never called
    // from inside one of the stream's own signals.
    virtual void renew() {}

    // Set by the framing: bytes are ready to read(); the stream was lost (a sentence).
    std::function<void()> readable;
    std::function<void(const QString &)> lost;
};

// Why a network socket failed to connect, in words a user can act on ("the connection was refused:
// ..."), for the caller to put after what it was doing; `port` and `timeout` as tried.
struct NetworkFailure {
    PortError::Kind kind = PortError::Kind::NetworkFailed;
    QString why;
};
NetworkFailure networkFailure(const QAbstractSocket &socket, quint16 port, std::chrono::milliseconds timeout);
// The open error of a network link named `link` ("Cannot connect to tcp://...: why").
PortError networkOpenError(const QString &link, const NetworkFailure &failure);
