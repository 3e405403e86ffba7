#pragma once
// The string grids of the Parameters Manage window: their column titles and how a grid view is set
// up, shared by the three parameter grids and the compare grid. Thread: user-interface thread.
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QTableView;
class QWidget;

// Titles of the parameter grids' columns: "Chk" ... "Attribute" (0-9), then the Drive grid's
// "Address", "Dot", "Attribute" (10-12).
extern const QStringList kGridTitles;

// A grid that reads its cells from `model` (which it takes over): title row as header, whole-row
// selection, no editing, the selection pale green whatever the cell's own colour.
QTableView *makeGridView(const QString &objectName, QAbstractItemModel *model, QWidget *parent);
