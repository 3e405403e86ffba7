#pragma once
// Rules of the Parameters Manage window that need no widgets: the three tables, the group tree's
// selection, the active page, what each parameter grid shows and how its cells are coloured,
// editing a value, the check boxes, "Select All", closing files and the compare result.
//
// The window mirrors this state in its widgets and forwards every user action here; tests drive it
// directly. The state is read through const accessors; the routines of this class are its only
// writers, so the versions that tell the window what to redraw always move with the data. Table
// indexes t are 0-2 (TABLE_F1 ... TABLE_DR) throughout. A grid's cells are read from the table
// whenever they are drawn, so a grid never shows data the table lacks; only the group header check
// boxes are kept per grid line (they are set when the group is displayed and by toggles, as the
// grid's own cells would be).
// Thread: user-interface thread only.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "texts/langtables.h"
#include "params/comparelisting.h"
#include "params/paracompare.h"
#include "params/parafile_reader.h"
#include "params/paratable.h"
#include "params/paravalue.h"

// Page indexes of the page control; pages 0-2 show table 0-2.
constexpr int PAGE_COMPARE = 3;

// Background of a grid cell before the selection colour is applied.
enum class CellColour {
    Title,    // row 0: the grid's own header
    Header,   // group header row: teal
    OddRow,   // odd row: the info background, a fixed colour whatever the desktop's palette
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

class ParaMagLogic {
  public:
    // --- state, read-only: every change goes through the routines below, which keep the versions ---
    const ParaTables &tables() const { return tables_; }
    bool readFlag(UBYTE t) const { return tables_.loaded(t); }
    bool driveConnected() const { return DriveConnectedFlag; }
    UBYTE compareMode() const { return CompareMode; }  // last mode confirmed in the mode dialog
    // What StrGridComp shows; nullopt: empty (title only).
    const std::optional<CompareResult> &compareResult() const { return compare_; }
    bool compareShown() const { return compareShown_; }  // pnlCompare and StrGridComp visible
    UBYTE compareShownMode() const { return compareShownMode_; }  // the mode lblCompB1 names
    // Which rows of the result StrGridComp shows, and the counts the page states.
    const CompareListing &compareListing() const { return listing_; }
    // The page's "hide read-only rows" box.
    bool hideReadOnly() const { return hideReadOnly_; }
    // Children of top-level tree node t.
    const QStringList &treeChildren(UBYTE t) const { return treeChildren_[t]; }
    TreeNode selected() const { return selected_; }
    int page() const { return page_; }
    const GridContent &grid(UBYTE t) const { return grids_[t]; }

    // Versions, so that the window knows when to reset a view rather than repaint it: the lines of
    // grid t were rebuilt; the tree's children were; the compare result was replaced or cleared.
    quint64 gridVersion(UBYTE t) const { return gridVersion_[t]; }
    quint64 treeVersion() const { return treeVersion_; }
    quint64 compareVersion() const { return compareVersion_; }
    // Changes with every change of table t's rows (a tick, a value, "Select All", a load or a
    // close); the one counter a "changed since loaded or saved" mark needs.
    quint64 tableVersion(UBYTE t) const { return tableVersion_[t]; }
    // Table t is loaded and was edited or ticked since it was loaded, read or saved.
    bool changed(UBYTE t) const { return t <= TABLE_DR && readFlag(t) && tableVersion_[t] != cleanVersion_[t]; }

    // Caption of "Open File" (SetBtnCap): ConstStr[0] while slot 1 is free, ConstStr[1] while only
    // slot 2 is free, empty when both are full. A language without the entry keeps `designText`,
    // so a missing language file never leaves the button blank.
    QString openFileCaption(const LangTables &texts, const QString &designText) const;
    ButtonStates buttonStates() const;
    // The table a source dialog (Write Drive) offers first: the one whose page is on screen, when
    // it is loaded; otherwise nullopt and the dialog keeps its last choice.
    std::optional<UBYTE> tableOnScreen() const {
        if (page_ >= TABLE_F1 && page_ <= TABLE_DR && readFlag(UBYTE(page_))) return UBYTE(page_);
        return std::nullopt;
    }

    // Table t was saved as it stands to the file `path`: it is no longer changed. A file slot is that
    // file from then on (its path, and what a discard returns to); the Drive table stays as the
    // drive holds it, so a discard still returns to what was read from the drive.
    void markSaved(UBYTE t, const QString &path);
    // The ticked rows of the Drive table were written: the drive now holds the table as it stands.
    void markDriveWritten() { markClean(TABLE_DR); }
    // Puts table t back as it was loaded, read or saved: a file as it is on disk, the Drive table as
    // it was last read from (or written to) the drive. The view on screen is redrawn from it.
    void discardChanges(UBYTE t);

    // --- drive and compare mode ---
    // DriveConnectedFlag: a drive is connected and identified.
    void setDriveConnected(bool connected) { DriveConnectedFlag = connected; }
    // The mode chosen in the compare-mode dialog, which the page rule runs from then on. The
    // read-only rows take the mode's default: hidden against the drive, shown between files.
    void setCompareMode(UBYTE mode) {
        CompareMode = mode;
        setHideReadOnly(hidesReadOnlyByDefault(mode));
    }
    // Hides or shows the read-only differences of the compare grid (kept until the next mode).
    void setHideReadOnly(bool hide);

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
    // Whether the box of grid row gridRow of grid t can be ticked: a group header line or a
    // "Writable" parameter. Another parameter's box is shown disabled.
    bool tickable(UBYTE t, int gridRow) const;
    // "Select All" of table t: every row without the read-only or hidden bit takes the state, then
    // the tree rule redraws the current view.
    void ckbSelAllChange(UBYTE t, bool checked);
    // A toggle of the write-selection dialog: row `row` of table t takes the state as it is (the
    // dialog lists ticked read-only rows too). The grids read their cells from the table; their
    // group header boxes follow on the next display, as after a toggle in the grid itself.
    void setTick(UBYTE t, int row, bool ticked);

    // --- finding ---
    // The first grid row of grid t after gridRow (wrapping round) whose parameter matches `query`:
    // its Pr.No equals the query ("1-2" finds "01-02"), or every word of the query is in its
    // description (case ignored). When the grid shows one group and nothing in it matches, "All
    // Parameters" of t is selected (rebuilding the grid) and searched. -1: no parameter matches.
    int findRow(UBYTE t, const QString &query, int gridRow);

    // --- editing ---
    // Its refusal in the language of `texts` (English when null).
    EditStart beginEdit(UBYTE t, int gridRow, const LangTables *texts = nullptr);
    // Checks `input` against the edit's limits and stores it on success (the row is then ticked). Its
    // refusal ("Value input is out of range!", "Please input value in correct format") in the
    // language of `texts` (English when null).
    EditOutcome applyEdit(const ValueRecord &rec, const QString &input, const LangTables *texts = nullptr);

    // --- tables ---
    // Open File: reads `path` into slot (File1 or File2) and shows it as loadTable() does; a
    // failure leaves the slot as it was (see loadFileIntoSlot).
    SlotLoad openFile(UBYTE slot, const QString &path, const LangTables &texts);
    // Puts a complete table into slot t (a file read, a read-all of the drive) and shows it: its
    // tree children, "All Parameters" selected (which fills the grid), its page active and its grid
    // shown. Drops a compare result it made stale. A new read of the table on its page while one
    // of its groups is selected keeps that group selected and shown alone (when the table still has it).
    void loadTable(UBYTE t, ParaTable table);
    // Close File: 0 File1, 1 File2, 2 both; anything else closes nothing.
    void CloseFile(int src);
    // The Drive table no longer belongs to the connected drive: its flag, tree children and grid
    // go, as closing a file does.
    void clearDriveTable() { closeSlot(TABLE_DR); }

    // --- compare ---
    // Runs mode `mode` when its requirement holds: stores the result, shows page 3. Otherwise
    // nothing changes and false is returned.
    bool ParaCompare(UBYTE mode);
    // Carries a toggle of the compare grid's row (a row on screen, title row 0) into its table;
    // see carryCompareToggle().
    std::optional<QString> StrGridCompCheckboxToggled(int gridRow, bool checked);
    // Clears the compare grid when a table it was made from was closed or reloaded since.
    void dropStaleCompare();

  private:
    // Shows table t with tree child `child` selected (0 "All Parameters").
    void showLoadedTable(UBYTE t, int child = 0);
    void closeSlot(UBYTE t);
    void toggleGroup(UBYTE t, int g, int baseRow, const QString &n);
    // Every change of a table's rows ends here.
    void rowsChanged(UBYTE t) { ++tableVersion_[t]; }
    // Table t as it stands is what a discard returns to, and it is not changed.
    void markClean(UBYTE t);
    void linesRebuilt(UBYTE t) { ++gridVersion_[t]; }
    // The compare result or the read-only box changed: the grid's rows are listed again.
    void relist();
    const GridLine *line(UBYTE t, int gridRow) const;

    ParaTables tables_;
    bool DriveConnectedFlag = false;
    UBYTE CompareMode = 0;
    std::optional<CompareResult> compare_;
    bool compareShown_ = false;
    UBYTE compareShownMode_ = 0;
    bool hideReadOnly_ = false;
    CompareListing listing_;

    std::array<QStringList, 3> treeChildren_;
    TreeNode selected_;
    int page_ = 0;
    std::array<GridContent, 3> grids_;
    std::array<quint64, 3> gridVersion_{};
    quint64 treeVersion_ = 0;
    quint64 compareVersion_ = 0;
    std::array<quint64, 3> tableVersion_{};
    std::array<quint64, 3> cleanVersion_{};  // tableVersion_ when the table was loaded or saved
    std::array<ParaTable, 3> discardTo_;     // each table as it was when it was last clean
};
