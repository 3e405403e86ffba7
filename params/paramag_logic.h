#pragma once
// Rules of the Parameters Manage window that need no widgets: the three tables, the group tree's
// selection, the active page, what each parameter grid shows and how its cells are coloured,
// editing a value, the check boxes, "Select All", closing files and the compare result.
//
// The window mirrors this state in its widgets and forwards every user action here; tests drive it
// directly. A grid's cells are read from the table whenever they are drawn, so a grid never shows
// data the table lacks; only the group header check boxes are kept per grid line (they are set
// when the group is displayed and by toggles, as the grid's own cells would be).
// Thread: user-interface thread only.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "core/langtables.h"
#include "params/paracompare.h"
#include "params/paratable.h"
#include "params/paravalue.h"

// Page indexes of the page control; pages 0-2 show table 0-2.
constexpr int PAGE_COMPARE = 3;

// Background of a grid cell before the selection colour is applied.
enum class CellColour {
    Title,    // row 0: the grid's own header
    Header,   // group header row: teal
    OddRow,   // odd row: the system's tooltip background
    White,    // any other row
    Differs,  // Data cell whose value differs from the Default cell's (sameValue): sky blue
};

// One line of a parameter grid below its title row.
struct GridLine {
    int group = 0;
    int row = -1;       // table row shown on the line; -1 for the group's header line
    QString headerChk;  // header line only: "V" when every shown parameter of the group was selected
    bool isHeader() const { return row < 0; }
};

// What a parameter grid shows: grid row r (r >= 1) is lines[r - 1].
struct GridContent {
    std::vector<GridLine> lines;
    bool visible = false;
    int rowCount() const { return int(lines.size()) + 1; }
};

// A node of the group tree: top-level node `top` (table index) and, for a node at level 1, its
// index among the children (0 "All Parameters", g + 1 group g). top -1: nothing selected.
struct TreeNode {
    int top = -1;
    int child = -1;
    bool isTop() const { return top >= 0 && child < 0; }
    bool operator==(const TreeNode &) const = default;
};

// Enables (and, for the "Select All" boxes, visibility) that follow from the flags.
struct ButtonStates {
    bool openFile, closeFile, saveFile, compare, connDrv, closeCom, rdDr, wrDr;
    std::array<bool, 3> selAll;
};

// The start of an edit (double-click on a grid row).
struct EditStart {
    enum class Status {
        Ignored,     // header row, read-only parameter, no such row: nothing happens
        NotNumeric,  // Min, Max or Data is not a number: `message` says so, nothing is edited
        Ready,       // show the input dialog with `info` and `value`
    };
    Status status = Status::Ignored;
    QString info;     // lblParaInfo: Pr.No ":  " Description "(" Min "~" Max ")" Unit
    QString value;    // edValue: the Data cell
    QString message;  // NotNumeric only
    ValueRecord rec;
};

// The outcome of one Ok in the input dialog.
struct EditOutcome {
    enum class Status { Accepted, NotNumber, OutOfRange };
    Status status = Status::NotNumber;
    QString text;  // Accepted: the stored PR_DATA; otherwise the message to show
};

inline const QString kMsgBadFormat = QStringLiteral("Please input value in correct format");
inline const QString kMsgOutOfRange = QStringLiteral("Value input is out of range!");

class ParaMagLogic {
  public:
    ParaTables tables;
    bool DriveConnectedFlag = false;
    UBYTE CompareMode = 0;                 // last mode confirmed in the mode dialog
    std::optional<CompareResult> compare;  // what StrGridComp shows; nullopt: empty (title only)
    bool compareShown = false;             // pnlCompare and StrGridComp visible (after a compare)
    UBYTE compareShownMode = 0;            // the mode lblCompB1 names: the one last run

    std::array<QStringList, 3> treeChildren;  // children of the three top-level nodes
    TreeNode selected;                        // selected tree node
    int page = 0;                             // active page
    std::array<GridContent, 3> grids;
    // Bumped whenever the lines of grid t or the tree's children are rebuilt, so the window
    // knows when to reset a view rather than repaint it.
    std::array<quint64, 3> gridVersion{};
    quint64 treeVersion = 0;
    quint64 compareVersion = 0;  // bumped when the compare result is replaced or cleared

    bool readFlag(UBYTE t) const { return tables.loaded(t); }

    // Caption of "Open File" (SetBtnCap): ConstStr[0] while slot 1 is free, ConstStr[1] while only
    // slot 2 is free, empty when both are full. A language without the entry keeps `designText`,
    // so a missing language file never leaves the button blank.
    QString openFileCaption(const LangTables &texts, const QString &designText) const;
    ButtonStates buttonStates() const;

    // --- tree, pages, grids ---
    // Selects a node; the tree rule runs when the selection actually changes.
    void selectNode(TreeNode node);
    // Makes page p active; the page rule runs when the page actually changes.
    void setPage(int p);
    void TreeView1SelectionChanged();
    void PageControl1PageChanged();
    void DispGroup(UBYTE g, UBYTE t);
    void DispAllGroups(UBYTE t);

    QString cellText(UBYTE t, int gridRow, int col) const;
    CellColour cellColour(UBYTE t, int gridRow, int col) const;

    // --- selection for writing ---
    // The user switched the box of grid row gridRow (column 0) of grid t to `checked`. Returns the
    // text the box shows afterwards ("X" for a parameter that is not "Writable").
    QString StringGrid1CheckboxToggled(UBYTE t, int gridRow, bool checked);
    // "Select All" of table t: every row without the read-only or hidden bit takes the state, then
    // the tree rule redraws the current view.
    void ckbSelAllChange(UBYTE t, bool checked);

    // --- editing ---
    EditStart beginEdit(UBYTE t, int gridRow);
    // Checks `input` against the edit's limits and stores it on success (the row is then ticked).
    EditOutcome applyEdit(const ValueRecord &rec, const QString &input);

    // --- files ---
    // After slot t was loaded into `tables`: its tree children, "All Parameters" selected (which
    // fills the grid), its page active and its grid shown. Drops a compare result it made stale.
    void showLoadedTable(UBYTE t);
    // Close File: 0 File1, 1 File2, 2 both; anything else closes nothing.
    void CloseFile(int src);
    // The Drive table no longer belongs to the connected drive: its flag, tree children and grid
    // go, as closing a file does.
    void clearDriveTable() { closeSlot(TABLE_DR); }

    // --- compare ---
    // Runs mode `mode` when its requirement holds: stores the result, shows page 3. Otherwise
    // nothing changes and false is returned.
    bool ParaCompare(UBYTE mode);
    // Carries a toggle of the compare grid's row into its table; see carryCompareToggle().
    std::optional<QString> StrGridCompCheckboxToggled(int gridRow, bool checked);
    // Clears the compare grid when a table it was made from was closed or reloaded since.
    void dropStaleCompare();

  private:
    void closeSlot(UBYTE t);
    void toggleGroup(UBYTE t, int g, int baseRow, const QString &n);
    bool showsAllGroups(UBYTE t) const;
    const GridLine *line(UBYTE t, int gridRow) const;
};
