#pragma once
// Serial line options from the settings record, and the texts that explain an open failure.
#include <QSerialPort>
#include <QString>

#include "core/globals.h"

// Baud rate of a TSimpleBaudRate code (0..5); codes outside the range give 9600.
qint32 baudRateOf(SLONG code);
QSerialPort::Parity parityOf(SLONG code);
QSerialPort::DataBits dataBitsOf(SLONG code);
QSerialPort::StopBits stopBitsOf(SLONG code);

// Device, baud rate, parity, data bits and stop bits from `s`, in that order; no flow control.
void applyPortSettings(QSerialPort &port, const TStSwPr &s);

// "Cannot open /dev/ttyUSB0: Permission denied. ..." with a hint on what to do where one helps.
QString describeOpenError(const QString &device, QSerialPort::SerialPortError error, const QString &reason);
