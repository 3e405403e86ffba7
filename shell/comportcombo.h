#pragma once
// An editable port choice whose list follows the ports present: refreshed each time it drops down,
// and while it is shown whenever its port source reports a change (an adapter plugged in or out).
// The current text, typed or chosen, is kept.
#include <QComboBox>
#include <QPointer>

#include "shell/portsource.h"

class ComPortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ComPortComboBox(QWidget *parent = nullptr);
    ~ComPortComboBox() override;

    // The list's source; the system's ports unless replaced (tests). Not owned.
    void setPortSource(PortSource *source);
    PortSource *portSource() const { return source_; }

    // cbbComPortDropDown: replaces the items by the ports present, keeping the current text.
    void refreshPorts();

  signals:
    void dropDown();

  protected:
    void showPopup() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void setPorts(const QStringList &ports);
    void setWatching(bool on);

    QPointer<PortSource> source_;
    bool watching_ = false;
};
