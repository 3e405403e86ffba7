#pragma once
// The drive's Modbus application layer: answers function 3 and 6 request PDUs from the parameter
// table, the identification registers, the group directory and the monitor map.
#include <QByteArray>

#include <map>
#include <optional>

#include "link/registers.h"
#include "sim/motormodel.h"
#include "sim/paramset.h"

namespace sim {

// Register-level behaviour of the simulated drive. Not thread-safe: DriveSim locks around it.
class DriveRegisters {
  public:
    static constexpr quint16 kGroupCount = reg::GROUP_COUNT;
    static constexpr quint16 kDriveType = reg::DRIVE_TYPE;
    static constexpr quint16 kMapSwitch = reg::MAP_SWITCH;
    static constexpr quint16 kMonitorBase = reg::MONITOR_BASE;
    static constexpr quint16 kStatusBlock = reg::MONITOR_BASE - 0x10;  // 0x2400 … 0x240F
    // The built-in set's drive: family 3, series 2 ("B"); 380 V class, power index 7 (7.5 kW).
    static constexpr quint16 kDriveTypeValue = Identification{}.driveTypeWord;
    static constexpr int kDescriptorWords = reg::DESCRIPTOR_WORDS;
    static constexpr int kMaxReadWords = 125;

    explicit DriveRegisters(ParamSet params);

    // Answer PDU (function code onwards, no station and CRC) to a request PDU, evaluated at
    // `seconds` of simulated time. Unknown functions get exception 1.
    QByteArray handle(const QByteArray &pdu, double seconds);

    // The register as a one-register read would see it, or nullopt for an unknown address.
    std::optional<quint16> read(quint16 address, double seconds);
    // Stored value: a parameter's value (a map register's monitor address), otherwise as read().
    std::optional<quint16> peek(quint16 address, double seconds);
    // Sets a parameter's value without checks, or pins any other address to a fixed value.
    void poke(quint16 address, quint16 value);

    ParamSet &params() { return params_; }
    MotorModel &motor() { return motor_; }

  private:
    QByteArray readHolding(quint16 address, int count, double seconds);
    QByteArray writeSingle(quint16 address, quint16 value);
    std::optional<quint16> readUnmapped(quint16 address, double seconds);
    bool mapEditing() const;

    ParamSet params_;
    MotorModel motor_;
    std::map<quint16, quint16> pinned_;  // test overrides of non-parameter registers
};

// Exception answer PDU: function | 0x80, code.
QByteArray exceptionPdu(quint8 function, quint8 code);

}  // namespace sim
