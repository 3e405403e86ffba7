/*
 * Builds the dialog for one value, with the parameter's information above the edit box, and
 * selects the old value whenever the dialog is shown.
 */
#include "params/fminput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/dialogparts.h"

TFmInput::TFmInput(QWidget *parent)
    : QDialog(parent),
      lblParaInfo(new QLabel(this)),
      lblCst1(new QLabel(QStringLiteral("Input Value"), this)),
      edValue(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FmInput"));
    setWindowTitle(QStringLiteral("Input Value"));
    lblParaInfo->setObjectName(QStringLiteral("lblParaInfo"));
    markAsDataText(lblParaInfo);
    lblParaInfo->setWordWrap(true);
    lblCst1->setObjectName(QStringLiteral("lblCst1"));
    edValue->setObjectName(QStringLiteral("edValue"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 14);
    lay->addWidget(lblParaInfo);
    lay->addSpacing(6);
    lay->addWidget(lblCst1);
    lay->addWidget(edValue);
    lay->addSpacing(6);
    // Receives the addresses of both button members, so it has to run before btnOk is used in the
    // connect below.
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel));
    // edValueKeyPress: Enter is a click on "Ok".
    connect(edValue, &QLineEdit::returnPressed, btnOk, &QPushButton::click);
    setMinimumWidth(360);
}

// Focus and selection are set at each showing, because the dialog can be shown again with another
// value; typing then replaces the old text.
void TFmInput::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    edValue->setFocus();
    edValue->selectAll();
}
