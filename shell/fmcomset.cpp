/*
 * Joins two sources in one dialog: serial texts that are only displayed and handed out, and the
 * link choice that is saved here. The constructor fills the fields from both files, and texts()
 * and link() read the widgets back when asked. On "Ok" the displayed link is laid over newly
 * loaded settings, checked and written, and only a successful write leads to linkSaved and the
 * closing of the dialog.
 */
#include "shell/fmcomset.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globals.h"
#include "link/portsettings.h"
#include "link/settings.h"
#include "shell/comportcombo.h"
#include "shell/linkfields.h"
#include "shell/optionlogic.h"
#include "shell/shellsettings.h"
#include "shell/shelltexts.h"
#include "widgets/dialogparts.h"
#include "widgets/widgetnames.h"

namespace {

// Editable, so that a stored text outside the items (such as "None") is shown as it is.
QComboBox *textChoice(const char *name, const QStringList &items, bool enabled, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // A typed text stays in the edit line and is not added to the items.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setEnabled(enabled);
    return c;
}

}  // namespace

TFmComSet::TFmComSet(const QString &curDir, QWidget *parent) : QDialog(parent), curDir_(curDir) {
    setObjectName(QStringLiteral("FmComSet"));
    setWindowTitle(QStringLiteral("COM Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    showMessage = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    gbSerial = new QGroupBox(QStringLiteral("Serial port"), this);
    gbSerial->setObjectName(QStringLiteral("gbSerial"));
    cbbComport = new ComPortComboBox(gbSerial);
    cbbComport->setObjectName(QStringLiteral("cbbComport"));
    cbbBaudRate = textChoice("cbbBaudRate", baudRateTexts(), true, gbSerial);
    // Parity, data bits and stop bits are created disabled: they show the stored text.
    cbbParity = textChoice("cbbParity", commaListItems(STRLIST_CBB_PARITY), false, gbSerial);
    cbbDatabits = textChoice("cbbDatabits", {QStringLiteral("8"), QStringLiteral("7")}, false, gbSerial);
    cbbStopbits = textChoice("cbbStopbits", {QStringLiteral("1"), QStringLiteral("2")}, false, gbSerial);

    auto *form = new QFormLayout(gbSerial);
    form->addRow(namedLabel(QStringLiteral("lblComport"), QStringLiteral("Port:"), gbSerial), cbbComport);
    addLineSettingRows(form, cbbBaudRate, cbbParity, cbbDatabits, cbbStopbits);
    linkFields = new LinkFields(gbSerial, this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 14);
    lay->addWidget(linkFields);
    // This call fills in btnOk and btnCancel, which are null until then, so the connect and the
    // tab order have to come after it.
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel, false));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    linkFields->orderTabs({cbbComport, cbbBaudRate, cbbParity, cbbDatabits, cbbStopbits}, {btnOk, btnCancel});
    setMinimumWidth(640);

    // FormCreate: the texts of config2.ini; missing entries keep the defaults.
    SerialTexts t;
    readSerialTexts(config2Path(curDir), t);
    cbbComport->setEditText(t.ComPort);
    cbbBaudRate->setEditText(t.Baudrate);
    cbbParity->setEditText(t.Parity);
    cbbDatabits->setEditText(t.Databits);
    cbbStopbits->setEditText(t.StopBits);
    linkFields->showLink(loadSettings(configPath(curDir), curDir));
}

// Works on a copy of s, so whatever readLink does not set keeps the caller's value.
TStSwPr TFmComSet::link(const TStSwPr &s) const {
    TStSwPr out = s;
    linkFields->readLink(out);
    return out;
}

QString TFmComSet::btnOkClick() {
    const QString path = configPath(curDir_);
    // The file is read again now instead of reusing what the constructor loaded, so the link is
    // checked together with the settings as they currently stand.
    const TStSwPr s = link(loadSettings(path, curDir_));
    // The check comes before the write, so a refused link never reaches config.ini.
    QString problem = communicationRefusal(s, uiTexts_);
    if (problem.isEmpty()) {
        if (const FileResult written = saveSettingSection(path, s, cfg::kNetworkSection); !written)
            problem = written.worded(uiTexts_) + u'\n' + uiText(uiTexts_, ShellTx::SettingsNotSaved);
    }
    // Refusal and failed write end alike: the dialog stays open with the entries intact, so the
    // user can correct them and try again.
    if (!problem.isEmpty()) {
        showMessage(problem);
        return problem;
    }
    // Emitted after the write, so a receiver that reads config.ini finds the new keys.
    emit linkSaved();
    done(kMrOk);
    return {};
}

// currentText() of an editable box is its edit line, so a typed text that matches no item is
// returned too.
SerialTexts TFmComSet::texts() const {
    SerialTexts t;
    t.ComPort = cbbComport->currentText();
    t.Baudrate = cbbBaudRate->currentText();
    t.Parity = cbbParity->currentText();
    t.Databits = cbbDatabits->currentText();
    t.StopBits = cbbStopbits->currentText();
    return t;
}
