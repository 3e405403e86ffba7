#pragma once
// Serial line options from the settings record, and the texts that explain an open failure.
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <array>

#include "core/globals.h"
#include "link/porterror.h"

// The line speeds a TSimpleBaudRate code stands for, in code order (BDRT_4800 .. BDRT_115200).
inline constexpr std::array<qint32, 6> kBaudRates = {4800, 9600, 19200, 38400, 57600, 115200};
// kBaudRates as texts, for choice lists ("4800" .. "115200").
QStringList baudRateTexts();

// Baud rate of a TSimpleBaudRate code (0..5); codes outside the range give 9600.
qint32 baudRateOf(SLONG code);
QSerialPort::Parity parityOf(SLONG code);
QSerialPort::DataBits dataBitsOf(SLONG code);
QSerialPort::StopBits stopBitsOf(SLONG code);

// "9600 8N2": baud rate, data bits, parity (N, O, E) and stop bits of `s`.
QString lineSettingsText(const TStSwPr &s);

// The device a port name stands for, links resolved ("/dev/serial/by-id/usb-...-port0" gives
// "/dev/ttyUSB0"); the name itself when it names nothing.
QString canonicalDevice(const QString &device);
// Device (as canonicalDevice, so that one device has one lock whatever name it is opened by), baud
// rate, parity, data bits and stop bits from `s`, in that order; no flow control.
void applyPortSettings(QSerialPort &port, const TStSwPr &s);

// Why `device` did not open, from the port's `error` and the system's `reason`: its kind, and
// "Cannot open /dev/ttyUSB0: Permission denied. ..." with a hint on what to do where one helps.
PortError serialOpenError(const QString &device, QSerialPort::SerialPortError error, const QString &reason);
