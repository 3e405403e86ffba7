#pragma once
// An editable port choice whose list is refreshed with the ports present each time it drops down;
// a typed path is kept.
#include <QComboBox>

class ComPortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ComPortComboBox(QWidget *parent = nullptr);

    // cbbComPortDropDown: replaces the items by the ports present, keeping the current text.
    void refreshPorts();

  signals:
    void dropDown();

  protected:
    void showPopup() override;
};
