#include "shell/mainstatus.h"

#include "core/portsettings.h"

QString lineSettingsText(const TStSwPr &s) {
    const QSerialPort::Parity parity = parityOf(s.ENPARITY);
    const QChar parityLetter = parity == QSerialPort::OddParity    ? QLatin1Char('O')
                               : parity == QSerialPort::EvenParity ? QLatin1Char('E')
                                                                   : QLatin1Char('N');
    return QStringLiteral("%1 %2%3%4")
        .arg(baudRateOf(s.ENBAUDRATE))
        .arg(int(dataBitsOf(s.ENDATABITS)))
        .arg(parityLetter)
        .arg(stopBitsOf(s.ENSTOPBITS) == QSerialPort::TwoStop ? 2 : 1);
}

void MainStatus::setSettings(const TStSwPr &s) {
    const QString text = s.STRCOMPORT + QLatin1Char(' ') + lineSettingsText(s);
    if (text == portText_) return;
    portText_ = text;
    emit changed();
}

void MainStatus::setSimulated(bool simulated) {
    if (simulated == simulated_) return;
    simulated_ = simulated;
    emit changed();
}

void MainStatus::openChanged(bool open) {
    if (open) {
        link_ = Link::Open;
        lostReason_.clear();
    } else if (link_ != Link::Lost) {
        link_ = Link::Closed;
    }
    emit changed();
}

void MainStatus::portLost(const QString &message) {
    link_ = Link::Lost;
    lostReason_ = message;
    emit changed();
}

QString MainStatus::driveText() const {
    return simulated_ ? QStringLiteral("simulated drive") : QString();
}

QString MainStatus::linkText() const {
    switch (link_) {
        case Link::Open:
            return QStringLiteral("Port open");
        case Link::Lost:
            return QStringLiteral("Port lost");
        case Link::Closed:
            break;
    }
    return QStringLiteral("Port closed");
}
