/*
 * Builds the parts that dialogs share: the Ok and Cancel row, a read-only grid and the file
 * chooser. The widgets are handed back to the caller to place and fill, while askFileName runs its
 * dialog to the end and uses UiState, where there is one, to start in the last folder for that
 * kind of file.
 */
#include "widgets/dialogparts.h"

#include <QFileDialog>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "widgets/uistate.h"

void markAsDataText(QWidget *w) {
    w->setProperty(kDataTextProperty, true);
}

// Both out pointers are written without a check, so they must not be null. The returned layout has
// no parent until the caller adds it to one. With okCloses false, Ok does nothing until the caller
// connects it, which leaves room to check the entries before closing.
QHBoxLayout *okCancelRow(QDialog *dlg, QPushButton **ok, QPushButton **cancel, bool okCloses) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    *ok = new QPushButton(QStringLiteral("&Ok"), dlg);
    (*ok)->setObjectName(QStringLiteral("btnOk"));
    (*ok)->setDefault(true);
    (*ok)->setMinimumWidth(88);
    *cancel = new QPushButton(QStringLiteral("&Cancel"), dlg);
    (*cancel)->setObjectName(QStringLiteral("btnCancel"));
    (*cancel)->setMinimumWidth(88);
    row->addWidget(*ok);
    row->addWidget(*cancel);
    if (okCloses) QObject::connect(*ok, &QPushButton::clicked, dlg, [dlg] { dlg->done(kMrOk); });
    QObject::connect(*cancel, &QPushButton::clicked, dlg, [dlg] { dlg->done(kMrCancel); });
    return row;
}

// The number of titles sets the number of columns. Body cells have no item yet, so item() returns
// null there until the caller sets one.
QTableWidget *makeStringGrid(const QString &objectName, const QStringList &titles, int rows,
                             QWidget *parent) {
    auto *grid = new QTableWidget(rows, int(titles.size()), parent);
    grid->setObjectName(objectName);
    for (int c = 0; c < titles.size(); ++c)
        grid->setHorizontalHeaderItem(c, new QTableWidgetItem(titles.at(c)));
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setDefaultSectionSize(22);
    return grid;
}

// Returns an empty string when the user cancels. The suffix is also the key under which UiState is
// asked for the folder and told of the choice.
QString askFileName(QWidget *parent, bool save, const QString &filter, const QString &suffix,
                    bool confirmOverwrite, const QString &suggestedName) {
    QFileDialog dialog(parent);
    dialog.setNameFilter(filter);
    UiState *state = UiState::shared();
    if (state && !state->lastFolder(suffix).isEmpty()) dialog.setDirectory(state->lastFolder(suffix));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!suggestedName.isEmpty()) dialog.selectFile(suggestedName);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const QString file = dialog.selectedFiles().first();
    if (state) state->chosen(suffix, file);
    return file;
}
