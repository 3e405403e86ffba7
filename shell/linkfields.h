#pragma once
// The link choice of the port dialogs: "Serial port" or "Network", and the network's fields (host
// with the unit id for station 255 beside it, port, protocol, the two answer time-outs). The
// protocols are the network transports of the transport table (link/linktransport.h). The dialog
// keeps its own serial fields; this widget enables them and its network box by what the chosen
// transport takes (linkFieldsState, shell/optionlogic.h).
#include <QList>
#include <QWidget>

#include "core/globals.h"

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class RadioGroup;

// The rows "Baud Rate:", "Parity:", "Data Bits:", "Stop Bits:" of a port dialog's serial box, with
// the label names the language files address (lblBaudRate …); the labels belong to the form's widget.
void addLineSettingRows(QFormLayout *form, QComboBox *baudRate, QComboBox *parity, QComboBox *dataBits,
                        QComboBox *stopBits);

class LinkFields : public QWidget {
    Q_OBJECT
  public:
    // `serialFields`: the dialog's box of serial fields, laid out beside the network box.
    LinkFields(QWidget *serialFields, QWidget *parent = nullptr);

    // The dialog's Tab order: the link choice first, then `serialFields` (the dialog's own), the network
    // fields, then `after` (the dialog's buttons).
    void orderTabs(const QList<QWidget *> &serialFields, const QList<QWidget *> &after);
    // Gives the focus to the link choice's chosen item, where the dialog starts.
    void focusLinkChoice();

    // The transport `s` chooses and its network fields into the controls, and back.
    void showLink(const TStSwPr &s);
    void readLink(TStSwPr &s) const;

    RadioGroup *rdgpLink;
    QGroupBox *gbNetwork;
    QLineEdit *edNetHost;
    QLabel *lblNetUnit;
    QSpinBox *spedNetUnit, *spedNetPort;
    QComboBox *cbbNetProtocol;
    QSpinBox *spedNetTimeout, *spedNetParaTimeout;

  private:
    void updateEnabled();

    QWidget *serialFields_;
};
