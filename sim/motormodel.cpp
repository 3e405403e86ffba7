/*
 * Simulates a motor that runs, stops, reverses and now and then trips, and turns its state into a
 * table of register words. advanceTo drives it: it takes one snapshot of the parameters,
 * integrates in steps of at most 10 ms through a state machine, and then has recompute derive the
 * whole table from the state. Within a step the table stays as it was unless the motor trips,
 * because the newest fault record is filled from a fresh table. value only reads the table, so its
 * answers date from the last advance.
 */
#include "sim/motormodel.h"

#include <algorithm>
#include <cmath>

#include "link/fixedpoint.h"
#include "sim/paramset.h"

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 0.01;         // s of simulated time per integration step
constexpr double kMaxCatchUp = 120.0;  // s integrated at most when a long pause is bridged

// A quantity in register units as the register holds it, clamped to the register's range.
quint16 registerWord(double v, bool isSigned) {
    const ValueFormat format{0, isSigned};
    // Clamping comes before the mask, so 70000 unsigned reads as 65535 and does not wrap to 4464.
    // The mask turns a negative value into two's complement: -1234 becomes 0xFB2E.
    return quint16(std::clamp<qint64>(std::llround(v), format.lowest(), format.highest()) & 0xFFFF);
}
quint16 unsignedWord(double v) {
    return registerWord(v, false);
}
quint16 signedWord(double v) {
    return registerWord(v, true);
}

// Repeatable measurement noise in -1..1 for variable i at time t (1 ms resolution).
double noise(double t, int i) {
    // A hash of time and index, with no stored state: the same t and i give the same value, so
    // recomputing at one instant changes nothing. The remainder 0..20000 maps to -1..1.
    quint32 h = quint32(std::llround(t * 1000.0)) * 2654435761u ^ quint32(i + 1) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return (h % 20001) / 10000.0 - 1.0;
}

}  // namespace

struct MotorModel::Settings {
    double maxFreq;
    double target;     // Hz, magnitude
    double accelTime;  // s from 0 to maxFreq
    double decelTime;
    double motorCurrent;  // A
    double motorFreq;
    double poles;
    double ppr;
    double maxVoltage;
    double pidRef;  // %
};

MotorModel::MotorModel(ParamSet &params) : params_(params) {
    recompute(readSettings());
}

MotorModel::Settings MotorModel::readSettings() const {
    Settings s{};
    // The lower limits keep later divisors above zero: maxFreq, both ramp times, motorFreq and
    // poles. The target is clamped to maxFreq, which must therefore be read first; 60 Hz commanded
    // with a 50 Hz maximum runs at 50.
    s.maxFreq = std::max(1.0, params_.scaled(QStringLiteral("max_freq"), 50.0));
    s.target = std::clamp(params_.scaled(QStringLiteral("freq_cmd"), 50.0), 0.0, s.maxFreq);
    s.accelTime = std::max(0.1, params_.scaled(QStringLiteral("accel_time"), 5.0));
    s.decelTime = std::max(0.1, params_.scaled(QStringLiteral("decel_time"), 5.0));
    s.motorCurrent = params_.scaled(QStringLiteral("motor_current"), 15.4);
    s.motorFreq = std::max(1.0, params_.scaled(QStringLiteral("motor_freq"), 50.0));
    s.poles = std::max(2.0, params_.scaled(QStringLiteral("motor_poles"), 4.0));
    s.ppr = params_.scaled(QStringLiteral("encoder_ppr"), 1024.0);
    s.maxVoltage = params_.scaled(QStringLiteral("max_voltage"), 380.0);
    s.pidRef = params_.scaled(QStringLiteral("pid_ref"), 50.0);
    return s;
}

void MotorModel::advanceTo(double seconds) {
    if (seconds <= t_) return;
    // After an hour's pause t_ jumps ahead 3480 s and about 12000 steps cover the last 120 s.
    // phaseStart_ is not moved, so the skipped time counts towards the current phase.
    if (seconds - t_ > kMaxCatchUp) t_ = seconds - kMaxCatchUp;
    const Settings s = readSettings();
    while (t_ < seconds) step(s, std::min(kStep, seconds - t_));
    recompute(s);
}

void MotorModel::step(const Settings &s, double dt) {
    t_ += dt;
    const double inPhase = t_ - phaseStart_;
    const double dir = (run_ % 2 == 0) ? 1.0 : -1.0;
    const double before = std::abs(fb_);
    // With a 50 Hz maximum and a 5 s ramp the rate is 10 Hz/s, or 0.1 Hz in a 10 ms step. A
    // remaining gap no larger than that is closed by assigning the goal itself, which is what lets
    // the phases below compare with ==.
    auto rampTo = [&](double goal) {
        const double rate = s.maxFreq / (std::abs(goal) > std::abs(fb_) ? s.accelTime : s.decelTime);
        const double delta = goal - fb_;
        fb_ = std::abs(delta) <= rate * dt ? goal : fb_ + std::copysign(rate * dt, delta);
    };

    switch (phase_) {
        case Phase::Stopped:
            ref_ = 0;
            fb_ = 0;
            warning_ = false;
            if (inPhase >= kStopDwell) {
                phase_ = Phase::Accel;
                phaseStart_ = t_;
            }
            break;
        case Phase::Accel:
            ref_ = dir * s.target;
            rampTo(ref_);
            if (fb_ == ref_) {
                phase_ = Phase::Hold;
                phaseStart_ = t_;
            }
            break;
        case Phase::Hold:
            ref_ = dir * s.target;  // a changed frequency command is followed at the ramp rates
            rampTo(ref_);
            // Every third run shows a heatsink warning for a while, every fifth trips on over-current.
            warning_ = run_ % 3 == 1 && inPhase >= 3.0 && inPhase < 7.0;
            // Runs with run_ 3, 8, 13 and so on trip 6 s into the hold, before kHoldTime can end
            // it. When run_ is 13 the warning is due as well, and the trip cuts it short.
            if (run_ % 5 == 3 && inPhase >= 6.0) {
                trip(s);
            } else if (inPhase >= kHoldTime) {
                warning_ = false;
                phase_ = Phase::Decel;
                phaseStart_ = t_;
            }
            break;
        case Phase::Decel:
            ref_ = 0;
            rampTo(0);
            if (fb_ == 0) {
                phase_ = Phase::Stopped;
                phaseStart_ = t_;
                ++run_;
            }
            break;
        case Phase::Tripped:
            ref_ = 0;
            fb_ *= std::exp(-dt / 2.0);  // output off: the motor coasts down
            if (inPhase >= kTripShown) {
                error_ = false;
                // The decay never gets to 0 by itself: with its 2 s time constant, 50 Hz is still
                // about 4 Hz after 5 s.
                fb_ = 0;
                phase_ = Phase::Stopped;
                phaseStart_ = t_;
                ++run_;
            }
            break;
    }

    const bool running = phase_ == Phase::Accel || phase_ == Phase::Hold || phase_ == Phase::Decel;
    const double after = std::abs(fb_);
    accelSign_ = !running || after == before ? 0.0 : (after > before ? 1.0 : -1.0);
    const double slip = running ? 0.02 * s.motorFreq * (0.45 + 0.5 * accelSign_) : 0.0;
    const double fOut = fb_ + std::copysign(slip, fb_ == 0 ? dir : fb_);
    if (running) {
        // fmod keeps the sign of its dividend, so a full turn is added first for reverse running:
        // from 0.1 rad, a step of -0.5 rad gives about 5.88 and not -0.4.
        theta_ = std::fmod(theta_ + 2 * kPi * fOut * dt + 2 * kPi, 2 * kPi);
        runSeconds_ += dt;
    }
    // Counted while the motor coasts after a trip as well. 50 Hz with 4 poles is 25 turns a
    // second.
    mechTurns_ += fb_ / (s.poles / 2) * dt;

    const double load = running ? 0.45 + 0.5 * accelSign_ : 0.0;
    const double irms = running ? s.motorCurrent * std::hypot(0.33, load) : 0.0;
    ambient_ = 28.0 + 1.5 * std::sin(2 * kPi * t_ / 600.0);
    const double heatGoal = ambient_ + 3.0 + 1.4 * irms + (warning_ ? 22.0 : 0.0);
    // This form of the lag holds for any dt, so the shortened last step of an advance needs no
    // special case.
    heatsink_ += (heatGoal - heatsink_) * (1 - std::exp(-dt / 25.0));
    const double pidGoal = running ? s.pidRef * std::abs(fb_) / s.maxFreq : 0.0;
    pidFeedback_ += (pidGoal - pidFeedback_) * (1 - std::exp(-dt / 3.0));
}

void MotorModel::trip(const Settings &s) {
    error_ = true;
    warning_ = false;
    phase_ = Phase::Tripped;
    phaseStart_ = t_;
    // The newest record goes first; the older ones move one place down.
    auto set = [this](const QString &key, quint16 v) {
        if (Param *p = params_.byKey(key)) p->value = v;
    };
    auto get = [this](const QString &key) {
        const Param *p = params_.byKey(key);
        return p ? p->value : quint16(0);
    };
    // Starts with the oldest place; the other order would copy one record into all of them. The
    // former sixth code drops out.
    for (int n = 6; n > 1; --n)
        set(QStringLiteral("fault_%1").arg(n), get(QStringLiteral("fault_%1").arg(n - 1)));
    static const char *const kDetails[] = {"freq", "current", "dcbus", "temp", "status", "day", "min"};
    for (int n = 4; n > 1; --n)
        for (const char *d : kDetails)
            set(QStringLiteral("fault_%1_%2").arg(n).arg(QLatin1String(d)),
                get(QStringLiteral("fault_%1_%2").arg(n - 1).arg(QLatin1String(d))));
    // The table still dates from before the trip. Recomputing with error_ set and the phase
    // Tripped makes the recorded status 0x0100, the error bit without the run bit.
    recompute(s);
    set(QStringLiteral("fault_1"), kErrOverCurrent);
    set(QStringLiteral("fault_1_freq"), unsignedWord(std::abs(fb_) * 100));
    set(QStringLiteral("fault_1_current"), unsignedWord(2.2 * s.motorCurrent * 100));
    set(QStringLiteral("fault_1_dcbus"), vars_[23]);
    set(QStringLiteral("fault_1_temp"), signedWord(heatsink_ * 10));
    set(QStringLiteral("fault_1_status"), vars_[kRunStatus]);
    set(QStringLiteral("fault_1_day"), vars_[47]);
    set(QStringLiteral("fault_1_min"), vars_[46]);
    set(QStringLiteral("fault_count"), quint16(std::min(65535, get(QStringLiteral("fault_count")) + 1)));
}

// Changes only vars_, never the motor state, so trip can call it in the middle of an advance.
void MotorModel::recompute(const Settings &s) {
    const bool running = phase_ == Phase::Accel || phase_ == Phase::Hold || phase_ == Phase::Decel;
    const double dir = (run_ % 2 == 0) ? 1.0 : -1.0;
    const double n = running ? 1.0 : 0.0;  // noise only while the power stage works
    const double torque = running ? 0.45 + 0.05 * std::sin(t_ / 7.0) + 0.5 * accelSign_ : 0.0;
    const double id = running ? 0.33 * s.motorCurrent : 0.0;
    const double iq = s.motorCurrent * torque;
    const double irms = std::hypot(id, iq);
    const double slip = running ? 0.02 * s.motorFreq * (0.45 + 0.5 * accelSign_) : 0.0;
    const double fOut = running ? std::abs(fb_) + slip : 0.0;
    // The voltage rises with frequency from a 7.6 V offset up to the limit: with 380 V and 50 Hz,
    // an output of 25 Hz gives 197.6 V, and from 49 Hz on it stays at 380 V.
    const double vout = running ? std::min(s.maxVoltage, s.maxVoltage * fOut / s.motorFreq + 7.6) : 0.0;
    const double dcbus = 540.0 + 2.5 * std::sin(2 * kPi * 0.37 * t_) + 0.4 * noise(t_, 23) - 0.35 * irms +
                         (running && accelSign_ < 0 ? 28.0 * std::abs(fb_) / s.maxFreq : 0.0);
    const double board = ambient_ + 0.3 * irms;
    const double peak = std::sqrt(2.0) * irms;
    const qint64 pulses = std::llround(mechTurns_ * s.ppr * 4);

    quint16 status = 0;
    if (running) status |= 0x0001;
    if (running && dir < 0) status |= 0x0002;
    if (error_) status |= 0x0100;
    if (warning_) status |= 0x0200;

    auto &v = vars_;
    // Variables not assigned below, such as 3 and 34, read 0.
    v.fill(0);
    v[0] = unsignedWord(std::abs(ref_) * 100);
    v[1] = unsignedWord(std::abs(fb_) * 100 + n * 2 * noise(t_, 1));
    v[2] = unsignedWord(irms * 100 + n * 5 * noise(t_, 2));
    v[4] = unsignedWord(running ? 35 + 2 * std::sin(t_ / 5.0) : 0);
    v[kErrorWarnCode] = error_ ? kErrOverCurrent : (warning_ ? kWarnOverheat : 0);
    // The signed pulse count is split into two words, high word first. One count back from 0 gives
    // 0xFFFF in both.
    v[6] = quint16(quint64(pulses) >> 16);
    v[7] = quint16(quint64(pulses) & 0xFFFF);
    v[kRunStatus] = status;
    v[kBuildWord1] = kBuild1;
    v[kBuildWord2] = kBuild2;
    v[16] = signedWord(peak * std::sin(theta_) * 100);
    v[17] = signedWord(peak * std::sin(theta_ + 2 * kPi / 3) * 100);
    v[18] = signedWord(heatsink_);
    v[19] = signedWord(board);
    v[20] = unsignedWord(s.target / s.maxFreq * 4095 + 2 * noise(t_, 20));
    v[21] = unsignedWord(819 + 3 * noise(t_, 21));
    v[22] = unsignedWord(2048 + 3 * noise(t_, 22));
    v[23] = unsignedWord(dcbus * 10);
    v[24] = quint16(0x0080 | (running && dir > 0 ? 0x0001 : 0) | (running && dir < 0 ? 0x0002 : 0));
    v[25] = quint16(theta_ / (2 * kPi) * 4096) & 0x0FFF;
    // floor keeps the fraction positive in reverse as well: -0.25 turns leaves 0.75, which reads
    // 3072.
    v[26] = quint16((mechTurns_ - std::floor(mechTurns_)) * 4096) & 0x0FFF;
    v[27] = signedWord(dir * iq * 100 + n * 4 * noise(t_, 27));
    v[28] = signedWord(id * 100 + n * 3 * noise(t_, 28));
    v[29] = signedWord(std::sqrt(3.0) * vout * s.motorCurrent * torque * 0.85 / 1000 * 100);
    v[30] = unsignedWord(fOut * 100);
    v[31] = unsignedWord(s.target * 100);
    v[32] = signedWord(dir * iq * 100);
    v[33] = signedWord(id * 100);
    v[35] = signedWord(dir * vout * 0.8 * 10);
    v[36] = signedWord(-vout * 0.12 * 10);
    v[37] = unsignedWord(vout * 10);
    v[39] = quint16((running ? 0x0001 : 0) | (error_ ? 0x0002 : 0) | (phase_ == Phase::Hold ? 0x0004 : 0));
    v[40] = quint16(0x00F0 | (running ? 0x0001 : 0) | (error_ ? 0x0008 : 0));
    v[41] = 0x1A2B;
    v[42] = quint16(std::llround(t_ * 20) & 0xFF);
    v[43] = quint16(0x0300 | int(phase_));
    v[44] = 0x00C4;
    v[45] = quint16(0x5A00 | (warning_ ? 0x0001 : 0));
    // Minutes within the day, with the full days in the next variable. The initial runSeconds_
    // reads as 517 minutes and 312 days.
    v[46] = quint16(std::llround(std::floor(runSeconds_ / 60)) % 1440);
    v[47] = unsignedWord(std::floor(runSeconds_ / 86400));
    v[48] = unsignedWord(std::abs(ref_) * 0.9 * 100);
    v[50] = 12000;
    v[52] = 8000;
    v[54] = 4000;
    v[55] = 1234;
    v[56] = unsignedWord(s.motorCurrent * 0.5 * 100);
    v[57] = unsignedWord(s.pidRef * 10);
    v[58] = unsignedWord(pidFeedback_ * 10 + n * 2 * noise(t_, 58));
    v[59] = signedWord((30 + 2 * (s.pidRef - pidFeedback_)) * 10 * n);
    v[60] = unsignedWord(1000 + heatsink_ * 3.85);
    v[61] = signedWord(heatsink_ * 10);
    v[62] = signedWord(board * 10);
    v[63] = unsignedWord(std::abs(heatsink_ - board) * 10);
}

quint16 MotorModel::value(int i) const {
    return i >= 0 && i < kVariables ? vars_[size_t(i)] : 0;
}

}  // namespace sim
