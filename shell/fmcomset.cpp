#include "shell/fmcomset.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globals.h"
#include "shell/comportcombo.h"
#include "shell/shellsettings.h"
#include "widgets/dialogparts.h"
#include "widgets/widgetnames.h"

namespace {

// Editable, so that a stored text outside the items (such as "None") is shown as it is.
QComboBox *textChoice(const char *name, const QStringList &items, bool enabled, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setEnabled(enabled);
    return c;
}

}  // namespace

TFmComSet::TFmComSet(const QString &curDir, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FmComSet"));
    setWindowTitle(QStringLiteral("COM Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    cbbComport = new ComPortComboBox(this);
    cbbComport->setObjectName(QStringLiteral("cbbComport"));
    cbbBaudRate = textChoice("cbbBaudRate",
                             {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                              QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")},
                             true, this);
    cbbParity = textChoice("cbbParity", commaListItems(STRLIST_CBB_PARITY), false, this);
    cbbDatabits = textChoice("cbbDatabits", {QStringLiteral("8"), QStringLiteral("7")}, false, this);
    cbbStopbits = textChoice("cbbStopbits", {QStringLiteral("1"), QStringLiteral("2")}, false, this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 14);
    auto *form = new QFormLayout;
    form->addRow(namedLabel(QStringLiteral("lblComport"), QStringLiteral("Port:"), this), cbbComport);
    form->addRow(namedLabel(QStringLiteral("lblBaudRate"), QStringLiteral("Baud Rate:"), this), cbbBaudRate);
    form->addRow(namedLabel(QStringLiteral("lblParity"), QStringLiteral("Parity:"), this), cbbParity);
    form->addRow(namedLabel(QStringLiteral("lblDatabits"), QStringLiteral("Data Bits:"), this), cbbDatabits);
    form->addRow(namedLabel(QStringLiteral("lblStopbits"), QStringLiteral("Stop Bits:"), this), cbbStopbits);
    lay->addLayout(form);
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel));
    setMinimumWidth(320);

    // FormCreate: the texts of config2.ini; missing entries keep the defaults.
    SerialTexts t;
    readSerialTexts(config2Path(curDir), t);
    cbbComport->setEditText(t.ComPort);
    cbbBaudRate->setEditText(t.Baudrate);
    cbbParity->setEditText(t.Parity);
    cbbDatabits->setEditText(t.Databits);
    cbbStopbits->setEditText(t.StopBits);
}

SerialTexts TFmComSet::texts() const {
    SerialTexts t;
    t.ComPort = cbbComport->currentText();
    t.Baudrate = cbbBaudRate->currentText();
    t.Parity = cbbParity->currentText();
    t.Databits = cbbDatabits->currentText();
    t.StopBits = cbbStopbits->currentText();
    return t;
}
