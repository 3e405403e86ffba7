/*
 * Lays out a small dialog with a text line, a progress bar and a Cancel button. It does no reading
 * itself: the owner moves the bar and changes the text through the public members, and learns of a
 * cancel through QDialog's rejected result.
 */
#include "params/fmprogress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/widgetnames.h"

TFmProgress::TFmProgress(QWidget *parent)
    : QDialog(parent),
      lblConst1(new QLabel(QStringLiteral("Reading parameters from the drive..."), this)),
      ProgressBar1(new QProgressBar(this)),
      btnCancel(namedButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("FmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    lblConst1->setObjectName(QStringLiteral("lblConst1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar starts out counting in percent, so a value of 25 shows a quarter done.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // The close box and Esc cancel the read like the button.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 18, 18, 18);
    lay->setSpacing(10);
    lay->addWidget(lblConst1);
    lay->addWidget(ProgressBar1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnCancel);
    lay->addLayout(row);
    setMinimumWidth(380);
}
