#pragma once
// Rules of the Parameters Manage window that need no widgets.
#include <QString>

#include "core/langtables.h"

// Load state of the three parameter tables and the captions and enables that follow from it.
class ParaMagLogic {
  public:
    bool File1ReadFlag = false;
    bool File2ReadFlag = false;
    bool DriveReadFlag = false;
    bool DriveConnectedFlag = false;

    // Caption of "Open File" (SetBtnCap): ConstStr[0] while slot 1 is free, ConstStr[1] while only
    // slot 2 is free, empty when both are full. A language without the entry keeps `designText`,
    // so a missing language file never leaves the button blank.
    QString openFileCaption(const LangTables &tables, const QString &designText) const;
};
