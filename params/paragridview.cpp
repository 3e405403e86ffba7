#include "params/paragridview.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

#include "widgets/fixedcolours.h"

namespace {

const QColor kSelected(192, 220, 192);

// Column 0: the box from Qt::CheckStateRole, the label of kCheckLabelRole instead of "V"/"X", and
// the box greyed for a row that cannot be selected. Clicks and Space are handled by the window,
// which carries them into the table, so the model is never edited through the view.
class CheckColumnDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = index.data(kCheckLabelRole).toString();
        // The box on a background the program fixes is drawn in that background's light or dark, not
        // the desktop's: a dark palette's box would be a black square on a white row.
        if (const QVariant fill = index.data(Qt::BackgroundRole); fill.canConvert<QColor>()) {
            const QColor background = fill.value<QColor>();
            for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
                option->palette.setColor(role, background);
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option->palette.setColor(role, readableTextOn(background));
        }
        if (index.data(kCheckDisabledRole).toBool()) option->state &= ~QStyle::State_Enabled;
        if (option->text.isEmpty()) option->displayAlignment = Qt::AlignCenter;
    }
};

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
    view->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move within it
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(20);  // the Dot column is 24 wide
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setWordWrap(false);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Highlight, kSelected);
    pal.setColor(QPalette::HighlightedText, Qt::black);
    view->setPalette(pal);
    view->setItemDelegateForColumn(0, new CheckColumnDelegate(view));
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
