/*
 * Lets a spin box run from 1 to 255 although 248 to 254 are no stations, by testing both steps and
 * typed text with cfg::validParaStation.
 */
#include "shell/stationspin.h"

#include <algorithm>
#include <cstdlib>

#include "link/settings.h"

StationSpinBox::StationSpinBox(QWidget *parent) : QSpinBox(parent) {
    setRange(cfg::kStationMin, cfg::kAnyDrive);
    setValue(cfg::kAnyDrive);
}

void StationSpinBox::stepBy(int steps) {
    int v = value();
    for (int i = 0; i < std::abs(steps); ++i) {
        v += steps > 0 ? 1 : -1;
        // Jumps the gap: up from 247 gives 248, which becomes 255; down from 255 gives 254, which
        // becomes 247.
        if (!cfg::validParaStation(v)) v = steps > 0 ? cfg::kAnyDrive : cfg::kStationMax;
    }
    setValue(std::clamp(v, minimum(), maximum()));
}

QValidator::State StationSpinBox::validate(QString &input, int &pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    // "248" may still become nothing valid; the field keeps its last station when left so.
    if (state == QValidator::Acceptable && !cfg::validParaStation(valueFromText(input)))
        return QValidator::Intermediate;
    return state;
}
