#pragma once
// The forms of the Drive table: one row decoded from a parameter descriptor, and the identification
// texts composed from the identification registers. The drive link fills the Drive table with
// these; the example files and the simulator's set are compared through them.
#include <QString>

#include "params/paratable.h"

// A parameter descriptor's first five registers, in register order, raw 16-bit values.
struct ParaDescriptor {
    UWORD value = 0;
    UWORD max = 0;
    UWORD min = 0;
    UWORD attr = 0;
    UWORD def = 0;
};

// Description or unit bytes as the drive sends them: zero bytes skipped wherever they stand, the
// rest decoded from GBK.
QString decodeDriveText(const UBYTE *bytes, int count);

// Row of parameter f of group g as the Drive table holds it: values through NumbToStr, "X" not
// selected, Pr.No "GG-FF", "030CH", "Read-Only"/"Writable" from bit 3, decimals from bits 8-9,
// "0x" and four hexadecimal digits. Description and unit are already Unicode.
ParaRecord descriptorRecord(int g, int f, const ParaDescriptor &d, const QString &description,
                            const QString &unit);

// Identification of a Drive table whose rows are complete: model number from the type and model
// bytes, version from row 7, rated current from the value of row 1 and "A",
// voltage class, power, the three bytes as decimal texts and the two sub-version registers as four
// hexadecimal digits.
DriveInfoRecord composeDriveInfo(const ParaTable &drive, UBYTE driveType, UBYTE driveModel, UWORD subVer1,
                                 UWORD subVer2);
