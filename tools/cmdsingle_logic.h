#pragma once
// Rules of Command Single: reading the typed address and value, building the request, the log texts
// and the grid rows of a read answer. Shared by the window and the command-line tool.
#include <QString>
#include <QVector>

#include <span>

#include "core/globals.h"
#include "texts/langtables.h"
#include "link/linkchannel.h"
#include "core/types.h"

namespace cmdsingle {

constexpr SLONG kInvalidPara = 10000;
constexpr SLONG kInvalidHex = 0x10000;
constexpr int kMaxReadLength = 10;

// What the user typed into the window's fields.
struct CmdInput {
    int id = 1;             // spedID
    QString addr;           // edAddr
    bool paraMode = false;  // rdbtnPara checked, else rdbtnHex
    QString wrDatHex;       // edWrDatHex
    QString wrDatDec;       // edWrDatDec
    int rdDatLen = 1;       // spedRdDatLen
};

// edAddr as a parameter number 0..9999; kInvalidPara otherwise.
SLONG GetAddrPara(const QString &text);
// edAddr as a hexadecimal register address of at most four digits; kInvalidHex otherwise.
SLONG GetAddrHex(const QString &text);

// Fills ARY_WD with the 8-byte request; false at the first invalid entry (ARY_WD is then unspecified).
bool CmdVrf(TEmWrRd WR_RD, const CmdInput &in, TAByte &ARY_WD);

// Why CmdVrf refuses `in`, naming the field and what is wrong, in the order the request is built, in
// the language of `texts` (English when null); empty when it accepts it.
QString CmdVrfReason(TEmWrRd WR_RD, const CmdInput &in, const LangTables *texts = nullptr);

// "[time]  Send 01 03 24 00 00 01 8F 3A ........." for the request `frame`.
QString sendLine(std::span<const UBYTE> frame, const QString &timeStamp);

// Text appended to the log line for a finished exchange: "Receive " and the bytes, with
// " (CRC Error)", " (Modbus Error) 02 Illegal data address" or " (Wrong Answer) station 02, request
// to 01" where they apply; "No Response. Time Out"; nothing for a partial or overlong answer.
QString responseText(SLONG RX_CHK_RS, const LinkAnswer &answer);

// One value row of the grid: "2400H", "1234H", "4660", "0001 0010 0011 0100 ". `current` is false
// once a later read failed: the value is no longer known to be what the register holds.
struct GridRow {
    QString address, hex, dec, bin;
    bool current = true;
};
// Rows of a read answer `answer` to `request`; empty for an answer that carries no register.
QVector<GridRow> FillGrid(std::span<const UBYTE> request, std::span<const UBYTE> answer);

}  // namespace cmdsingle
