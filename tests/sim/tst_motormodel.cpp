// The simulated motor over simulated time: run cycle, ramps, currents, bus voltage, trips.
#include <QTest>

#include <cmath>

#include "sim/motormodel.h"
#include "sim/paramset.h"

using sim::MotorModel;
using sim::ParamSet;

namespace {

// Steps the motor model through simulated time and checks the raw monitor words it shows, so
// minutes of running need no real waiting. Each test builds its own parameter set, changes it
// where needed and then creates a model on it; the model reads its settings from that set and
// records trips back into it. Time is passed to advanceTo() in growing steps, and the words are
// fetched by index after each one.
constexpr int kSpeedRef = 0;
constexpr int kSpeedFb = 1;
constexpr int kIout = 2;
constexpr int kIa = 16;
constexpr int kIc = 17;
constexpr int kTemp1 = 18;
constexpr int kDcBus = 23;
constexpr double kStep = 0.05;

// Monitor words are unsigned 16-bit, so signed quantities are reinterpreted first: 65436 becomes
// -100.
double sig(quint16 raw) {
    return double(qint16(raw));
}

}  // namespace

class TestMotorModel : public QObject {
    Q_OBJECT

  private slots:
    void runCycleShowsEveryStatus() {
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        MotorModel m(*set);
        quint16 seen = 0;
        bool stoppedSeen = false;
        int changes = 0;
        quint16 last = m.value(MotorModel::kRunStatus);
        for (double t = 0; t < 200; t += kStep) {
            m.advanceTo(t);
            const quint16 s = m.value(MotorModel::kRunStatus);
            // Just bits 0, 1, 8 and 9 may be set, at any moment of the cycle.
            QCOMPARE(s & ~0x0303, 0);
            // Collects the bits seen over the whole run. The final check wants all four to have
            // appeared within 200 s, so a shorter run could miss the warning or the trip.
            seen |= s;
            stoppedSeen |= s == 0;
            changes += s != last;
            last = s;
            if (s & 0x0200) QCOMPARE(m.value(MotorModel::kErrorWarnCode), MotorModel::kWarnOverheat);
            if (s & 0x0100) {
                QCOMPARE(m.value(MotorModel::kErrorWarnCode), MotorModel::kErrOverCurrent);
                QVERIFY(!(s & 0x0001));  // a trip switches the output off
            }
        }
        QCOMPARE(seen, quint16(0x0303));
        QVERIFY(stoppedSeen);
        QVERIFY(changes >= 10);
    }

    void speedRampsAtTheAccelRate_data() {
        QTest::addColumn<int>("accelTenths");  // accel_time raw, 1 decimal
        QTest::newRow("5.0 s") << 50;
        QTest::newRow("10.0 s") << 100;
    }
    void speedRampsAtTheAccelRate() {
        QFETCH(int, accelTenths);
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        // The raw value has one decimal, so 50 means 5.0 s. It is set before the model is built on
        // the set.
        set->byKey(QStringLiteral("accel_time"))->value = quint16(accelTenths);
        MotorModel m(*set);
        const double accel = accelTenths / 10.0;
        // With 5.0 s this is 50 / 5 * 0.05 = 0.5 Hz a step, with 10.0 s it is 0.25 Hz.
        const double ratePerStep = 50.0 / accel * kStep;  // Hz; max frequency is 50 Hz
        double prev = 0;
        double reached = -1;
        // The motor first stands still for the dwell, then ramps up; the 2 s extra leave room to
        // see it settle.
        for (double t = 0; t < MotorModel::kStopDwell + accel + 2; t += kStep) {
            m.advanceTo(t);
            const double fb = m.value(kSpeedFb) / 100.0;
            QVERIFY2(fb - prev <= ratePerStep + 0.05,
                     qPrintable(QStringLiteral("t=%1 %2 -> %3").arg(t).arg(prev).arg(fb)));
            // Keeps the first time the feedback comes within 0.03 Hz of the target, since it need
            // not match it exactly.
            if (reached < 0 && std::abs(fb - 50.0) <= 0.03) reached = t;
            prev = fb;
        }
        QCOMPARE(m.value(kSpeedRef), quint16(5000));
        QVERIFY(reached > 0);
        QVERIFY2(std::abs(reached - (MotorModel::kStopDwell + accel)) < 0.2,
                 qPrintable(QString::number(reached)));
    }

    void phaseCurrentsAre120DegreesApart() {
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        MotorModel m(*set);
        int checked = 0;
        // At 50 Hz a step of 0.05 s is 2.5 periods and would sample only two opposite angles. A
        // step of 0.037 s is 1.85 periods, which spreads the samples over 20 angles.
        for (double t = 0; t < 24; t += 0.037) {
            m.advanceTo(t);
            if (m.phase() != MotorModel::Phase::Hold) continue;
            // Phase currents are signed. At the peak of ia, with Irms = 1, ia² is 2, ic² is 0.5
            // and ia·ic is -1, which gives the 1.5 checked below.
            const double ia = sig(m.value(kIa)) / 100;
            const double ic = sig(m.value(kIc)) / 100;
            const double irms = m.value(kIout) / 100.0;
            // Balanced three-phase currents: ia² + ic² + ia·ic = 1.5 · Irms².
            QVERIFY2(
                std::abs(ia * ia + ic * ic + ia * ic - 1.5 * irms * irms) < 0.05 * 1.5 * irms * irms + 0.5,
                qPrintable(QStringLiteral("t=%1 ia=%2 ic=%3 irms=%4").arg(t).arg(ia).arg(ic).arg(irms)));
            ++checked;
        }
        // Samples outside the hold phase are skipped, so this makes sure that the check has not
        // passed on an empty set.
        QVERIFY(checked > 100);
    }

    void busVoltageAndTemperatures() {
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        MotorModel m(*set);
        int busMin = 65535, busMax = 0, tMin = 1000, tMax = -1000;
        for (double t = 0; t < 300; t += kStep) {
            m.advanceTo(t);
            const int bus = m.value(kDcBus);
            busMin = std::min(busMin, bus);
            busMax = std::max(busMax, bus);
            const int temp = qint16(m.value(kTemp1));
            tMin = std::min(tMin, temp);
            tMax = std::max(tMax, temp);
        }
        QVERIFY2(busMin >= 5200 && busMax <= 5800,
                 qPrintable(QStringLiteral("%1..%2").arg(busMin).arg(busMax)));
        QVERIFY(busMax - busMin >= 20);  // ripple, load sag and regeneration move it
        QVERIFY2(tMin >= 20 && tMax <= 90 && tMax > tMin,
                 qPrintable(QStringLiteral("%1..%2").arg(tMin).arg(tMax)));
    }

    void reverseRunHasNegativeTorqueCurrent() {
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        MotorModel m(*set);
        bool checked = false;
        for (double t = 0; t < 60; t += kStep) {
            m.advanceTo(t);
            if (m.phase() == MotorModel::Phase::Hold) {
                const bool reverse = m.value(MotorModel::kRunStatus) & 0x0002;
                // The sign is compared in both directions: negative in reverse, and not negative
                // when running forward.
                QCOMPARE(m.speedFeedbackHz() < 0, reverse);
                QCOMPARE(sig(m.value(27)) < 0, reverse);  // Iq feedback
                checked |= reverse;
            }
        }
        QVERIFY(checked);
    }

    void tripIsRecorded() {
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        // Seeded so that the shift of the record can be seen: the new trip takes fault_1 and this
        // 7 moves to fault_2.
        set->byKey(QStringLiteral("fault_1"))->value = 7;  // an older trip
        MotorModel m(*set);
        bool tripped = false;
        // Stops at the first trip, because a later one would shift the records again and raise the
        // count above 1.
        for (double t = 0; t < 200 && !tripped; t += kStep) {
            m.advanceTo(t);
            tripped = m.phase() == MotorModel::Phase::Tripped;
        }
        QVERIFY(tripped);
        QCOMPARE(set->number(QStringLiteral("fault_1"), -1), int(MotorModel::kErrOverCurrent));
        QCOMPARE(set->number(QStringLiteral("fault_2"), -1), 7);
        QCOMPARE(set->number(QStringLiteral("fault_count"), -1), 1);
        QVERIFY(set->number(QStringLiteral("fault_1_freq"), 0) > 4000);
        QVERIFY(set->number(QStringLiteral("fault_1_status"), 0) & 0x0100);
    }

    void longPauseIsBridged() {
        auto set = ParamSet::builtIn();
        QVERIFY(set);
        MotorModel m(*set);
        // One call covers a million seconds, over eleven days, and must end exactly at the
        // requested time with plausible values.
        m.advanceTo(1e6);
        QCOMPARE(m.time(), 1e6);
        QVERIFY(m.value(kDcBus) > 5000);
        QCOMPARE(m.value(MotorModel::kBuildWord1), MotorModel::kBuild1);
        m.advanceTo(10);  // never backwards
        QCOMPARE(m.time(), 1e6);
    }
};

QTEST_GUILESS_MAIN(TestMotorModel)
#include "tst_motormodel.moc"
