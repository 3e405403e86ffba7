/*
 * Checks the rows of a command sequence, turns them into Modbus frames and keeps them in an
 * INI-style file. Each row travels as the text the user typed: CmdVrf parses it and, when it
 * passes, stores the 8-byte frame that the runner sends later. Loading and saving do not check
 * anything, so rows from a file must go through AllCmdVrf before their frames are used.
 */
#include "tools/sequence_file.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "files/inifile.h"
#include "link/modbus.h"
#include "files/safefile.h"

namespace cmdseq {

namespace {
constexpr const char *kSecCommands = "COMMAND SEQUENCE";
constexpr const char *kSecDelays = "TIME DELAY";
constexpr const char *kKeyEnable = "ENABLE";

QByteArray commandKey(int i) {
    // The number is the 0-based row index in two digits, so the first row is COMMAND00 and the
    // fourth COMMAND03.
    return QByteArray("COMMAND") + QByteArray::number(i).rightJustified(2, '0');
}
QByteArray delayKey(int i) {
    return QByteArray("DELAY") + QByteArray::number(i).rightJustified(2, '0');
}

bool parseDelay(const QString &text, long long *out) {
    // 18 digits always fit a long long, so the conversion cannot overflow. A sign is let through
    // so that "-5" is reported as out of range rather than as no number.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) return false;
    bool ok = false;
    *out = t.toLongLong(&ok, 10);
    return ok;
}
}  // namespace

UBYTE CmdVrf(UBYTE IDX, SeqRows &rows, SequenceState &seq) {
    if (IDX > CMD_NUMS - 1) return kCmdBadIndex;
    SeqRow &row = rows[IDX];
    // A run of blanks and commas counts as one separator: "01, 03 00 00,00 01" gives six items.
    static const QRegularExpression sep(QStringLiteral("[\\s,]+"));
    const QStringList items = row.command.split(sep, Qt::SkipEmptyParts);
    if (items.size() != 6) return kCmdBadLength;

    std::array<UBYTE, 8> frame{};
    for (int n = 0; n < 6; ++n) {
        uint v = 0;
        // Up to 8 digits, so that a long item is "above FF" (code 4), not "not hexadecimal".
        if (!parseHexDigits(items[n], 8, &v)) return kCmdNotHex;
        if (v > 0xFF) return kCmdAboveFF;
        frame[size_t(n)] = UBYTE(v);
    }
    // Bytes 4 and 5 are the register count of a read, high byte first: 01 00 means 256. For other
    // functions they mean something else and are not limited here.
    if (frame[1] == 3 && ((frame[4] << 8) | frame[5]) > kMaxReadRegisters) return kCmdCountRange;
    if (frame[1] == 3 && frame[0] == kBroadcastStation) return kCmdBroadcastRead;
    long long delay = 0;
    if (!parseDelay(row.delay, &delay)) return kCmdBadDelay;
    if (delay < kMinDelayMs || delay > kMaxDelayMs) return kCmdDelayRange;

    // Reached only when every check has passed; a refused row keeps the frame and the CRC cell it
    // had before.
    putCrc(frame);
    seq.TxCmdAry[IDX] = frame;
    row.crc = byteList(std::span<const UBYTE>(frame).subspan(6, 2)).trimmed();
    return kCmdOk;
}

UBYTE AllCmdVrf(SeqRows &rows, SequenceState &seq, int *failedRow) {
    bool any = false;
    for (int i = 0; i < CMD_NUMS; ++i) {
        if (!rows[size_t(i)].chosen) continue;
        any = true;
        const UBYTE code = CmdVrf(UBYTE(i), rows, seq);
        if (code != kCmdOk) {
            if (failedRow) *failedRow = i;
            return code;
        }
    }
    return any ? kCmdOk : kNoneChosen;
}

// planOf also calls this for rows that are not chosen and so were not checked; an empty or
// unreadable delay gives 10 ms instead of failing.
int rowDelayMs(const SeqRow &row) {
    long long d = 0;
    if (!parseDelay(row.delay, &d)) return kMinDelayMs;
    return int(std::clamp<long long>(d, kMinDelayMs, kMaxDelayMs));
}

QString overlapLine(int row, std::span<const UBYTE> frame, const QString &timeStamp) {
    return QLatin1Char('[') + timeStamp +
           QStringLiteral("]  Overlap: row %1 not sent, link busy (").arg(row + 1) + byteList(frame) +
           QLatin1Char(')');
}

void clearRows(SeqRows &rows) {
    rows.fill(SeqRow{});
}

FileResult saveSeqFile(const QString &path, const SeqRows &rows) {
    // The user chose this name: a FIFO or device there is refused, not moved aside for a new file.
    if (FileResult r = checkOutputFile(path); !r) return r;
    IniFile ini(path);
    long enable = 0;
    for (int i = 0; i < CMD_NUMS; ++i) {
        const SeqRow &row = rows[size_t(i)];
        // Rows that are not chosen are written as empty strings, which overwrites what an earlier
        // save left under the same key; their text is not kept.
        ini.writeString(kSecCommands, commandKey(i).constData(), row.chosen ? row.command : QString());
        if (row.chosen) enable |= 1L << i;
    }
    // Bit i stands for row i: with the first and third rows chosen, 1 + 4 gives "$0005".
    ini.writeBytes(kSecCommands, kKeyEnable,
                   '$' + QByteArray::number(qlonglong(enable), 16).toUpper().rightJustified(4, '0'));
    for (int i = 0; i < CMD_NUMS; ++i) {
        const SeqRow &row = rows[size_t(i)];
        ini.writeString(kSecDelays, delayKey(i).constData(), row.chosen ? row.delay : QString());
    }
    return ini.save();
}

FileResult loadSeqFile(const QString &path, SeqRows &rows) {
    const IniFile ini(path);
    // This return has to come before clearRows, so that an unreadable file leaves the caller's
    // rows as they were.
    if (ini.unreadable()) return ini.readResult();
    clearRows(rows);
    const long enable = ini.readInteger(kSecCommands, kKeyEnable, 0);
    for (int i = 0; i < CMD_NUMS; ++i) {
        if (!(enable & (1L << i))) continue;
        SeqRow &row = rows[size_t(i)];
        row.chosen = true;
        row.command = QString::fromLocal8Bit(ini.readBytes(kSecCommands, commandKey(i).constData()));
        row.delay = QString::fromLocal8Bit(ini.readBytes(kSecDelays, delayKey(i).constData()));
    }
    return ini.readResult();
}

}  // namespace cmdseq
