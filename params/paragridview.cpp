#include "params/paragridview.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include <vector>

namespace {

const QColor kSelected(192, 220, 192);

}  // namespace

const QStringList kGridTitles = {
    QStringLiteral("Chk"),         QStringLiteral("Pr.No"),   QStringLiteral("Modbus"),
    QStringLiteral("Description"), QStringLiteral("Unit"),    QStringLiteral("Data"),
    QStringLiteral("Default"),     QStringLiteral("Min"),     QStringLiteral("Max"),
    QStringLiteral("Attribute"),   QStringLiteral("Address"), QStringLiteral("Dot"),
    QStringLiteral("Attribute")};

QTableView *makeGridView(const QString &objectName, QAbstractItemModel *model, QWidget *parent) {
    auto *view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    model->setParent(view);
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(20);  // the Dot column is 24 wide
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setWordWrap(false);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Highlight, kSelected);
    pal.setColor(QPalette::HighlightedText, Qt::black);
    view->setPalette(pal);
    return view;
}

void fitColumnsToTexts(QTableView *view, std::initializer_list<int> fitted) {
    QHeaderView *header = view->horizontalHeader();
    header->setStretchLastSection(true);
    // All rows are measured, not only those on screen: a grid holds at most 722 rows.
    header->setResizeContentsPrecision(-1);
    auto fit = [view, columns = std::vector<int>(fitted)] {
        for (int c : columns) {
            if (c >= view->model()->columnCount()) continue;
            const int before = view->columnWidth(c);
            view->resizeColumnToContents(c);  // texts and title
            if (view->columnWidth(c) < before) view->setColumnWidth(c, before);
        }
    };
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(view->model(), &QAbstractItemModel::headerDataChanged, view, fit);
}
