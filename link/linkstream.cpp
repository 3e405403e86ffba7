/*
 * Puts a failed network connect into words for the user in two steps: the socket's last error
 * becomes a kind and a sentence, then that sentence is set behind the link's name. The kind passes
 * through unchanged, so a caller can branch on it without reading the text.
 */
#include "link/linkstream.h"

#include <QAbstractSocket>

NetworkFailure networkFailure(const QAbstractSocket &socket, quint16 port,
                              std::chrono::milliseconds timeout) {
    switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return {PortError::Kind::Refused,
                    QStringLiteral("the connection was refused: nothing listens on port %1 there. Check "
                                   "the port number and that the device server or gateway is set to "
                                   "serve it.")
                        .arg(port)};
        case QAbstractSocket::HostNotFoundError:
            return {PortError::Kind::HostUnknown,
                    QStringLiteral("the host name is unknown. Check the host in the settings.")};
        case QAbstractSocket::SocketTimeoutError:
            return {PortError::Kind::TimedOut,
                    QStringLiteral("no answer within %1 ms. Check that the device is switched on, "
                                   "its address, and the network between.")
                        .arg(timeout.count())};
        // Every other error shares one kind, so only the socket's own description tells them
        // apart.
        default:
            return {PortError::Kind::NetworkFailed,
                    socket.errorString() +
                        QStringLiteral(". Check the host and port in the settings and the network.")};
    }
}

PortError networkOpenError(const QString &link, const NetworkFailure &failure) {
    // Both arguments go in at one pass, so a percent sign inside the link or the reason is not
    // taken for a place marker.
    return {failure.kind, link, QStringLiteral("Cannot connect to %1: %2").arg(link, failure.why)};
}
