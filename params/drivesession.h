#pragma once
// The drive side of the Parameters Manage window without widgets: its DriveLink, what connecting,
// identification, a read-all and a write do to the window's tables and flags, and the texts the
// window shows for them. The window forwards its buttons here and shows what the signals say.
// Thread: the user-interface thread (the DriveLink's thread); every signal is emitted there.
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "core/globals.h"
#include "texts/langtables.h"
#include "params/drivelink.h"
#include "params/paramag_logic.h"
#include "params/paravalue.h"

class DriveSession : public QObject {
    Q_OBJECT
  public:
    explicit DriveSession(ParaMagLogic &logic, DriveLinkTiming timing = {}, QObject *parent = nullptr);

    DriveLink &link() { return link_; }
    // The language's texts of the session's status and messages (English until set); the caller
    // keeps them alive.
    void setTexts(const LangTables *texts) {
        texts_ = texts;
        link_.setTexts(texts);
    }

    // Asked when a drive of another type, model or layout is identified while the Drive table
    // holds changes that were not saved, before the table is cleared: true lets it go (saved or
    // discarded), false keeps it and the drive is disconnected instead. Unset: the table goes.
    std::function<bool()> releaseChangedDriveTable;
    bool reading() const { return op_ == Op::Read; }
    bool writing() const { return op_ == Op::Write; }

    // Connect Drive: opens the port (the shared port is closed first) and starts identification.
    // A port that cannot be opened returns its error and starts nothing.
    PortError connectDrive(const TStSwPr &settings);
    // Disconnect Drive (also when the window is hidden): stops what runs and closes the port.
    void disconnectDrive();
    // Read Drive. False (nothing starts) when not connected or busy.
    bool readAll(bool fast);
    // Cancels the read or write after the exchange in flight.
    void cancel() { link_.cancel(); }

    // Rows of table `src` (0 File1, 1 File2, 2 Drive) listed for writing: every ticked row, read-only
    // ones too, in table order. Empty when the table is not loaded.
    std::vector<int> writeRows(UBYTE src) const;
    // A toggle of the write-selection grid carried into row `row` of table `src`.
    void setWriteTick(UBYTE src, int row, bool ticked);
    // The ticked writable rows of table `src` whose values cannot be written (paravalue.h); the
    // write-selection dialog marks them and keeps Ok disabled while there are any.
    std::vector<WriteProblem> writeProblems(UBYTE src) const;
    // Starts writing the ticked writable rows of table `src`. Returns why it cannot start (not
    // connected, table not loaded, another drive type, model or group layout, values that do not
    // fit their range, busy), or empty when started.
    QString startWrite(UBYTE src);

    // Values of the Drive panel, lblDrB1..lblDrB5 then lblDrD1..lblDrD3: from the Drive table once
    // read, else from the identification alone (version and rated current need the table: "...").
    std::array<QString, 8> driveLabels(UBYTE langId) const;
    // The status bar's words for the link: "Not connected"; "Connecting: <port> <line>" until the
    // drive is identified; "Connected: <port> <line>, <model>" afterwards, "Reading parameters: ..."
    // or "Writing parameters: ..." while a read-all or a write runs; followed by busyText() while
    // the drive is answered busy.
    QString statusText() const;

    // The progress window's label for parameter "gg-ff" in language langId (0 Chinese).
    static QString progressLabel(const QString &prNo, UBYTE langId);
    // "Drive busy at parameter gg-ff: asking again in N ms." from the drive's last busy answer until
    // the request is answered or the operation ends; empty otherwise.
    const QString &busyText() const { return busyText_; }

  signals:
    // Flags, tables or tree changed: the window shows the logic's state again.
    void changed();
    // Something the user must be told (identification failed, drive changed, read or write failed).
    // Always the last thing the session does for an event: a handler may open a modal box, or close
    // and destroy the window and this session with it.
    void message(const QString &text);
    void progress(int done, int total, const QString &prNo);
    // The drive answered busy and the request goes again: busyText() says so.
    void busy(const QString &text);
    // A read-all ended; on success the Drive table is loaded and shown.
    void readEnded(bool ok);
    // A write ended; on success every ticked writable row was written.
    void writeEnded(bool ok);

  private:
    enum class Op { None, Read, Write };
    template <TextId E>
    QString text(E id) const {
        return uiText(texts_, id);
    }
    void onIdentified(const DriveIdentity &identity);
    void onFinished(DriveLink::Failure failure, const QString &text);

    ParaMagLogic &logic_;
    DriveLink link_;
    Op op_ = Op::None;
    bool identified_ = false;
    QString lineText_;  // port and line settings of the last connect
    QString busyText_;
    const LangTables *texts_ = nullptr;
};
