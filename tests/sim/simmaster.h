#pragma once
// Test helper: a minimal Modbus RTU master on a QSerialPort, used against the drive simulator.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>

#include "link/modbus.h"

// Opens a serial port on the simulator's slave and runs request/answer exchanges. Each exchange
// keeps the line's silence first, as a master on a serial line must: t3.5 after the last byte
// received, so that a drive framing by the silence takes the request as a frame of its own.
class SimMaster {
  public:
    bool open(const QString &path, qint32 baud = 9600) {
        baud_ = baud;
        port.setPortName(path);
        port.setBaudRate(baud);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        port.setFlowControl(QSerialPort::NoFlowControl);
        return port.open(QIODevice::ReadWrite);
    }

    static QByteArray frame(quint8 station, quint8 function, quint16 address, quint16 word) {
        const TAByte f = buildRequest(station, function, address, word);
        return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
    }

    void send(const QByteArray &bytes) {
        port.write(bytes);
        port.waitForBytesWritten(1000);
    }

    // Collects bytes until `expected` have arrived (returns at once then) or timeoutMs passes.
    QByteArray collect(int expected, int timeoutMs = 1000) {
        QByteArray got = take();
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < expected && !deadline.hasExpired()) {
            if (port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) got += take();
        }
        return got;
    }

    // Waits until nothing has been received for t3.5 (3.5 characters of 8N1, at least 1.75 ms);
    // what arrives meanwhile (an answer's tail, stray bytes) is dropped.
    void waitForSilence() {
        const qint64 silenceNs = std::max<qint64>(1'750'000, 35'000'000'000LL / std::max(1, baud_));
        take();
        while (lastRx_.isValid() && lastRx_.nsecsElapsed() < silenceNs) {
            const qint64 leftMs = (silenceNs - lastRx_.nsecsElapsed()) / 1'000'000 + 1;
            if (port.waitForReadyRead(int(leftMs))) take();
        }
    }

    QByteArray exchange(const QByteArray &request, int expected, int timeoutMs = 1000) {
        waitForSilence();
        port.clear(QSerialPort::Input);
        send(request);
        return collect(expected, timeoutMs);
    }

    // Words of a function 3 answer, empty when the answer is not one with a correct CRC.
    static QList<quint16> words(const QByteArray &answer) {
        if (!crcOk(answer) || answer.size() < 5 || answer[1] != 3 || quint8(answer[2]) != answer.size() - 5)
            return {};
        QList<quint16> out;
        for (int i = 3; i + 1 < answer.size() - 2; i += 2)
            out << quint16((quint8(answer[i]) << 8) | quint8(answer[i + 1]));
        return out;
    }

    static bool crcOk(const QByteArray &frame) {
        if (frame.size() < 4) return false;
        const UWORD crc =
            CrcCalc(UBYTE(frame.size() - 3), reinterpret_cast<const UBYTE *>(frame.constData()));
        return quint8(frame[frame.size() - 2]) == (crc & 0xFF) &&
               quint8(frame[frame.size() - 1]) == (crc >> 8);
    }

    QSerialPort port;

  private:
    // What has arrived, with the time of its arrival noted.
    QByteArray take() {
        QByteArray got = port.readAll();
        if (!got.isEmpty()) lastRx_.start();
        return got;
    }

    qint32 baud_ = 9600;
    QElapsedTimer lastRx_;  // since the last byte received; invalid before the first
};
