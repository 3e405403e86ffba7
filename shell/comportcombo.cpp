#include "shell/comportcombo.h"

#include "shell/portlist.h"

ComPortComboBox::ComPortComboBox(QWidget *parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void ComPortComboBox::refreshPorts() {
    const QString text = currentText();
    clear();
    addItems(serialPortNames());
    setEditText(text);
}

void ComPortComboBox::showPopup() {
    refreshPorts();
    emit dropDown();
    QComboBox::showPopup();
}
