#pragma once
// Why a link could not be opened: the kind of failure, and the sentence the user reads. A serial
// device and a network link fail in their own kinds, so that no network failure reads as a port's.
#include <QString>

// Error value of LinkChannel::open: empty (ok()) on success.
struct PortError {
    enum class Kind {
        None,
        // A serial device.
        DeviceMissing,  // no such device
        NoPermission,   // this user may not open it
        InUse,          // another program holds it (its lock file, an exclusive open)
        DeviceFailed,   // it would not open or take the line settings for another reason
        // A network link.
        Refused,        // nothing listens on the port there
        HostUnknown,    // the host name does not resolve
        TimedOut,       // no answer to the connect within the connect time-out
        NetworkFailed,  // any other network failure
    };
    Kind kind = Kind::None;
    QString link;      // the device, or the network link's address ("tcp://192.168.1.20:502")
    QString sentence;  // what failed, why and what to do, in the user's words
    bool ok() const { return kind == Kind::None; }
    QString message() const { return sentence; }
};
