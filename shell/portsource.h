#pragma once
// Where the port lists of the Option and COM Setup dialogs come from while they are open: the ports
// present change when an adapter is plugged in or out, and a list that is watched follows them.
// Tests give the dialogs a source of their own, since no adapter comes and goes on a test machine.
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// A list of serial ports that may change. Watchers register with watch()/unwatch(); while there is
// at least one, portsChanged is emitted whenever the list differs from the one last reported. UI
// thread only.
class PortSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The ports present now, as the dialogs show them (portDisplayNames).
    virtual QStringList ports() = 0;

    void watch();
    void unwatch();
    int watchers() const { return watchers_; }

  signals:
    void portsChanged(const QStringList &ports);

  protected:
    // The first watcher came / the last one left.
    virtual void startWatching() {}
    virtual void stopWatching() {}

  private:
    int watchers_ = 0;
};

// The system's ports: QSerialPortInfo's list with the stable /dev/serial/by-id names, enumerated
// again every kPollMs while watched (no hot-plug notification is needed, so it works without udev).
class SystemPortSource : public PortSource {
    Q_OBJECT
  public:
    static constexpr int kPollMs = 1000;

    // `enumerate` lists the ports; the default is the system's list (serialPortNames).
    explicit SystemPortSource(std::function<QStringList()> enumerate = {}, int pollMs = kPollMs,
                              QObject *parent = nullptr);

    QStringList ports() override;

  protected:
    void startWatching() override;
    void stopWatching() override;

  private:
    void poll();

    std::function<QStringList()> enumerate_;
    QTimer timer_;
    QStringList last_;
};

// The process's one system port source (created on first use, on the UI thread).
PortSource &systemPortSource();
