#pragma once
// Parameter write selection: lists the ticked rows of a table and writes them to the drive.
#include <QDialog>

#include <vector>

#include "core/types.h"
#include "params/paravalue.h"

struct LangTables;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TFmWrSel : public QDialog {
    Q_OBJECT
  public:
    explicit TFmWrSel(QWidget *parent = nullptr);

    QLabel *lblConst1;
    QTableWidget *StrGdWrChk;
    QPushButton *btnOk = nullptr;  // starts writing; the dialog stays open meanwhile
    QPushButton *btnCancel = nullptr;
    QProgressBar *pgb1;
    QLabel *lblRefused;  // why Ok is disabled: the rows that cannot be written
    UBYTE SRCNUM = 0;    // source table: 0 File1, 1 File2, 2 Drive

    // Marks the grid lines whose table row (rows[line]) `problems` names, with the reason as their
    // tooltip, says under the grid why they cannot be written, and enables Ok only when there are
    // none and no write runs. The reasons are worded in the language of `texts` (English when null).
    void markProblems(const std::vector<int> &rows, const std::vector<WriteProblem> &problems, bool writing,
                      const LangTables *texts);
    // Sizes the columns to their texts and titles and the dialog to the columns, within `available`
    // (the screen's free area): the Description column takes what is left, so every other column
    // stays whole on a small screen.
    void fitColumns(const QRect &available);
};
