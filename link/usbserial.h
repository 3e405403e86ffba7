#pragma once
// USB serial adapters on Linux: the low-latency mode of the serial driver, and the latency timer an
// adapter holds received bytes by before it hands them to the host (FTDI's latency_timer, 16 ms unless
// lowered), which delays every answer. Neither is an error where it does not apply: a pseudo-terminal,
// a driver without the flag or without the timer, another system.
#include <QString>

#include <chrono>
#include <optional>

// A USB serial adapter with a latency timer, as sysfs describes it.
struct UsbSerialAdapter {
    QString device;  // the kernel's name of the port: "ttyUSB0"
    QString driver;  // its driver: "ftdi_sio" (empty when sysfs does not say)
    std::chrono::milliseconds latencyTimer{0};
};

// The adapter behind `devicePath` (its symbolic links resolved first: /dev/serial/by-id/… names a
// ttyUSBn), read from `sysRoot`/bus/usb-serial/devices/<device>/latency_timer and that folder's driver
// link; nullopt where there is no such timer (a pseudo-terminal, another kind of adapter, no sysfs) or
// it does not read as a number of 1 to 255 ms. `sysRoot` is "/sys" but for tests.
std::optional<UsbSerialAdapter> usbSerialAdapter(const QString &devicePath,
                                                 const QString &sysRoot = QStringLiteral("/sys"));

enum class LowLatency {
    Set,           // the driver has the flag set now
    NotSupported,  // the driver has no such flag (a pseudo-terminal), or the system has none
    Refused,       // the driver has it but would not set it (no permission)
};
// Asks the serial driver of the open port `handle` (a file descriptor on Linux) to hand received
// bytes on at once (ASYNC_LOW_LATENCY, through TIOCGSERIAL and TIOCSSERIAL). The port is usable
// whatever the outcome.
LowLatency requestLowLatency(qintptr handle);

// The udev rule that sets the latency timer of every adapter of `driver` (ftdi_sio when empty) to
// 1 ms when it is plugged in.
QString latencyUdevRule(const QString &driver);
