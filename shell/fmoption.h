#pragma once
// Option dialog: shows the settings of config/config.ini and writes them back on "Ok".
// Its creation loads config.ini into StSwPr; "Cancel" keeps both the file and StSwPr.
#include <QDialog>

#include <functional>

#include "core/globals.h"
#include "shell/optionlogic.h"

struct LangTables;
class ComPortComboBox;
class LinkFields;
class QGroupBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class StationSpinBox;

// A directory text field with a browse button.
class DirectoryEdit : public QWidget {
    Q_OBJECT
  public:
    explicit DirectoryEdit(QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &dir);
    QLineEdit *edit() const { return edit_; }

  private:
    QLineEdit *edit_;
};

class TfmOption : public QDialog {
    Q_OBJECT
  public:
    explicit TfmOption(Globals &g, QWidget *parent = nullptr);

    OptionFields fields() const;
    void showFields(const OptionFields &f);

    // Appended to the free-space message, which warns instead of refusing Ok (its English).
    static const QString kFreeSpaceWarningTail;

    // Reads config.ini into StSwPr and the fields again (after another dialog wrote it), then
    // settingsReloaded().
    void reloadSettings();

    // btnOkClick / btnCancelClick.
    void btnOkClick();
    void btnCancelClick();

    // How a failed check or write is told to the user; tests replace it.
    std::function<void(const QString &)> showMessage;
    // The language a failed write of the settings is told in (English when null).
    void setLanguage(const LangTables *texts) { uiTexts_ = texts; }
    // Free space of a directory's volume; tests replace it.
    FreeSpaceFn freeSpace = freeBytesOf;

    QTabWidget *pgOption;
    QWidget *tbComm, *tbCmdSeq, *tbCmdSgl, *tbScope, *tbParaMag;
    LinkFields *linkFields;  // rdgpLink, the network box, and gbSerial enabled by the choice
    QGroupBox *gbSerial;
    ComPortComboBox *cbbComPort;
    StationSpinBox *spedParaStation;  // the drive's station of Parameters Manage, any transport
    QComboBox *cbbBaudRate, *cbbParity, *cbbDatabits, *cbbStopbits;
    QCheckBox *ckbEcho;  // the adapter echoes what is sent (BLECHO)
    QComboBox *cbbTreatErr;
    QSpinBox *spedRetryTime;
    QCheckBox *cbbModErrEn, *cbbCrcErrEn, *cbbNoResErrEn;
    DirectoryEdit *dedDatSave;
    QSpinBox *spedFileSize, *spedDiskSpace;
    QComboBox *cbbSpaceFull;
    QLineEdit *edCommInterval;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

  signals:
    // StSwPr has been reloaded from the file just written.
    void settingsReloaded();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildCommPage();
    QWidget *buildCmdSglPage();
    QWidget *buildScopePage();
    void FormCreate();
    // The message of a failed page check (SET_ERR_TB_SCOPE_1 or _2).
    QString pageCheckText(int code) const;

    Globals &g_;
    const LangTables *uiTexts_ = nullptr;
};
