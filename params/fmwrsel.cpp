#include "params/fmwrsel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "widgets/dialogparts.h"

TFmWrSel::TFmWrSel(QWidget *parent)
    : QDialog(parent),
      lblConst1(new QLabel(QStringLiteral("Check Parameter(s) to Write"), this)),
      StrGdWrChk(makeStringGrid(QStringLiteral("StrGdWrChk"),
                                {QStringLiteral("Chk"), QStringLiteral("Pr.No"), QStringLiteral("Modbus"),
                                 QStringLiteral("Description"), QStringLiteral("Unit"),
                                 QStringLiteral("Data"), QStringLiteral("Default"), QStringLiteral("Min"),
                                 QStringLiteral("Max"), QStringLiteral("Attribute")},
                                0, this)),
      pgb1(new QProgressBar(this)) {
    setObjectName(QStringLiteral("FmWrSel"));
    setWindowTitle(QStringLiteral("Write Parameters"));
    lblConst1->setObjectName(QStringLiteral("lblConst1"));
    StrGdWrChk->setAlternatingRowColors(true);
    StrGdWrChk->setColumnWidth(0, 36);
    StrGdWrChk->setColumnWidth(3, 160);
    pgb1->setObjectName(QStringLiteral("pgb1"));
    pgb1->hide();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->addWidget(lblConst1);
    lay->addWidget(StrGdWrChk, 1);
    lay->addWidget(pgb1);
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel, false));
    resize(860, 520);
}
