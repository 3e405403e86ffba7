#pragma once
// Shared declarations: settings record, result and owner constants, the program-wide state, constant
// text tables.
#include <QString>
#include <QStringList>

#include <array>

#include "core/types.h"

enum TEmWrRd : SLONG { MD_READ = 0, MD_WRITE = 1 };

enum TSimpleBaudRate : SLONG {
    BDRT_4800 = 0,
    BDRT_9600 = 1,
    BDRT_19200 = 2,
    BDRT_38400 = 3,
    BDRT_57600 = 4,
    BDRT_115200 = 5
};

constexpr int CMD_NUMS = 16;

constexpr SLONG RX_STA_READY = 1;
constexpr SLONG RX_STA_OT = 2;

constexpr SLONG RX_CHK_NULL = 0;
constexpr SLONG RX_CHK_PASS = 1;
constexpr SLONG RX_CHK_CRC_ERR = 2;
constexpr SLONG RX_CHK_MOD_ERR1 = 3;
constexpr SLONG RX_CHK_MOD_ERR2 = 4;
constexpr SLONG RX_CHK_OTHER_ERR = 5;
// A complete answer with a correct CRC that does not answer the request: another station, another
// function, a read's byte count other than 2 × the count asked for, or a write's echo that differs.
constexpr SLONG kRxChkWrongAnswer = 6;

constexpr UBYTE TASK_SEQUENCE = 1;
constexpr UBYTE TASK_CMD_SINGLE = 2;
constexpr UBYTE TASK_SCOPE = 3;

constexpr int SET_ERR_TB_SCOPE_1 = 1;
constexpr int SET_ERR_TB_SCOPE_2 = 2;

// Room for the largest Modbus RTU frame (256 bytes), so that any read the protocol allows fits.
constexpr int kRxBufSize = 256;
constexpr int kTxBufSize = 16;

// The first serial port of the machine, the default of the port setting.
#ifdef Q_OS_WIN
inline const QString kDefaultComPort = QStringLiteral("COM1");
#else
inline const QString kDefaultComPort = QStringLiteral("/dev/ttyS0");
#endif

// Software settings, filled from config/config.ini (see settings.h). The initial values are the
// defaults of the stored settings: the loader takes them from here.
struct TStSwPr {
    QString STRCOMPORT = kDefaultComPort;
    TSimpleBaudRate ENBAUDRATE = BDRT_9600;
    SLONG ENPARITY = 0;    // 0 none, 1 odd, 2 even
    SLONG ENDATABITS = 0;  // 0 = 8 bits, 1 = 7 bits
    SLONG ENSTOPBITS = 1;  // 0 = one, 1 = two stop bits
    // The serial adapter echoes every byte sent (2-wire RS-485 without echo suppression): the link
    // strips the echo of each request before it looks for the answer.
    BOOL BLECHO = false;
    SLONG SLTREATERR = 0;
    SLONG SLRETRYTIME = 3;
    BOOL BLMODERREN = false;
    BOOL BLCRCERREN = false;
    BOOL BLNORESERREN = false;
    QString STRDIR;               // default: the start-up directory (CurDir)
    SLONG SLFILESIZE = 5;         // largest scope data file, in MB of 2^20 bytes (MiB)
    SLONG SLDISKSPACE = 2097152;  // largest disk space for scope data, MiB
    SLONG SLSPACEFULL = 1;        // 0 clean, 1 first-in-first-out
    SLONG SLCOMMINTERVAL = 50;    // ms
    BOOL BLFASTREAD = false;      // Parameters Manage: read at the line's minimum silence
    SLONG SLPARASTATION = 255;    // Parameters Manage: the drive's station, 1..247, or 255 (any drive)
    // The link: the serial port above, or a network (a serial device server or a Modbus TCP gateway).
    // ENLINK and ENNETPROTOCOL choose a transport of the table (link/linktransport.h).
    SLONG ENLINK = 0;                  // 0 serial port, 1 network
    QString STRNETHOST = QStringLiteral("127.0.0.1");
    SLONG SLNETPORT = 502;
    SLONG ENNETPROTOCOL = 0;     // 0 Modbus TCP, 1 RTU over TCP, 2 RTU over UDP
    SLONG SLNETUNIT = 1;         // Modbus TCP: unit id the parameter link's station 255 goes to
    SLONG SLNETTIMEOUT = 1000;   // network: answer time-out of the shared link, ms
    SLONG SLNETPARATIMEOUT = 1000;  // network: answer time-out of the parameter link, ms
};

// The process-wide state of the program, one instance for the whole run, handed to every window.
struct Globals {
    TStSwPr StSwPr;
    QString CurDir;
    // Folder of the shipped files the user does not edit (language files, template, manual): the
    // installed share/velmora, else the same as CurDir (see files/appdirs.h). Empty: the current
    // directory.
    QString DataDir;
    UBYTE UbLangId = 0;  // 0 Chinese, 1 English
};

// Version strings and the maker's notice.
inline const QString VER_STR1 = QStringLiteral("0.25B");
inline const QString VER_STR2 = QStringLiteral("131119A");
inline const QString PRODUCT_NAME = QStringLiteral("Velmora");
inline const QString NOTICE_STR = QStringLiteral("Copyright (C) Velmora Drive Tools. All rights reserved.");

inline const QString STRLIST_CBB_PARITY = QStringLiteral("NONE, ODD, EVEN");

extern const std::array<QString, 16> BINSTR;
extern const std::array<QString, 3> SETERRDESP;     // index 1..2
extern const std::array<QString, 9> CMDCHKERRDESP;  // index 1..8
extern const std::array<QString, 16> GPDESP;
extern const std::array<QString, 64> CSTSTR1;
extern const std::array<UWORD, 64> STAATTR;

BOOL I2B(SLONG INT_IN);
QString IntToBinStr(UWORD WD_IN);
// `text` read as a hexadecimal number of 1 to `maxDigits` ASCII hex digits (no sign, no prefix, no
// spaces); false for anything else. maxDigits at most 8.
bool parseHexDigits(QStringView text, int maxDigits, uint *out);

// The items of a comma list such as STRLIST_CBB_PARITY, trimmed.
QStringList commaListItems(const QString &list);
