#pragma once
// TfmPublic: the one serial port that Command Single, Command Sequence and the Scope share (a
// LinkChannel over its own LinkState with the 100 ms answer time-out), opened from StSwPr. Thread rules:
// see link/linkchannel.h; OpenComPort/CloseComPort are called on the UI (or the CLI's main) thread.
#include <QObject>

#include <chrono>

#include "core/globals.h"
#include "link/linkchannel.h"

class TfmPublic : public QObject {
    Q_OBJECT
  public:
    // Answer time-out of the shared link.
    static constexpr std::chrono::milliseconds kAnswerTimeout{100};

    explicit TfmPublic(Globals &g, QObject *parent = nullptr);
    ~TfmPublic() override;

    // Closes the port if open, applies StSwPr, opens it; the error value is empty on success.
    PortError OpenComPort();
    void CloseComPort();
    bool isOpen() const { return link_.isOpen(); }

    // The shared link: each owner activates its session here.
    LinkChannel &link() { return link_; }
    // What the link holds of the exchange in flight, read-only (tests and benches watch it).
    const LinkState &linkState() const { return state_; }
    Globals &globals() { return g_; }

  private:
    Globals &g_;
    LinkState state_;
    LinkChannel link_;
};
