#pragma once
// The simulated motor behind the drive: a repeating run cycle over time that produces the 64
// monitor variables (0x2410 + i) and the run-status word.
#include <QtGlobal>

#include <array>

namespace sim {

class ParamSet;

// Integrates the motor state in fixed steps of simulated time. Not thread-safe: the owner locks.
class MotorModel {
  public:
    static constexpr int kVariables = 64;
    static constexpr int kRunStatus = 8;
    static constexpr int kErrorWarnCode = 5;
    static constexpr int kBuildWord1 = 14;  // 0x241E
    static constexpr int kBuildWord2 = 15;  // 0x241F
    static constexpr quint16 kBuild1 = 0x2405;
    static constexpr quint16 kBuild2 = 0x1702;
    static constexpr quint16 kWarnOverheat = 0x0021;
    static constexpr quint16 kErrOverCurrent = 0x0004;
    static constexpr double kStopDwell = 4.0;  // s stopped between runs
    static constexpr double kHoldTime = 10.0;  // s at speed
    static constexpr double kTripShown = 5.0;  // s the error stays before the automatic reset

    enum class Phase { Stopped, Accel, Hold, Decel, Tripped };

    explicit MotorModel(ParamSet &params);

    // Moves simulated time forward to `seconds` (never backwards). Reads the motor parameters
    // (frequency command, accel/decel times, ...) and records trips in the fault-record group.
    void advanceTo(double seconds);

    // Current raw value of monitor variable i (0..63).
    quint16 value(int i) const;

    double time() const { return t_; }
    Phase phase() const { return phase_; }
    int runCount() const { return run_; }
    double speedFeedbackHz() const { return fb_; }  // signed: negative in reverse

  private:
    struct Settings;
    Settings readSettings() const;
    void step(const Settings &s, double dt);
    void trip(const Settings &s);
    void recompute(const Settings &s);

    ParamSet &params_;
    double t_ = 0;
    Phase phase_ = Phase::Stopped;
    double phaseStart_ = 0;
    int run_ = 0;             // runs started; even: forward, odd: reverse
    double ref_ = 0;          // Hz, signed
    double fb_ = 0;           // Hz, signed
    double accelSign_ = 0;    // +1 speeding up, -1 slowing down, 0 steady
    double theta_ = 0;        // electrical angle, rad
    double mechTurns_ = 0;    // signed mechanical revolutions since start
    double heatsink_ = 31.0;  // degC
    double ambient_ = 28.0;   // degC
    double runSeconds_ = 517 * 60.0 + 312 * 86400.0;
    double pidFeedback_ = 0;  // %
    bool warning_ = false;
    bool error_ = false;
    std::array<quint16, kVariables> vars_{};
};

}  // namespace sim
