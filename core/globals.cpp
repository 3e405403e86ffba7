/*
 * Holds the constant text tables and the small converters between numbers and text. Some tables
 * are built once at start-up by the make functions: BINSTR, which IntToBinStr reads four bits at a
 * time, and CSTSTR1 and STAATTR, which both come from kMonitorVars and so share its index. Being
 * filled at start-up, they must not be read by the initializer of a static object in another
 * source file.
 */
#include "core/globals.h"

namespace {

// A null name marks an entry without text. It still takes its place, because the index is the
// offset from 0x2410 and dropping one would shift the variables after it.
struct MonitorVar {
    const char *name;
    const char *unit;
    UWORD attr;
};

// Monitor variables 0x2410 + i of the drive: name, unit and display attribute word.
constexpr std::array<MonitorVar, 64> kMonitorVars = {{
    {"Speed Reference", "Hz", 0x1608},
    {"Speed Feedback", "Hz", 0x1608},
    {"Iout RMS Value", "Amp", 0x0208},
    {"Speed Unit", "", 0x0008},
    {"Weighing", "%", 0x0008},
    {"Error-Warn Code", "", 0x0048},
    {"Position High Word", "pls", 0x0008},
    {"Position Low Word", "pls", 0x0008},
    {"Run Status", "", 0x0048},
    {nullptr, "", 0x8008},
    {nullptr, "", 0x8008},
    {nullptr, "", 0x8008},
    {nullptr, "", 0x8008},
    {nullptr, "", 0x8008},
    {"Version:Year Mon", "", 0x0048},
    {"Version:Day SN", "", 0x0048},
    {"Ia Instant Value", "Amp", 0x0288},
    {"Ic Instant Value", "Amp", 0x0288},
    {"Temperature 1", "oC", 0x0088},
    {"Temperature 2", "oC", 0x0088},
    {"AVI In AD Value", "", 0x0008},
    {"ACI In AD Value", "", 0x0008},
    {"AUI In AD Value", "", 0x0008},
    {"DCBus Voltage", "V", 0x0108},
    {"Digital In Status", "", 0x0048},
    {"Elec Theta Pu", "", 0x0008},
    {"Mech Theta Pu", "", 0x0008},
    {"Iq Feedback", "Amp", 0x0288},
    {"Id Feedback", "Amp", 0x0288},
    {"Power Out", "kW", 0x0288},
    {"Output Freq", "Hz", 0x1608},
    {"Objective Speed Ref", "Hz", 0x1608},
    {"Iq Reference", "Amp", 0x0288},
    {"Id Reference", "Amp", 0x0288},
    {nullptr, "", 0x0008},
    {"Uq Reference", "V", 0x0188},
    {"Ud Reference", "V", 0x0188},
    {"Uout RMS Value", "V", 0x0108},
    {nullptr, "", 0x0008},
    {"Digital Out Status", "", 0x0048},
    {"DSP Port A", "", 0x0008},
    {"DSP Port B High", "", 0x0008},
    {"DSP Port B Low", "", 0x0008},
    {"DSP Port D", "", 0x0008},
    {"DSP Port E High", "", 0x0008},
    {"DSP Port E Low", "", 0x0008},
    {"Inverter Run T(min)", "min", 0x0008},
    {"Inverter Run T(day)", "day", 0x0008},
    {"Scurve 2nd Inflexion", "Hz", 0x1608},
    {"Level Dec Distance H", "pls", 0x0048},
    {"Level Dec Distance L", "pls", 0x0048},
    {"S Dec Distance H", "pls", 0x0048},
    {"S Dec Distance L", "pls", 0x0048},
    {"S Min Distance H", "pls", 0x0048},
    {"S Min Distance L", "pls", 0x0048},
    {"Mag initial theta", "deg", 0x0108},
    {"MagPolDetect Id Max", "Amp", 0x0208},
    {"PID Reference", "%", 0x0108},
    {"PID Feedback", "%", 0x0108},
    {"PID Output", "%", 0x0188},
    {"Pt100", "", 0x0008},
    {"T1 NTC", "oC", 0x0188},
    {"T2 NTC", "oC", 0x0188},
    {"ABS(T1-T2) NTC", "oC", 0x0108},
}};

// The name is padded to 22 characters so that the units line up: "Iout RMS Value" (14) gets 8
// spaces, then "Amp". Padding does not cut, so a name longer than 22 would push its unit to the
// right. Unnamed entries stay empty strings.
std::array<QString, 64> makeCstStr1() {
    std::array<QString, 64> out;
    for (size_t i = 0; i < kMonitorVars.size(); ++i) {
        const MonitorVar &v = kMonitorVars[i];
        if (v.name)
            out[i] = QString::fromLatin1(v.name).leftJustified(22, u' ') + QString::fromLatin1(v.unit);
    }
    return out;
}

std::array<UWORD, 64> makeStaAttr() {
    std::array<UWORD, 64> out{};
    for (size_t i = 0; i < kMonitorVars.size(); ++i) out[i] = kMonitorVars[i].attr;
    return out;
}

// 5 gives "101", padded to "0101"; without the zeros IntToBinStr would lose its fixed columns.
std::array<QString, 16> makeBinStr() {
    std::array<QString, 16> out;
    for (int i = 0; i < 16; ++i) out[i] = QString::number(i, 2).rightJustified(4, u'0');
    return out;
}

}  // namespace

const std::array<QString, 16> BINSTR = makeBinStr();

const std::array<QString, 3> SETERRDESP = {
    QString(),
    QStringLiteral("[TabSheet Scope Set Error]:Directory Specified Dose Not Exists."),
    QStringLiteral("[TabSheet Scope Set Error]:Disk Dose Not Have Enough Space."),
};

const std::array<QString, 9> CMDCHKERRDESP = {
    QString(),
    QString(),
    QStringLiteral("Wrong Command Length (Length = 6)"),
    QStringLiteral("Wrong Command"),
    QStringLiteral("Wrong Command"),
    QStringLiteral("Wrong Delay Time"),
    QStringLiteral("Delay Time Out Of Range (20ms < Delay < 12hour)"),
    QStringLiteral("Register Count Out Of Range (Count <= 125)"),
    QStringLiteral("Broadcast Read (No Drive Answers ID 0)"),
};

// Each text is padded to 20 characters; keep that width when changing one.
const std::array<QString, 16> GPDESP = {
    QStringLiteral("0 - System Parameter"), QStringLiteral("1 - Speed Command   "),
    QStringLiteral("2 - Digital In/Out  "), QStringLiteral("3 - Analog In/Out   "),
    QStringLiteral("4 - Torque Control  "), QStringLiteral("5 - Motor Parameter "),
    QStringLiteral("6 - Protection      "), QStringLiteral("7 - Lift Function   "),
    QStringLiteral("8 - PID Control     "), QStringLiteral("9 - Communication   "),
    QStringLiteral("10 - Speed Feedback "), QStringLiteral("11 - V/F Parameter  "),
    QStringLiteral("12 - Fault Record   "), QStringLiteral("13 - RAM Map        "),
    QStringLiteral("14 - User Define    "), QStringLiteral("15 - Factory        "),
};

const std::array<QString, 64> CSTSTR1 = makeCstStr1();
const std::array<UWORD, 64> STAATTR = makeStaAttr();

BOOL I2B(SLONG INT_IN) {
    return INT_IN != 0;
}

// Goes from the top four bits down, with a space after each group, the last too: 0x1608 gives
// "0001 0110 0000 1000 ", 20 characters.
QString IntToBinStr(UWORD WD_IN) {
    QString out;
    out.reserve(20);
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += BINSTR[(WD_IN >> shift) & 0xF];
        out += u' ';
    }
    return out;
}

// Empty items are kept, so positions match the list: "A,,B" gives three items, and an empty string
// gives one empty item.
QStringList commaListItems(const QString &list) {
    QStringList items = list.split(u',');
    for (QString &s : items) s = s.trimmed();
    return items;
}

// Each digit multiplies the value so far by 16: "1A" goes 1, then 1 * 16 + 10 = 26. Eight digits
// fill the 32 bits of uint, hence the cap. *out is written only on success.
bool parseHexDigits(QStringView text, int maxDigits, uint *out) {
    if (text.isEmpty() || text.size() > std::min(maxDigits, 8)) return false;
    uint v = 0;
    for (QChar c : text) {
        const int d = c.unicode() < 0x80 ? QChar::fromLatin1(char(c.unicode())).digitValue() : -1;
        // Setting bit 0x20 folds 'A' to 'a'. The cast drops the high byte, so U+0141 would also
        // end up as 'a'; the test for < 0x80 below keeps it out.
        const char l = char(c.unicode() | 0x20);
        if (d >= 0 && d <= 9)
            v = v * 16 + uint(d);
        else if (c.unicode() < 0x80 && l >= 'a' && l <= 'f')
            v = v * 16 + uint(l - 'a' + 10);
        else
            return false;
    }
    *out = v;
    return true;
}
