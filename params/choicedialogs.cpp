/*
 * Builds the choice dialogs on one shared base and passes the answer on as a plain index.
 * ChoiceDialog's constructor lays out the radio group and the button row; the derived constructors
 * supply the texts and the initial choice, then adjust what is already built. Callers read the
 * result with itemIndex(), so the order of the item texts is part of the interface: reordering a
 * list changes what each index means.
 */
#include "params/choicedialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

ChoiceDialog::ChoiceDialog(const QString &objectName, const QString &caption, const QString &groupName,
                           const QString &groupTitle, const QStringList &items, int initialIndex,
                           QWidget *parent)
    : QDialog(parent), group_(new RadioGroup(groupTitle, items, this)) {
    setObjectName(objectName);
    setWindowTitle(caption);
    group_->setObjectName(groupName);
    group_->setItemIndex(initialIndex);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 14);
    lay->setSpacing(12);
    lay->addWidget(group_);
    // Takes the addresses of the two button pointers, which are null until this call fills them.
    // Derived constructors rely on that: they use btnOk and btnCancel as soon as the base is
    // built.
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel));
    setMinimumWidth(300);
}

int ChoiceDialog::itemIndex() const {
    return group_->itemIndex();
}

// Starts at -1, with nothing preselected, so closing a file takes a deliberate choice.
TFmClsFl::TFmClsFl(QWidget *parent)
    : ChoiceDialog(
          QStringLiteral("FmClsFl"), QStringLiteral("Close File"), QStringLiteral("rdgpClose"),
          QStringLiteral("Select"),
          {QStringLiteral("Close File1"), QStringLiteral("Close File2"), QStringLiteral("Close All")}, -1,
          parent) {}

// Index 0 to 5 follows the list order, so 4 means File1 vs Drive; File1 vs Default is preselected.
TFmCpMd::TFmCpMd(QWidget *parent)
    : ChoiceDialog(QStringLiteral("FmCpMd"), QStringLiteral("Select Compare Mode"),
                   QStringLiteral("rdgpMode"), QStringLiteral("Compare Mode"),
                   {QStringLiteral("File1 vs Default"), QStringLiteral("File2 vs Default"),
                    QStringLiteral("Drive vs Default"), QStringLiteral("File1 vs File2"),
                    QStringLiteral("File1 vs Drive"), QStringLiteral("File2 vs Drive")},
                   0, parent) {
    // Changing a window flag hides a widget that is already visible, so this belongs in the
    // constructor, before the first show.
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

TFmSave::TFmSave(QWidget *parent)
    : ChoiceDialog(QStringLiteral("FmSave"), QStringLiteral("Save Option"), QStringLiteral("rdgpSource"),
                   QStringLiteral("Select Source"),
                   {QStringLiteral("From File1"), QStringLiteral("From File2"), QStringLiteral("From Drive")},
                   -1, parent) {
    // Ok without a source would save nothing: it waits for the choice (which then persists).
    btnOk->setEnabled(false);
    // Follows the selection both ways: an index of 0 or more enables Ok, and a return to -1
    // disables it again.
    connect(group_, &RadioGroup::itemIndexChanged, btnOk,
            [this](int index) { btnOk->setEnabled(index >= 0); });
}

TFmWrSet::TFmWrSet(QWidget *parent)
    : ChoiceDialog(QStringLiteral("FmWrSet"), QStringLiteral("Write Set"), QStringLiteral("rdgpSource"),
                   QStringLiteral("Select Source"),
                   {QStringLiteral("File1"), QStringLiteral("File2"), QStringLiteral("Drive")}, 0, parent),
      rdgpMode(new RadioGroup(QStringLiteral("Select Mode"),
                              {QStringLiteral("Write All"), QStringLiteral("Write Selected")}, this)) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    rdgpMode->setObjectName(QStringLiteral("rdgpMode"));
    rdgpMode->setItemIndex(1);  // writing always takes the ticked rows
    rdgpMode->setEnabled(false);
    // The base's layout holds the source group at 0 and the button row at 1; inserting at 1 puts
    // the mode group between them. The cast holds because the base constructor installs a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, rdgpMode);
    // Cancel also hides the dialog when it is shown without a modal loop.
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::hide);
}

// Not a ChoiceDialog, since it has no radio group: it builds the same frame around a label.
TFmWrFin::TFmWrFin(QWidget *parent)
    : QDialog(parent), lblConst1(new QLabel(QStringLiteral("Write Done! Read Drive Again?"), this)) {
    setObjectName(QStringLiteral("FmWrFin"));
    setWindowTitle(QStringLiteral("Read Drive Again?"));
    lblConst1->setObjectName(QStringLiteral("lblConst1"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 18, 18, 14);
    lay->setSpacing(16);
    lay->addWidget(lblConst1);
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel));
    setMinimumWidth(300);
}
