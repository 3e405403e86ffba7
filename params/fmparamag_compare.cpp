// Parameters Manage window: the Compare page. Its panel and grid, the mode dialog, and what the
// page shows of the rules' compare result.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "params/choicedialogs.h"
#include "params/fmparamag.h"
#include "params/gridmodel.h"
#include "params/paragridview.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"
#include "widgets/widgetnames.h"

QWidget *TfmParaMag::buildComparePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetComp"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(8, 8, 8, 8);
    pnlCompare = new QFrame(page);
    pnlCompare->setObjectName(QStringLiteral("pnlCompare"));
    pnlCompare->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(pnlCompare);
    lblCompA1 = namedLabel(QStringLiteral("lblCompA1"), QStringLiteral("Compare Mode:"), pnlCompare);
    lblCompB1 = namedLabel(QStringLiteral("lblCompB1"), QString(), pnlCompare);
    markAsDataText(lblCompB1);
    row->addWidget(lblCompA1);
    row->addWidget(lblCompB1, 1);
    pnlCompare->hide();
    lay->addWidget(pnlCompare);
    QStringList titles = kGridTitles.mid(0, 10);
    titles << QStringLiteral("Note");
    compareModel_ = new GridModel(
        titles, {[this] {
                     const std::optional<CompareResult> &result = logic_.compareResult();
                     return result ? int(result->rows.size()) : 0;
                 },
                 [this](int r, int c) {
                     const std::optional<CompareResult> &result = logic_.compareResult();
                     if (!result || r >= int(result->rows.size()) || c >= kCompareColumns) return QString();
                     return result->rows[size_t(r)].cells[size_t(c)];
                 },
                 [](int, int c, int role) {
                     return role == Qt::TextAlignmentRole && c == COL_CHK ? QVariant(Qt::AlignCenter)
                                                                          : QVariant();
                 }});
    StrGridComp = makeGridView(QStringLiteral("StrGridComp"), compareModel_, page);
    StrGridComp->setAlternatingRowColors(true);
    StrGridComp->setColumnWidth(0, 32);
    StrGridComp->setColumnWidth(3, 128);
    StrGridComp->hide();
    lay->addWidget(StrGridComp, 1);
    lay->addStretch(0);
    return page;
}

void TfmParaMag::btnCompareClick() {
    if (!logic_.readFlag(TABLE_F1) && !logic_.readFlag(TABLE_F2) && !logic_.readFlag(TABLE_DR)) return;
    if (!FmCpMd_ || execDialog(FmCpMd_) != kMrOk) return;
    const int mode = FmCpMd_->itemIndex();
    if (mode < 0 || mode >= kCompareModes) return;
    logic_.setCompareMode(UBYTE(mode));
    logic_.ParaCompare(logic_.compareMode());
    sync();
}

void TfmParaMag::compareCheckboxClicked(int gridRow) {
    const std::optional<CompareResult> &result = logic_.compareResult();
    if (!result || gridRow < 1 || gridRow > int(result->rows.size())) return;
    const bool checked = result->rows[size_t(gridRow - 1)].cells[COL_CHK] != kChecked;
    logic_.StrGridCompCheckboxToggled(gridRow, checked);
}

void TfmParaMag::wireCompare() {
    connect(StrGridComp, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == COL_CHK) checkboxClicked(PAGE_COMPARE, index.row() + 1);
    });
}

void TfmParaMag::syncCompare() {
    compareModel_->refresh(logic_.compareVersion());
    pnlCompare->setVisible(logic_.compareShown());
    StrGridComp->setVisible(logic_.compareShown());
    if (!logic_.compareShown()) return;
    const int mode = logic_.compareShownMode();
    lblCompB1->setText(FmCpMd_ && mode < FmCpMd_->group()->count() ? FmCpMd_->group()->itemText(mode)
                                                                   : kCompareModeTexts[size_t(mode)]);
}
