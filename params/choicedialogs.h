#pragma once
// The small modal dialogs of parameter management that offer a choice and Ok/Cancel.
#include <QDialog>

class QLabel;
class QPushButton;
class RadioGroup;

// A dialog with one radio group and Ok/Cancel; the choice persists between uses.
class ChoiceDialog : public QDialog {
    Q_OBJECT
  public:
    ChoiceDialog(const QString &objectName, const QString &caption, const QString &groupName,
                 const QString &groupTitle, const QStringList &items, int initialIndex, QWidget *parent);

    RadioGroup *group() const { return group_; }
    int itemIndex() const;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

  protected:
    RadioGroup *group_;
};

// Close File: which file slot to close (0 File1, 1 File2, 2 both; -1 none chosen).
class TFmClsFl : public ChoiceDialog {
    Q_OBJECT
  public:
    explicit TFmClsFl(QWidget *parent = nullptr);
};

// Select Compare Mode: which two tables (or a table and its defaults) to compare.
class TFmCpMd : public ChoiceDialog {
    Q_OBJECT
  public:
    explicit TFmCpMd(QWidget *parent = nullptr);
};

// Save Option: which table to save as a parameter file.
class TFmSave : public ChoiceDialog {
    Q_OBJECT
  public:
    explicit TFmSave(QWidget *parent = nullptr);
};

// Write Set: the source table of a write to the drive; the mode is fixed at "Write Selected".
class TFmWrSet : public ChoiceDialog {
    Q_OBJECT
  public:
    explicit TFmWrSet(QWidget *parent = nullptr);
    RadioGroup *rdgpMode;
};

// Read Drive Again?: offered when a write to the drive has finished.
class TFmWrFin : public QDialog {
    Q_OBJECT
  public:
    explicit TFmWrFin(QWidget *parent = nullptr);
    QLabel *lblConst1;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
