#pragma once
// Parameter write selection: lists the ticked rows of a table and writes them to the drive.
#include <QDialog>

#include "core/types.h"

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
    UBYTE SRCNUM = 0;  // source table: 0 File1, 1 File2, 2 Drive
};
