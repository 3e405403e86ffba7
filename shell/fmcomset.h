#pragma once
// COM Setup dialog: holds the Serial texts of config/config2.ini (read at creation) for the
// Parameters window to write back; the port itself is always set up from config.ini.
#include <QDialog>

#include "shell/serialtexts.h"

class ComPortComboBox;
class QComboBox;
class QPushButton;

class TFmComSet : public QDialog {
    Q_OBJECT
  public:
    explicit TFmComSet(const QString &curDir, QWidget *parent = nullptr);

    // The five texts as displayed.
    SerialTexts texts() const;

    ComPortComboBox *cbbComport;
    QComboBox *cbbBaudRate, *cbbParity, *cbbDatabits, *cbbStopbits;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;
};
