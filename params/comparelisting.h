#pragma once
// What the compare page lists of a compare result: which of its rows are on screen, the table each
// row comes from, the cells that differ, and how many differences there are and are hidden.
//
// A difference is one row of a table against its defaults, or one pair of a two-table mode (two
// lines and their separator). A difference is read-only when every table row in it has the
// attribute "Read-Only" (fault records, output current, bus voltage: values that always differ
// between a file and a running drive); hiding read-only rows hides those differences whole, so a
// pair never loses one of its lines. The listing keeps indexes only: cells are read from the
// result it was made from, which must be the one passed to every call.
#include <QString>

#include <vector>

#include "params/paracompare.h"

class CompareListing {
  public:
    CompareListing() = default;
    CompareListing(const CompareResult &result, bool hideReadOnly);

    // Lines on screen below the title row; line l (0-based) is result row resultRow(l).
    int rowCount() const { return int(shown_.size()); }
    int resultRow(int line) const;
    // "File1", "File2" or "Drive" for a table row or placeholder line; empty for a separator.
    QString label(const CompareResult &result, int line) const;
    // Only a line of a table row has a check box: not a separator, not a placeholder.
    bool tickable(const CompareResult &result, int line) const;
    // The line's cell in column col differs from its counterpart: for a table against its
    // defaults the Data and Default cells; in a pair the Data cell and every cell whose text the
    // other line does not share.
    bool cellDiffers(const CompareResult &result, int line, int col) const;

    int differences() const { return differences_; }
    int hiddenDifferences() const { return hidden_; }
    int shownDifferences() const { return differences_ - hidden_; }

  private:
    std::vector<int> shown_;    // result rows on screen
    std::vector<int> partner_;  // per result row: the other line of its pair, -1 none
    int differences_ = 0;
    int hidden_ = 0;
};

// The read-only defaults of the page's check box: rows are hidden in the modes against the drive.
bool hidesReadOnlyByDefault(UBYTE mode);
