#pragma once
// Rules of the Option dialog without widgets: the values of its fields, the page checks, saving.
#include <QString>

#include <functional>

#include "globals.h"

// What the Option dialog's fields hold: item indexes of the choices, spin values, check states, texts.
struct OptionFields {
    QString comPort;
    int baudRate = BDRT_9600;
    int parity = 0;
    int dataBits = 0;
    int stopBits = 1;
    int treatErr = 0;
    int retryTime = 3;
    bool modErrEn = false;
    bool crcErrEn = false;
    bool noResErrEn = false;
    QString directory;
    int fileSize = 5;
    int diskSpace = 2097152;
    int spaceFull = 1;
    QString commInterval = QStringLiteral("50");
};

// Field ranges; a stored value outside them is shown (and saved again) as its default.
constexpr int kRetryTimeMin = 1, kRetryTimeMax = 5;
constexpr int kFileSizeMin = 1, kFileSizeMax = 10;
constexpr int kDiskSpaceMin = 0, kDiskSpaceMax = 2097152;

OptionFields optionFieldsFrom(const TStSwPr &s);

// Free bytes on the volume of `dir`, or -1 when that cannot be told.
using FreeSpaceFn = std::function<qint64(const QString &dir)>;
qint64 freeBytesOf(const QString &dir);

// The page checks in order (Communication, Command Sequence, Command Single, Scope, Parameters
// Manage); 0 when all pass, else the first failing code, an index into SETERRDESP.
// Scope: SET_ERR_TB_SCOPE_1 when the directory does not exist, SET_ERR_TB_SCOPE_2 when its volume
// has less free space than one scope data file (FileSize MB).
int optionPageChecks(const OptionFields &f, const FreeSpaceFn &freeSpace = freeBytesOf);

// Writes every key to the config.ini at `path` in the dialog's order, keeping other entries.
// False when the file cannot be written.
bool writeOptionFile(const QString &path, const OptionFields &f);
