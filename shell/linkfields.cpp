/*
 * Lets the user choose between a serial and a network link and edits the network settings,
 * enabling only the fields that the choice uses. The caller supplies the serial box, which is laid
 * out beside the network box but whose values the caller reads and shows itself. showLink copies
 * the link members of a TStSwPr into the widgets and readLink copies them back. Both end up in the
 * same rule: updateEnabled feeds the current widget values to linkFieldsState, after showLink as
 * well as after a change of link or protocol.
 */
#include "shell/linkfields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "link/linktransport.h"
#include "link/settings.h"
#include "shell/optionlogic.h"
#include "widgets/radiogroup.h"
#include "widgets/widgetnames.h"

namespace {

// The range also limits setValue: a stored network port of 0 would show as 1, and readLink would
// then return 1.
QSpinBox *spin(const char *name, int lo, int hi, QWidget *parent) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    return s;
}

}  // namespace

// The labels belong to the widget the form is installed on, so the form must already have one;
// buildCommPage passes a form created on gbSerial.
void addLineSettingRows(QFormLayout *form, QComboBox *baudRate, QComboBox *parity, QComboBox *dataBits,
                        QComboBox *stopBits) {
    QWidget *owner = form->parentWidget();
    form->addRow(namedLabel(QStringLiteral("lblBaudRate"), QStringLiteral("Baud Rate:"), owner), baudRate);
    form->addRow(namedLabel(QStringLiteral("lblParity"), QStringLiteral("Parity:"), owner), parity);
    form->addRow(namedLabel(QStringLiteral("lblDatabits"), QStringLiteral("Data Bits:"), owner), dataBits);
    form->addRow(namedLabel(QStringLiteral("lblStopbits"), QStringLiteral("Stop Bits:"), owner), stopBits);
}

LinkFields::LinkFields(QWidget *serialFields, QWidget *parent)
    : QWidget(parent), serialFields_(serialFields) {
    setObjectName(QStringLiteral("LinkFields"));
    // Items in ENLINK order: 0 serial port, 1 network (the protocol below says which transport).
    rdgpLink = new RadioGroup(QStringLiteral("Link"),
                              {QStringLiteral("&Serial port"), QStringLiteral("&Network")}, this);
    rdgpLink->setObjectName(QStringLiteral("rdgpLink"));

    gbNetwork = new QGroupBox(QStringLiteral("Network"), this);
    gbNetwork->setObjectName(QStringLiteral("gbNetwork"));
    edNetHost = new QLineEdit(gbNetwork);
    edNetHost->setObjectName(QStringLiteral("edNetHost"));
    edNetHost->setPlaceholderText(QStringLiteral("192.168.1.20"));
    edNetHost->setMinimumWidth(150);  // an IPv4 address or a short name, readable whole
    spedNetUnit = spin("spedNetUnit", 0, 255, gbNetwork);
    spedNetPort = spin("spedNetPort", 1, 65535, gbNetwork);
    cbbNetProtocol = new QComboBox(gbNetwork);
    cbbNetProtocol->setObjectName(QStringLiteral("cbbNetProtocol"));
    // The transports that config.ini stores by a protocol value, in the table's order; each item's
    // data is its ENNETPROTOCOL value.
    for (const TransportKind *k : transportTable())
        if (k->storedProtocol != TransportKind::kNotStored)
            cbbNetProtocol->addItem(QLatin1String(k->title), int(k->storedProtocol));
    spedNetTimeout = spin("spedNetTimeout", cfg::kNetTimeoutMin, cfg::kNetTimeoutMax, gbNetwork);
    spedNetParaTimeout = spin("spedNetParaTimeout", cfg::kNetTimeoutMin, cfg::kNetTimeoutMax, gbNetwork);
    // The arrows move by 100 ms, for example from 1000 to 1100; values in between can still be
    // typed.
    for (QSpinBox *s : {spedNetTimeout, spedNetParaTimeout}) s->setSingleStep(100);

    auto *form = new QFormLayout(gbNetwork);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The unit id beside the host: on a gateway the two together name the drive.
    auto *hostRow = new QHBoxLayout;
    hostRow->setSpacing(8);
    hostRow->addWidget(edNetHost, 1);
    lblNetUnit =
        namedLabel(QStringLiteral("lblNetUnit"), QStringLiteral("Unit ID (station 255):"), gbNetwork);
    hostRow->addWidget(lblNetUnit);
    hostRow->addWidget(spedNetUnit);
    form->addRow(namedLabel(QStringLiteral("lblNetHost"), QStringLiteral("Host:"), gbNetwork), hostRow);
    form->addRow(namedLabel(QStringLiteral("lblNetPort"), QStringLiteral("Port:"), gbNetwork), spedNetPort);
    form->addRow(namedLabel(QStringLiteral("lblNetProtocol"), QStringLiteral("Protocol:"), gbNetwork),
                 cbbNetProtocol);
    form->addRow(
        namedLabel(QStringLiteral("lblNetTimeout"), QStringLiteral("Answer Time-out (ms):"), gbNetwork),
        spedNetTimeout);
    form->addRow(namedLabel(QStringLiteral("lblNetParaTimeout"), QStringLiteral("Parameters Time-out (ms):"),
                            gbNetwork),
                 spedNetParaTimeout);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    lay->addWidget(rdgpLink);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(10);
    // Once this layout is part of the widget's own, serialFields_ becomes a child of this widget,
    // whatever parent it was created with.
    boxes->addWidget(serialFields_, 1);
    boxes->addWidget(gbNetwork, 2);
    lay->addLayout(boxes, 1);

    connect(rdgpLink, &RadioGroup::itemIndexChanged, this, &LinkFields::updateEnabled);
    connect(cbbNetProtocol, &QComboBox::currentIndexChanged, this, &LinkFields::updateEnabled);
    // Gives the widgets and their enabled state a defined start from default settings, until the
    // owner shows the loaded ones.
    showLink(TStSwPr{});
}

// Joins link buttons, serial fields, network fields and `after` into one chain. The Option dialog
// passes 6 serial fields and 3 widgets for `after`, so with 2 buttons and 6 network fields the
// chain has 17 widgets, linked by 16 calls.
void LinkFields::orderTabs(const QList<QWidget *> &serialFields, const QList<QWidget *> &after) {
    QList<QWidget *> chain;
    for (int j = 0; j < rdgpLink->count(); ++j) chain << rdgpLink->button(j);
    chain << serialFields;
    chain << QList<QWidget *>{edNetHost,      spedNetUnit,    spedNetPort,
                              cbbNetProtocol, spedNetTimeout, spedNetParaTimeout};
    chain << after;
    // Pairs are linked front to back, because each call places the second widget directly after
    // the first, which must already be in its place.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void LinkFields::focusLinkChoice() {
    const int chosen = rdgpLink->itemIndex();
    // With nothing selected the index is -1, and the first button takes the focus instead.
    if (QWidget *b = rdgpLink->button(chosen < 0 ? 0 : chosen)) b->setFocus(Qt::TabFocusReason);
}

void LinkFields::showLink(const TStSwPr &s) {
    // Stored values that name no transport show as the one transportOf takes them for.
    const TransportKind &kind = transportOf(s);
    rdgpLink->setItemIndex(int(kind.storedLink));
    edNetHost->setText(s.STRNETHOST);
    spedNetUnit->setValue(s.SLNETUNIT);
    spedNetPort->setValue(s.SLNETPORT);
    // findData returns -1 for an unknown protocol, which max turns into 0, the first item. The
    // stored protocol is looked up even for a serial link, so the network choice survives while it
    // is not in use.
    cbbNetProtocol->setCurrentIndex(std::max(0, cbbNetProtocol->findData(int(s.ENNETPROTOCOL))));
    spedNetTimeout->setValue(s.SLNETTIMEOUT);
    spedNetParaTimeout->setValue(s.SLNETPARATIMEOUT);
    // Needed although the signals above call it too: they stay silent when a value does not
    // change, and may fire while later fields still hold old values.
    updateEnabled();
}

// Sets the seven link members and leaves the rest of `s` alone, so the caller can pass a structure
// that is already filled. Disabled fields are read too, which keeps the settings of the link not
// chosen.
void LinkFields::readLink(TStSwPr &s) const {
    // No selection (-1) counts as 0, the serial port.
    s.ENLINK = std::max(0, rdgpLink->itemIndex());
    s.STRNETHOST = edNetHost->text().trimmed();
    s.SLNETUNIT = spedNetUnit->value();
    s.SLNETPORT = spedNetPort->value();
    s.ENNETPROTOCOL = cbbNetProtocol->currentData().toInt();
    s.SLNETTIMEOUT = spedNetTimeout->value();
    s.SLNETPARATIMEOUT = spedNetParaTimeout->value();
}

void LinkFields::updateEnabled() {
    TStSwPr s;
    readLink(s);
    const LinkFieldsState state = linkFieldsState(s);
    serialFields_->setEnabled(state.serial);
    gbNetwork->setEnabled(state.network);
    lblNetUnit->setEnabled(state.unitId);
    // The unit id sits inside gbNetwork, so it accepts input only when both state.network and
    // state.unitId are true: a disabled box disables its children.
    spedNetUnit->setEnabled(state.unitId);
}
