#pragma once
// The three parameter tables of the Parameters Manage window (File 1, File 2, Drive) and the
// arithmetic on them. No widgets: the window, the CLI and the tests use this directly.
//
// How a window uses it:
//  - It owns one ParaTables. A loader (parafile_reader.h for files, the drive link for Drive) builds
//    a complete ParaTable and hands it over with ParaTables::load(); a failed load hands nothing over,
//    so the slot stays as it was. ParaTables::close() clears a slot's flag and path.
//  - A grid shows table t from ParaTable::ParaArray. Rows whose attribute has bit 15 set (isHidden)
//    take no grid row but stay in the table: they are saved, compared and written like any other.
//    GpDespRowIdx[g] is the grid row of group g's header in the all-groups view (row 0 is the title).
//    groupName(g) is the header text; groupTitles are the tree nodes of a file table.
//  - A row is located from its Pr.No with parsePrNo() and GetParaIdx(); loaders refuse rows whose
//    Pr.No does not match their position, so the two always agree.
//  - Every load and close bumps the table's generation. A compare result remembers the generations
//    it was built from; the window drops it when they no longer match (see paracompare.h).
//
// Texts are Unicode (QString) throughout. The drive's 8-bit code page applies only to the bytes a
// drive sends; the drive link converts them before they reach a ParaRecord.
// Thread: all of it belongs to the user-interface thread.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "link/registers.h"
#include "core/types.h"

// Table index of the routines that act on "a table".
constexpr UBYTE TABLE_F1 = 0;
constexpr UBYTE TABLE_F2 = 1;
constexpr UBYTE TABLE_DR = 2;

// Grid columns of the parameter grids.
constexpr int COL_CHK = 0;
constexpr int COL_PRNO = 1;
constexpr int COL_MODBUS = 2;
constexpr int COL_DESP = 3;
constexpr int COL_UNIT = 4;
constexpr int COL_DATA = 5;
constexpr int COL_DEF = 6;
constexpr int COL_MIN = 7;
constexpr int COL_MAX = 8;
constexpr int COL_ATT = 9;

// Limits of the storage.
constexpr int kMaxParaRows = 700;
constexpr int kMaxGroups = 21;

// Attribute word bits (PR_ATT2) the tables act on; the sign and decimals bits (reg::attr) are read by
// ValueFormat::ofAttribute.
constexpr UWORD ATT_READ_ONLY = reg::attr::READ_ONLY;
constexpr UWORD ATT_HIDDEN = reg::attr::HIDDEN;

// Texts of PR_CHK and PR_ATT.
inline const QString kChecked = QStringLiteral("V");
inline const QString kUnchecked = QStringLiteral("X");
inline const QString kReadOnly = QStringLiteral("Read-Only");
inline const QString kWritable = QStringLiteral("Writable");

// One parameter row: thirteen texts, in the order of the file's cells and of the grid columns.
struct ParaRecord {
    static constexpr int kFieldCount = 13;

    QString PR_CHK;   // "V" selected for writing, anything else not selected
    QString PR_NO;    // "GG-FF"
    QString PR_MOD;   // "030CH"
    QString PR_DESP;  // description
    QString PR_UNIT;
    QString PR_DATA;  // decimal texts with "." as separator
    QString PR_DEF;
    QString PR_MIN;
    QString PR_MAX;
    QString PR_ATT;   // "Read-Only" or "Writable"
    QString PR_ADDR;  // "030C"
    QString PR_DOT;   // "0".."3"
    QString PR_ATT2;  // "0x0208", or a decimal number

    // Field c in the order above (c = 0..12).
    QString &field(int c);
    const QString &field(int c) const;

    bool operator==(const ParaRecord &) const = default;
};

// Identification of the drive a table belongs to.
struct DriveInfoRecord {
    QString MODEL;
    QString VERSION;
    QString RTCUR;
    QString RTVOL;
    QString HP;
    QString DRTYPE;   // drive-type byte as decimal text
    QString DRMODLE;  // model byte as decimal text
    QString GPSNUM;   // group count as decimal text
    QString SUBVER1;  // four characters
    QString SUBVER2;

    bool operator==(const DriveInfoRecord &) const = default;
};

class ParaTable;

// Context of the value edit in progress. The grid is named by its table index (the window maps it
// to its widget) and the table by a pointer to the whole table, so nothing here points into storage
// that a reload may move.
struct ValueRecord {
    float OLDVALUE = 0;
    float MAXVALUE = 0;
    float MINVALUE = 0;
    QString OLDSTR;
    UBYTE GPSIDX = 0;
    UBYTE FUNCIDX = 0;
    UWORD AROW = 0;
    const std::array<UBYTE, kMaxGroups> *P2FUNC_NUM = nullptr;
    const ParaTable *P2PARA = nullptr;
    UBYTE GRIDIDX = 0;  // table index of the grid being edited
};

// Context of a write to the drive. The row count comes from P2PARA->rowCount(): there is no
// "last row index", which an empty table could not express.
struct WriteDriveRecord {
    const std::array<UBYTE, kMaxGroups> *P2FUNC_NUM = nullptr;
    ParaTable *P2PARA = nullptr;
    const UBYTE *P2GPS_NUM = nullptr;
};

// One parameter table with its counters, identification and flag.
class ParaTable {
  public:
    std::vector<ParaRecord> ParaArray;             // rows group after group, at most kMaxParaRows
    UBYTE GpsNum = 0;                              // number of groups, at most kMaxGroups
    std::array<UBYTE, kMaxGroups> FuncNum{};       // per group: index of its last parameter
    std::array<UWORD, kMaxGroups> GpDespRowIdx{};  // per group: grid row of its header row
    DriveInfoRecord DrInfo;
    UBYTE DriveType = 0;   // DRTYPE as a number: family in the high nibble, series (1-based) low
    UBYTE DriveModel = 0;  // DRMODLE as a number: voltage class bit 0, power index bits 1-7
    bool ReadFlag = false;
    QString FileDir;          // path of the loaded file; empty for Drive and when closed
    QStringList groupTitles;  // tree node text per group (file: title row; drive: groupName)
    quint64 generation = 0;   // changes on every load and close, see ParaTables

    int rowCount() const { return int(ParaArray.size()); }
    // Rows that group g must have: FuncNum[g] + 1; 0 for a group beyond GpsNum.
    int groupRows(int g) const;
    // Sum of groupRows over all groups; equals rowCount() in a consistent table.
    int expectedRows() const;
    // Recomputes GpDespRowIdx from the rows' hidden bits (header row of group 0 is grid row 1).
    void computeHeaderRows();
    // Row of parameter f of group g, or -1 when the table has no such parameter.
    int rowOf(int g, int f) const;
    // Grid rows of the all-groups view: title row, one header per group, one per shown parameter.
    int shownRowCount() const;
};

// The three tables, by table index.
class ParaTables {
  public:
    ParaTable *table(UBYTE idx) { return idx <= TABLE_DR ? &tables_[idx] : nullptr; }
    const ParaTable *table(UBYTE idx) const { return idx <= TABLE_DR ? &tables_[idx] : nullptr; }
    ParaTable &F1() { return tables_[TABLE_F1]; }
    ParaTable &F2() { return tables_[TABLE_F2]; }
    ParaTable &Dr() { return tables_[TABLE_DR]; }
    const ParaTable &F1() const { return tables_[TABLE_F1]; }
    const ParaTable &F2() const { return tables_[TABLE_F2]; }
    const ParaTable &Dr() const { return tables_[TABLE_DR]; }

    // Puts a complete table into slot idx, sets its flag and gives it a new generation.
    void load(UBYTE idx, ParaTable table);
    // Clears the flag and path of slot idx and gives it a new generation; the rows stay in place.
    void close(UBYTE idx);
    // Slot idx holds loaded data.
    bool loaded(UBYTE idx) const { return idx <= TABLE_DR && tables_[idx].ReadFlag; }

  private:
    std::array<ParaTable, 3> tables_;
    quint64 nextGeneration_ = 1;
};

// Name of table idx as the compare grid's Note column shows it: "File1", "File2", "Drive".
QString tableName(UBYTE idx);

// Row of parameter FUNC_IDX of group GP_IDX: the sizes of the groups before it plus FUNC_IDX.
// Reads at most kMaxGroups entries of funcNum whatever gpIdx says.
UWORD GetParaIdx(UBYTE gpIdx, UBYTE funcIdx, const std::array<UBYTE, kMaxGroups> &funcNum);

// Display text of a raw register value under an attribute word: bit 7 signed, bits 8-9 decimals
// (wordText of link/fixedpoint.h in the attribute's format).
QString NumbToStr(UWORD numb, UWORD att);

// The attribute word of a PR_ATT2 text: hexadecimal after "0x", decimal otherwise; nullopt when the
// text is not a number or not a 16-bit word.
std::optional<UWORD> attributeWord(const QString &att2);
// Bit 15 of the row's attribute word; a row whose PR_ATT2 does not parse is shown.
bool isHidden(const ParaRecord &rec);

// Group and parameter index of a Pr.No text "GG-FF" (decimal digits on both sides of the one "-").
// Unlike taking the first and last two characters, this also reads parameter indexes above 99.
std::optional<std::pair<int, int>> parsePrNo(const QString &prNo);
// Pr.No of parameter f of group g: both as at least two decimal digits, "03-12".
QString formatPrNo(int g, int f);

// Header text of group g: the group-name table for groups 0-15, "16 - Group 16" and so on beyond.
QString groupName(int g);
