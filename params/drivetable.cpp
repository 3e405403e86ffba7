/*
 * Turns raw drive registers and text bytes into the strings of the Drive table. Numbers pass
 * through NumbToStr with the parameter's attribute word, addresses and sub-versions through hex4,
 * and composeDriveInfo needs the rows filled first because it takes two of its texts from them.
 */
#include "params/drivetable.h"

#include <QByteArray>
#include <QStringDecoder>

#include "link/fixedpoint.h"
#include "params/driveident.h"

namespace {

QString hex4(UWORD w) {
    return QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
}

// Row numbers count from 0 in table order.
constexpr int kVersionRow = 7;
constexpr int kRatedCurrentRow = 1;

}  // namespace

QString decodeDriveText(const UBYTE *bytes, int count) {
    QByteArray raw;
    for (int i = 0; i < count; ++i)
        if (bytes[i] != 0) raw.append(char(bytes[i]));
    // Zero is never part of a GBK character, so dropping zeros splits none. Without a GBK decoder
    // each byte becomes one Latin-1 character.
    QStringDecoder gbk("GBK");
    if (!gbk.isValid()) return QString::fromLatin1(raw);
    return gbk.decode(raw);
}

ParaRecord descriptorRecord(int g, int f, const ParaDescriptor &d, const QString &description,
                            const QString &unit) {
    ParaRecord p;
    // The group is the high byte and the parameter the low byte: group 3, parameter 12 gives 780,
    // written "030C".
    const QString addr = hex4(UWORD(g * 256 + f));
    p.PR_CHK = kUnchecked;
    p.PR_NO = formatPrNo(g, f);
    p.PR_MOD = addr + u'H';
    p.PR_DESP = description;
    p.PR_UNIT = unit;
    p.PR_DATA = NumbToStr(d.value, d.attr);
    p.PR_DEF = NumbToStr(d.def, d.attr);
    p.PR_MIN = NumbToStr(d.min, d.attr);
    p.PR_MAX = NumbToStr(d.max, d.attr);
    p.PR_ATT = (d.attr & ATT_READ_ONLY) ? kReadOnly : kWritable;
    p.PR_ADDR = addr;
    p.PR_DOT = QString::number(ValueFormat::ofAttribute(d.attr).decimals);
    p.PR_ATT2 = QStringLiteral("0x") + hex4(d.attr);
    return p;
}

DriveInfoRecord composeDriveInfo(const ParaTable &drive, UBYTE driveType, UBYTE driveModel, UWORD subVer1,
                                 UWORD subVer2) {
    DriveInfoRecord i;
    // A row the table lacks gives an empty text instead of an access past the end.
    const auto data = [&drive](int row) {
        return row < drive.rowCount() ? drive.ParaArray[size_t(row)].PR_DATA : QString();
    };
    i.MODEL = driveModelText(driveType, driveModel);
    i.VERSION = data(kVersionRow);
    // The whole value text: its first two characters would turn "7.5" into "7.A".
    i.RTCUR = data(kRatedCurrentRow) + u'A';
    i.RTVOL = driveVoltageText(driveModel);
    i.HP = driveHpText(driveModel);
    i.DRTYPE = QString::number(driveType);
    i.DRMODLE = QString::number(driveModel);
    i.GPSNUM = QString::number(drive.GpsNum);
    i.SUBVER1 = hex4(subVer1);
    i.SUBVER2 = hex4(subVer2);
    return i;
}
