#include "params/paragridview.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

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
