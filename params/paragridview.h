#pragma once
// The string grids of the Parameters Manage window: their column titles and how a grid view is set
// up, shared by the three parameter grids and the compare grid. Thread: user-interface thread.
#include <QString>
#include <QStringList>
#include <Qt>

#include <initializer_list>

class QAbstractItemModel;
class QTableView;
class QWidget;

// Titles of the parameter grids' columns: "Chk" ... "Attribute" (0-9), then the Drive grid's
// "Address", "Dot", "Attribute" (10-12).
extern const QStringList kGridTitles;

// A grid that reads its cells from `model` (which it takes over): title row as header, whole-row
// selection, no editing, the selection pale green whatever the cell's own colour.
QTableView *makeGridView(const QString &objectName, QAbstractItemModel *model, QWidget *parent);

// Keeps the columns `fitted` of `view` wide enough for their widest text and title, whenever the
// model is reset or its titles change (a language), and lets the last column take the rest of the
// view's width. A column is only ever widened, so a width the user dragged wider stays.
void fitColumnsToTexts(QTableView *view, std::initializer_list<int> fitted);

// Roles of the check-box column (column 0) beside Qt::CheckStateRole, which draws the box; its
// display text stays the stored "V"/"X" and is not drawn. kCheckLabelRole: a text drawn beside the
// box (the compare page's table name). kCheckDisabledRole: true draws the box disabled (the row
// cannot be selected; Qt::ToolTipRole says why).
constexpr int kCheckLabelRole = Qt::UserRole + 1;
constexpr int kCheckDisabledRole = Qt::UserRole + 2;
