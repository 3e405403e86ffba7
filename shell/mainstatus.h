#pragma once
// The main window's status bar rules: the shared port and its line settings, whether it is the
// built-in simulated drive, and the state of the link (open, closed, lost). No widgets: the main
// window only shows the texts. Lives on the UI thread; connect LinkChannel::portLost (emitted on the
// link thread) with this object as context, so that it arrives queued.
#include <QObject>
#include <QString>

#include <functional>

#include "core/globals.h"
#include "link/linestats.h"
#include "link/portsettings.h"
#include "texts/langtables.h"

class MainStatus : public QObject {
    Q_OBJECT
  public:
    enum class Link { Closed, Open, Lost };

    using QObject::QObject;

    // The language's texts the status words come from (English without them); the caller keeps
    // them alive. Call languageChanged() after the language changed them.
    void setTexts(const LangTables *texts) { texts_ = texts; }
    void languageChanged() { emit changed(); }

    // The port and line settings in force (StSwPr, after any port override of the run).
    void setSettings(const TStSwPr &s);
    // The port is the built-in simulated drive's pseudo-terminal.
    void setSimulated(bool simulated);

    // The shared port was opened (true) or closed (false) on request. A close or a failed open
    // after a loss keeps "lost": the device is gone until an open succeeds.
    void openChanged(bool open);
    // The state of Parameters Manage's own drive link, as that window words it ("Connected: <port>
    // <line>, <model>"), or empty while it is not connected; it holds the port while the shared port
    // is closed. A loss of the shared port no longer holds once that link has opened the device.
    void setDriveLink(const QString &text);

    // The open port failed under us (adapter unplugged, I/O error); `message` names the device.
    void portLost(const QString &message);

    Link link() const { return link_; }
    // "/dev/ttyUSB0 9600 8N2", or the network link's address ("tcp://127.0.0.1:5020").
    QString portText() const { return portText_; }
    // "simulated drive", or empty for a real port.
    QString driveText() const;
    // "Port open", "Port closed" or "Port lost"; empty while Parameters Manage's link holds the port
    // (driveLinkText() then says what the line does).
    QString linkText() const;
    // "Parameters Manage: Connected: ...", or empty while that window's link is not connected.
    QString driveLinkText() const;
    // Why the port was lost (device and the system's words); empty unless lost.
    QString lostReason() const { return lostReason_; }
    // Where the shared link's line statistics come from (LinkChannel::lineStats); none: no tip.
    void setLineStats(std::function<LineStats::Counts()> source) { lineStats_ = std::move(source); }
    // The port panel's tooltip: the line statistics as they are now (ask it when it is shown).
    QString portTip() const { return lineStats_ ? lineStatsTip(lineStats_(), texts_) : QString(); }

  signals:
    // Any of the texts changed.
    void changed();

  private:
    QString portText_;
    bool simulated_ = false;
    Link link_ = Link::Closed;
    QString lostReason_;
    QString driveLink_;
    const LangTables *texts_ = nullptr;
    std::function<LineStats::Counts()> lineStats_;

    template <TextId E>

    QString text(E id) const {
        return uiText(texts_, id);
    }
};
