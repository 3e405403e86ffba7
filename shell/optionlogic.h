#pragma once
// Rules of the Option dialog without widgets: the values of its fields, the page checks, saving.
#include <QString>

#include <functional>

#include "core/globals.h"
#include "files/safefile.h"

struct LangTables;

// What the Option dialog's fields hold: the settings record (item indexes of the choices, spin values,
// check states, texts) and CommInterval as typed, which is written back unchanged.
struct OptionFields {
    TStSwPr s;
    QString commInterval = QStringLiteral("50");
};

OptionFields optionFieldsFrom(const TStSwPr &s);

// The Communication page: which fields the chosen transport takes (link/linktransport.h). The unit
// id stands in for station 255 where the transport takes one (Modbus TCP); RTU frames carry the
// station as it is.
struct LinkFieldsState {
    bool serial = true;
    bool network = false;
    bool unitId = false;
};
LinkFieldsState linkFieldsState(const TStSwPr &s);

// The Communication page's check: why the network fields cannot be used (no host, a host that is
// neither an address nor a host name, a port outside 1..65535), in words for a message box; empty
// when they can, and always for a transport that takes no host (the serial port, whose fields are
// choices). In the language of `texts` (English when null).
QString communicationRefusal(const TStSwPr &s, const LangTables *texts = nullptr);

// Free bytes on the volume of `dir`, or -1 when that cannot be told.
using FreeSpaceFn = std::function<qint64(const QString &dir)>;
qint64 freeBytesOf(const QString &dir);

// The page checks in order (Communication, Command Sequence, Command Single, Scope, Parameters
// Manage); 0 when all pass, else the first failing code, an index into SETERRDESP.
// Scope: SET_ERR_TB_SCOPE_1 when the directory does not exist, SET_ERR_TB_SCOPE_2 when its volume
// has less free space than one scope data file (FileSize MB).
int optionPageChecks(const OptionFields &f, const FreeSpaceFn &freeSpace = freeBytesOf);

// Writes every key to the config.ini at `path` in the dialog's order, keeping other entries. On failure
// the old file is unchanged; an unreadable old file is kept aside first (see IniFile::save).
FileResult writeOptionFile(const QString &path, const OptionFields &f);
