/*
 * Turns the drive-type and model bytes into display text by shifting and masking them into indexes
 * for the constant tables. Each lookup checks its index first and falls back to question marks, so
 * a byte from an unknown drive still gives a readable label. As an example, type 0x32 and model
 * 0x0F give "VEL-B-40075", "380V" and "7.5kW(10hp)": family 3, series 2, voltage bit 1, power
 * index 7.
 */
#include "params/driveident.h"

const std::array<HpRow, 20> CONSTHP = {{{"0.2", "0.25"}, {"0.4", "0.5"}, {"0.75", "1"},  {"1.5", "2"},
                                        {"2.2", "3"},    {"3.7", "5"},   {"5.5", "7.5"}, {"7.5", "10"},
                                        {"11", "15"},    {"15", "20"},   {"18.5", "25"}, {"22", "30"},
                                        {"30", "40"},    {"37", "50"},   {"45", "60"},   {"55", "75"},
                                        {"75", "100"},   {"90", "125"},  {"110", "150"}, {"132", "175"}}};

// Shares its index with CONSTHP, so the two must stay aligned: entry 10 is "0185" here and 18.5 kW
// there.
const std::array<const char *, 20> CONSTKW = {"????", "????", "????", "????", "????", "0037", "0055",
                                              "0075", "0110", "0150", "0185", "0220", "0300", "0370",
                                              "????", "????", "????", "????", "????", "????"};

const std::array<const char *, 6> CSTRDRVSERIALDESP = {"A", "B", "C", "D", "E", "F"};

const std::array<const char *, 5> CSTRDRVTYPEDESPS = {"VGD", "VHV", "VPF", "VEL", "VSV"};

const std::array<std::array<QString, 5>, 2> CSTRDRVTYPEDESPF = {{
    {QStringLiteral("通用型"), QStringLiteral("高性能矢量型"), QStringLiteral("风机水泵型"),
     QStringLiteral("电梯专用型"), QStringLiteral("伺服型")},
    {QStringLiteral("General Purpose"), QStringLiteral("High-Performance Vector"),
     QStringLiteral("Fan and Pump"), QStringLiteral("Lift"), QStringLiteral("Servo")},
}};

namespace {

const QString kUnknown = QStringLiteral("?");

// A byte of 0 is refused as a whole, since its high nibble would otherwise pass for family 0; 0x01
// is a valid VGD of series A.
bool knownFamily(UBYTE driveType) {
    return driveType != 0 && (driveType >> 4) < CSTRDRVTYPEDESPS.size();
}

QString familyCode(UBYTE driveType) {
    return knownFamily(driveType) ? QString::fromLatin1(CSTRDRVTYPEDESPS[driveType >> 4]) : kUnknown;
}

}  // namespace

QString driveTypeLabel(UBYTE driveType, UBYTE langId) {
    if (!knownFamily(driveType)) return kUnknown;
    // Every language other than 0 gets the English names, which keeps the index within the two
    // rows.
    const size_t lang = langId == 0 ? 0 : 1;
    return familyCode(driveType) + u'(' + CSTRDRVTYPEDESPF[lang][driveType >> 4] + u')';
}

QString driveSerialLabel(UBYTE driveType) {
    // Series numbers start at 1, so 0 must be turned away before the subtraction below.
    const int series = driveType & 0x0F;
    if (series < 1 || series > int(CSTRDRVSERIALDESP.size())) return kUnknown;
    return QString::fromLatin1(CSTRDRVSERIALDESP[size_t(series - 1)]);
}

QString driveModelText(UBYTE driveType, UBYTE driveModel) {
    const size_t power = driveModel >> 1;
    const QString kw = power < CONSTKW.size() ? QString::fromLatin1(CONSTKW[power]) : QStringLiteral("????");
    return familyCode(driveType) + u'-' + driveSerialLabel(driveType) +
           ((driveModel & 1) ? QStringLiteral("-4") : QStringLiteral("-2")) + kw;
}

QString driveVoltageText(UBYTE driveModel) {
    return (driveModel & 1) ? QStringLiteral("380V") : QStringLiteral("200V");
}

QString driveHpText(UBYTE driveModel) {
    const size_t power = driveModel >> 1;
    if (power >= CONSTHP.size()) return QStringLiteral("?kW(?hp)");
    return QString::fromLatin1(CONSTHP[power].kw) + QStringLiteral("kW(") +
           QString::fromLatin1(CONSTHP[power].hp) + QStringLiteral("hp)");
}
