#pragma once
// COM Setup dialog: holds the Serial texts of config/config2.ini (read at creation) for the
// Parameters window to write back; the port itself is always set up from config.ini. It also
// offers the link choice of config.ini (serial port or network, with the network's fields), read
// at creation and written back to config.ini's network keys on "Ok".
#include <QDialog>

#include <functional>

#include "core/globals.h"
#include "files/safefile.h"
#include "shell/serialtexts.h"

class ComPortComboBox;
class LinkFields;
class QGroupBox;
class QComboBox;
class QPushButton;

class TFmComSet : public QDialog {
    Q_OBJECT
  public:
    explicit TFmComSet(const QString &curDir, QWidget *parent = nullptr);

    // The five texts as displayed.
    SerialTexts texts() const;
    // The network keys as displayed, over `s`.
    TStSwPr link(const TStSwPr &s) const;
    // "Ok": the link choice refused (communicationRefusal) or written to config.ini's network keys;
    // the dialog closes with kMrOk once it is written. Returns what was refused or failed, or empty.
    QString btnOkClick();

    // How a refusal or a failed write is told to the user; tests replace it.
    std::function<void(const QString &)> showMessage;
    // The language a failed write of the settings is told in (English when null).
    void setLanguage(const LangTables *texts) { uiTexts_ = texts; }

    LinkFields *linkFields;
    QGroupBox *gbSerial;
    ComPortComboBox *cbbComport;
    QComboBox *cbbBaudRate, *cbbParity, *cbbDatabits, *cbbStopbits;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

  signals:
    // The network keys of config.ini were written: the settings should be read again.
    void linkSaved();

  private:
    QString curDir_;
    const LangTables *uiTexts_ = nullptr;
};
