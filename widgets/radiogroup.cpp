/*
 * Keeps a list of radio buttons whose position, button-group id and item index are the same
 * number, so the checked id serves directly as the chosen index. Choosing an item by mouse or by
 * code reports through the same toggle connection; clearing the choice has its own path.
 */
#include "widgets/radiogroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : QGroupBox(title, parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(10, 8, 10, 8);
    layout_->setSpacing(6);
    // A change from item 0 to item 2 toggles two buttons; only the newly checked one is reported,
    // so listeners get one signal.
    connect(&group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) emit itemIndexChanged(id);
    });
    setItems(items);
}

QStringList RadioGroup::items() const {
    QStringList out;
    for (const QRadioButton *b : buttons_) out << b->text();
    return out;
}

void RadioGroup::setItems(const QStringList &items) {
    // Deleting a button also takes it out of the group and the layout. The new buttons start
    // unchecked, so the index is -1 afterwards.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int j = 0; j < items.size(); ++j) {
        // Items carry no objectName: they are translated through the group's ".Items[j]" keys.
        auto *b = new QRadioButton(items.at(j), this);
        group_.addButton(b, j);
        layout_->addWidget(b);
        buttons_ << b;
    }
}

QString RadioGroup::itemText(int j) const {
    return (j >= 0 && j < buttons_.size()) ? buttons_.at(j)->text() : QString();
}

void RadioGroup::setItemText(int j, const QString &text) {
    if (j >= 0 && j < buttons_.size()) buttons_.at(j)->setText(text);
}

void RadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < buttons_.size()) {
        buttons_.at(index)->setChecked(true);
        return;
    }
    // No item chosen: an exclusive group cannot uncheck its last button, so lift exclusivity briefly.
    group_.setExclusive(false);
    for (QRadioButton *b : buttons_) b->setChecked(false);
    group_.setExclusive(true);
    // The unchecks above are filtered out by the toggle handler, so -1 is announced here.
    emit itemIndexChanged(-1);
}
