#pragma once
// Small building blocks shared by the windows: modal results, Ok/Cancel rows, string grids.
#include <QStringList>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// Modal results of the program's dialogs: "Ok" ends with 1, "Cancel" with 2.
constexpr int kMrOk = 1;
constexpr int kMrCancel = 2;

// Dynamic property of a control whose text shows data (a value, a path, a version) rather than a
// fixed caption. The language loader leaves such controls alone.
inline constexpr char kDataTextProperty[] = "velmoraDataText";
void markAsDataText(QWidget *w);

// A right-aligned row with "Ok" (btnOk) and "Cancel" (btnCancel), with their mnemonics. With `okCloses` Ok
// ends the dialog with kMrOk; Cancel always ends it with kMrCancel.
QHBoxLayout *okCancelRow(QDialog *dlg, QPushButton **ok, QPushButton **cancel, bool okCloses = true);

// A string grid: one title row (the horizontal header), `rows` rows, whole-row selection,
// no in-place editing, no row numbers.
QTableWidget *makeStringGrid(const QString &objectName, const QStringList &titles, int rows, QWidget *parent);

// Runs a modal open or save file dialog with `filter` ("Dat Files(*.dat)") and the default suffix
// `suffix` (no dot). Returns the chosen path, or an empty text when cancelled. `confirmOverwrite`
// false: the caller replaces an existing file without asking. The dialog opens in the folder last
// chosen for `suffix` (UiState::shared()) and, when saving, offers `suggestedName`.
QString askFileName(QWidget *parent, bool save, const QString &filter, const QString &suffix,
                    bool confirmOverwrite = true, const QString &suggestedName = QString());
