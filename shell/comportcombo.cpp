#include "shell/comportcombo.h"

#include <QSignalBlocker>

ComPortComboBox::ComPortComboBox(QWidget *parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setPortSource(&systemPortSource());
}

ComPortComboBox::~ComPortComboBox() {
    setWatching(false);
}

void ComPortComboBox::setPortSource(PortSource *source) {
    const bool watching = watching_;
    setWatching(false);
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) connect(source_, &PortSource::portsChanged, this, &ComPortComboBox::setPorts);
    setWatching(watching);
}

void ComPortComboBox::refreshPorts() {
    if (source_) setPorts(source_->ports());
}

void ComPortComboBox::setPorts(const QStringList &ports) {
    const QString text = currentText();
    // Replacing the items is not a choice of the user's: nobody is told of the passing states.
    const QSignalBlocker block(this);
    clear();
    addItems(ports);
    // A port that is gone stays as the typed text, with no item chosen.
    setCurrentIndex(findText(text));
    setEditText(text);
}

void ComPortComboBox::setWatching(bool on) {
    if (on == watching_ || (on && !source_)) return;
    watching_ = on;
    if (!source_) return;
    if (on)
        source_->watch();
    else
        source_->unwatch();
}

void ComPortComboBox::showPopup() {
    refreshPorts();
    emit dropDown();
    QComboBox::showPopup();
}

void ComPortComboBox::showEvent(QShowEvent *event) {
    QComboBox::showEvent(event);
    // A list already open is brought up to date, then follows the ports while shown.
    refreshPorts();
    setWatching(true);
}

void ComPortComboBox::hideEvent(QHideEvent *event) {
    QComboBox::hideEvent(event);
    setWatching(false);
}
