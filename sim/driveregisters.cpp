#include "sim/driveregisters.h"

namespace sim {

namespace {

constexpr quint8 kIllegalFunction = 1;
constexpr quint8 kIllegalAddress = 2;
constexpr quint8 kIllegalValue = 3;

void appendWord(QByteArray &out, quint16 w) {
    out.append(char(w >> 8));
    out.append(char(w & 0xFF));
}

// Text bytes zero-padded to `size`, two per register, first byte high.
void appendText(QByteArray &out, const QByteArray &text, int size) {
    QByteArray padded = text.left(size);
    padded.append(QByteArray(size - padded.size(), '\0'));
    out.append(padded);
}

}  // namespace

QByteArray exceptionPdu(quint8 function, quint8 code) {
    QByteArray out;
    out.append(char(function | 0x80));
    out.append(char(code));
    return out;
}

DriveRegisters::DriveRegisters(ParamSet params) : params_(std::move(params)), motor_(params_) {
    const Identification &id = params_.identification();
    if (id.build1) pinned_[reg::BUILD_WORD1] = *id.build1;
    if (id.build2) pinned_[reg::BUILD_WORD2] = *id.build2;
}

bool DriveRegisters::mapEditing() const {
    const Param *sw = params_.find(kMapSwitch);
    return sw && sw->value != 0;
}

QByteArray DriveRegisters::handle(const QByteArray &pdu, double seconds) {
    const quint8 function = quint8(pdu.isEmpty() ? 0 : pdu.at(0));
    if (function != 3 && function != 6) return exceptionPdu(function, kIllegalFunction);
    if (pdu.size() < 5) return exceptionPdu(function, kIllegalValue);
    const quint16 address = quint16((quint8(pdu[1]) << 8) | quint8(pdu[2]));
    const quint16 word = quint16((quint8(pdu[3]) << 8) | quint8(pdu[4]));
    if (function == 3) return readHolding(address, word, seconds);
    return writeSingle(address, word);
}

QByteArray DriveRegisters::readHolding(quint16 address, int count, double seconds) {
    if (count < 1 || count > kMaxReadWords) return exceptionPdu(3, kIllegalValue);
    motor_.advanceTo(seconds);
    QByteArray out;
    out.append(char(3));
    out.append(char(2 * count));
    // A 20-register read at a parameter's address is its descriptor, not 20 values.
    if (count == kDescriptorWords) {
        if (const Param *p = params_.find(address)) {
            for (quint16 w : {p->value, p->max, p->min, p->attr, p->defaultValue}) appendWord(out, w);
            appendText(out, p->descriptionBytes, ParamSet::kDescriptionBytes);
            appendText(out, p->unitBytes, ParamSet::kUnitBytes);
            return out;
        }
    }
    if (address + count - 1 > 0xFFFF) return exceptionPdu(3, kIllegalAddress);
    for (int i = 0; i < count; ++i) {
        const auto w = read(quint16(address + i), seconds);
        if (!w) return exceptionPdu(3, kIllegalAddress);
        appendWord(out, *w);
    }
    return out;
}

QByteArray DriveRegisters::writeSingle(quint16 address, quint16 value) {
    QByteArray echo;
    echo.append(char(6));
    appendWord(echo, address);
    appendWord(echo, value);

    Param *p = params_.find(address);
    if (!p) {
        // Identification, directory and monitor registers exist but cannot be written.
        return readUnmapped(address, motor_.time()) ? exceptionPdu(6, kIllegalValue)
                                                    : exceptionPdu(6, kIllegalAddress);
    }
    // The map registers are read-only to the parameter tool; the map-edit switch unlocks them.
    const bool writable = params_.isMapRegister(address) ? mapEditing() : !p->isReadOnly();
    if (!writable || !p->accepts(value)) return exceptionPdu(6, kIllegalValue);
    p->value = value;

    if (p->key == QLatin1String("param_reset") && value == 10) {
        params_.resetToDefaults();
    } else if (p->key == QLatin1String("fault_clear") && value == 1) {
        params_.setByKeyPrefix(QStringLiteral("fault_"), 0);
    }
    return echo;
}

std::optional<quint16> DriveRegisters::readUnmapped(quint16 address, double seconds) {
    if (const auto it = pinned_.find(address); it != pinned_.end()) return it->second;
    if (const Param *p = params_.find(address)) return p->value;
    if (address == kGroupCount) return quint16(params_.groupCount());
    if (address == kDriveType) return params_.identification().driveTypeWord;
    // The group directory sits right after the groups the drive reports, also when a test pins
    // that count; a group the set does not hold has no entry.
    const int reported = readUnmapped(kGroupCount, seconds).value_or(0) & 0xFF;
    const int g = address & 0xFF;
    if (address >> 8 == reported + 1 && g < reported && g < params_.groupCount())
        return quint16(params_.highestIndex(g));
    // The status block in front of the monitor map mirrors its first sixteen variables, so that a
    // request at 0x2400 (the address a hand-typed read starts from) gets an answer.
    if (address >= kStatusBlock && address < kMonitorBase) return readUnmapped(address + 0x10, seconds);
    if (address >= kMonitorBase && address < kMonitorBase + MotorModel::kVariables) {
        motor_.advanceTo(seconds);
        return motor_.value(address - kMonitorBase);
    }
    return std::nullopt;
}

std::optional<quint16> DriveRegisters::read(quint16 address, double seconds) {
    // Outside map editing, a map register reads as the monitor variable it points at.
    if (params_.isMapRegister(address) && !mapEditing()) {
        const auto target = readUnmapped(address, seconds);
        if (!target || params_.isMapRegister(*target)) return std::nullopt;
        return readUnmapped(*target, seconds);
    }
    return readUnmapped(address, seconds);
}

std::optional<quint16> DriveRegisters::peek(quint16 address, double seconds) {
    return readUnmapped(address, seconds);
}

void DriveRegisters::poke(quint16 address, quint16 value) {
    if (Param *p = params_.find(address))
        p->value = value;
    else
        pinned_[address] = value;
}

}  // namespace sim
