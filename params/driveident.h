#pragma once
// Identification texts of a drive: the constant tables and the labels composed from the drive-type
// byte (family index in the high nibble, series number 1-6 in the low nibble) and the model byte
// (voltage class in bit 0, power index in bits 1-7).
#include <QString>

#include <array>

#include "core/types.h"

struct HpRow {
    const char *kw;
    const char *hp;
};

// Motor rating in kW and hp, by power index 0-19.
extern const std::array<HpRow, 20> CONSTHP;
// Power part of the model number by power index: kW × 10 as four digits, "????" where undefined.
extern const std::array<const char *, 20> CONSTKW;
// Series letters "A" to "F"; series number n selects entry n - 1.
extern const std::array<const char *, 6> CSTRDRVSERIALDESP;
// Three-letter family codes, by family index 0-4.
extern const std::array<const char *, 5> CSTRDRVTYPEDESPS;
// Family names, by language (0 Chinese, 1 English) then family index.
extern const std::array<std::array<QString, 5>, 2> CSTRDRVTYPEDESPF;

// "Type:" label: family code + "(" + family name in language langId + ")". A family index above 4
// or a drive-type byte of 0 (no drive type) gives "?".
QString driveTypeLabel(UBYTE driveType, UBYTE langId);
// "Serial:" label: the series letter, or "?" for a series number of 0 or above 6.
QString driveSerialLabel(UBYTE driveType);

// The identification texts a drive reports, composed as the drive link does. Entries the tables
// do not cover read "?" (family, series) or "????" (power beyond the table).
QString driveModelText(UBYTE driveType, UBYTE driveModel);  // "VEL-B-40075"
QString driveVoltageText(UBYTE driveModel);                 // "200V" or "380V"
QString driveHpText(UBYTE driveModel);                      // "7.5kW(10hp)"
