#include "params/fmprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFmProgress::TFmProgress(QWidget *parent)
    : QDialog(parent),
      lblConst1(new QLabel(QStringLiteral("Reading parameters from the drive..."), this)),
      ProgressBar1(new QProgressBar(this)) {
    setObjectName(QStringLiteral("FmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    lblConst1->setObjectName(QStringLiteral("lblConst1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 18, 18, 18);
    lay->setSpacing(10);
    lay->addWidget(lblConst1);
    lay->addWidget(ProgressBar1);
    setMinimumWidth(380);
}
