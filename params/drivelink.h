#pragma once
// DriveLink: the Parameters Manage window's own link to the drive and its sequencer:
// identification after connecting, read-all of every parameter descriptor into a new Drive table,
// and writing a table's ticked writable rows. No widgets: the window and the CLI both drive it.
//
// Threads: a DriveLink belongs to the thread that created it (the UI thread in the program, the main
// thread in the CLI); its timers, signals and answer handling all run there. The serial port itself
// lives on the LinkChannel's link thread. An answer is handled in its session's routine on this thread;
// whatever it leads to (the next request, a retry) goes out from a later event, once the link is
// idle. identified(), identifyFailed(), readDone() and finished() are emitted from an event of their own
// as the last thing DriveLink does there: a handler may open a modal box, or close the window and
// destroy this object, with nothing of the link or of DriveLink still running beneath it.
//
// Every answer is checked: one that is corrupted (bad CRC), does not fit the request (station,
// function, byte count, echo) or never came whole (a partial or overlong answer, bytes that are no
// answer) is asked for again up to kRetries more times, and the last try says which failure it is.
// Exceptions 05 (acknowledge) and 06 (busy) say the drive is still at an earlier task, storing to
// its memory: the request is asked again after a growing pause until the timing's busyLimit has
// passed (busyRetry() says so each time), and only then fails as any exception does. Any other
// exception answer stops at once, no answer within the time-out stops. A stopped or cancelled
// read hands over no table, so nothing half-filled is ever marked as loaded.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "core/globals.h"
#include "link/linkchannel.h"
#include "params/drivelinktiming.h"
#include "params/paratable.h"
#include "texts/catalogue.h"

// What identification learns about the connected drive, kept apart from the Drive table so that a
// reconnect never reshapes rows read from another drive.
struct DriveIdentity {
    UBYTE GpsNum = 0;
    std::array<UBYTE, kMaxGroups> FuncNum{};
    UBYTE DriveType = 0;
    UBYTE DriveModel = 0;
    UWORD SubVer1 = 0;
    UWORD SubVer2 = 0;

    // Parameters announced: sum of FuncNum[g] + 1 over the groups.
    int paraNum() const;
    // True when `table` was read from a drive of this type, model and group layout.
    bool matches(const ParaTable &table) const;
    // Why `table` (named `name` in the message) does not fit this drive: another drive type or
    // model (both named), or other parameter groups. Empty when it fits.
    // In the language of `texts` (English when null).
    QString mismatch(const ParaTable &table, const QString &name, const LangTables *texts = nullptr) const;
};

class DriveLink : public QObject {
    Q_OBJECT
  public:
    // Corrupted: a bad CRC; WrongAnswer: an answer that does not fit the request; Incomplete: no
    // whole answer came (too few or too many bytes, or bytes that are no answer).
    enum class Failure {
        None,
        NoAnswer,
        Corrupted,
        Exception,
        Limit,
        Refused,
        Cancelled,
        PortLost,
        WrongAnswer,
        Incomplete
    };
    Q_ENUM(Failure)

    static constexpr int kRetries = 2;
    static constexpr UBYTE kTask = 1;

    explicit DriveLink(DriveLinkTiming timing = {}, QObject *parent = nullptr);
    ~DriveLink() override;

    // Called before the port opens, to close the shared port of the other windows.
    std::function<void()> closeSharedPort;

    // Opens the port with the five port fields of `settings` and starts identification, addressing
    // the drive as its station SLPARASTATION (255: whichever drive is connected). A port that cannot
    // be opened returns its error and starts nothing.
    PortError connectDrive(const TStSwPr &settings);
    void disconnectDrive();
    bool isOpen() const;
    bool connected() const { return connected_; }
    bool busy() const { return mode_ != Mode::Idle; }
    const DriveIdentity &identity() const { return ident_; }
    // What this link's line did since it was last connected (core/linestats.h). Any thread.
    LineStats::Counts lineStats() const { return channel_->lineStats(); }
    const DriveLinkTiming &timing() const { return timing_; }
    // The station the requests go to, from the settings of the last connect.
    UBYTE station() const { return UBYTE(settings_.SLPARASTATION); }
    // The language of the failure and refusal texts (English until set, as the command line keeps
    // them); the caller keeps them alive.
    void setTexts(const LangTables *texts) { texts_ = texts; }

    // Fast read replaces the request delay by the line's 3.5-character silence (at least 1.75 ms)
    // and drops the answer wait.
    void setFast(bool on) { fast_ = on; }
    bool fast() const { return fast_; }

    // Starts a read-all. False (nothing starts) when not connected or busy.
    bool readAll();
    // Why writing `table` (named `name`) to the connected drive is refused before anything is sent:
    // not connected, another drive type, model or group layout, or ticked writable rows whose values
    // do not fit their range (writeProblems). Empty when it may start.
    QString writeRefusal(const ParaTable &table, const QString &name) const;
    // Starts writing the ticked writable rows of `table`, which must stay alive and unchanged in
    // layout until finished() (the CLI and the window own it). False, with nothing sent, when not
    // connected, busy, or writeRefusal() refuses the table.
    bool writeTable(const ParaTable &table);
    // Stops the read or write after the exchange in flight; finished() then reports Cancelled.
    void cancel();

    // Rows the current write will send (ticked, writable), for a progress maximum.
    static int writeCount(const ParaTable &table);

    // What the last write did to the drive: rows answered, the row in flight when it stopped (the
    // drive may have applied it without its answer arriving), and rows never sent.
    struct WriteReport {
        int written = 0;
        QString uncertain;  // Pr.No of the row that may have been written; empty when none
        int notSent = 0;
    };
    const WriteReport &writeReport() const { return report_; }

  signals:
    void identified(const DriveIdentity &identity);
    // Identification failed; the port has been closed.
    void identifyFailed(DriveLink::Failure failure, const QString &message);
    // One parameter read (or written): `done` of `total`, `prNo` "gg-ff".
    void progress(int done, int total, const QString &prNo);
    // Read-all complete: a whole table, not yet marked as loaded.
    void readDone(const ParaTable &table);
    // A read or write ended: Failure::None on success; `done` rows were read or written.
    void finished(DriveLink::Failure failure, const QString &message, int done);
    void connectionChanged(bool connected);
    // The drive answered busy (exception `code`, 05 or 06) and the request goes again in `pauseMs`;
    // `prNo` is the parameter read or written, empty during identification. Once per request asked
    // again: also the hook for the link's count of busy retries.
    void busyRetry(int code, int pauseMs, const QString &prNo);

  private:
    enum class Mode { Idle, Identify, Read, Write };
    void sendRead(UWORD address, UBYTE words);
    void sendWrite(UWORD address, UWORD value);
    void onAnswer(SLONG cls, const LinkAnswer &answer);
    void handleAnswer(const LinkAnswer &answer);
    void resend();
    // A busy answer (exception `code`): schedules the request again and returns true while the
    // busy limit allows, else false.
    bool askAgainWhenBusy(int code);
    // Starts the request timer for the next request: `pauseAfterHandling` after the answer wait,
    // both counted from the last answer's arrival.
    void scheduleNext(std::chrono::microseconds pauseAfterHandling);
    void nextIdentify();
    void handleIdentify(const LinkAnswer &answer);
    void sendNextRead();
    void handleRead(const LinkAnswer &answer);
    bool advanceWrite(bool first);
    void sendNextWrite();
    void stop(Failure failure, const QString &message);
    // Queues `emitIt`, which emits one or more signals and nothing else (see Threads above).
    void deliver(std::function<void()> emitIt);
    // Ends a write: fills report_ and says what reached the drive.
    QString endWrite(bool inFlightUncertain);
    QString where() const;
    template <TextId E>
    QString text(E id) const {
        return uiText(texts_, id);
    }
    std::chrono::microseconds pause() const;

    const DriveLinkTiming timing_;
    LinkState state_;
    std::unique_ptr<LinkChannel> channel_;
    LinkSession session_;  // from the last connect
    QTimer txTimer_;
    QTimer waitTimer_;
    QTimer busyTimer_;  // the pause before a request the drive answered busy goes again
    TStSwPr settings_;
    bool fast_ = false;
    bool connected_ = false;
    bool cancel_ = false;
    Mode mode_ = Mode::Idle;
    std::array<UBYTE, 8> lastRequest_{};
    int retries_ = 0;
    std::chrono::milliseconds busyPause_{0};             // the last pause after a busy answer; 0: none yet
    std::chrono::steady_clock::time_point busySince_{};  // the first busy answer to this request
    bool inFlight_ = false;  // a request has gone out and its exchange has not ended
    LinkAnswer pending_;
    std::chrono::steady_clock::time_point answered_{};  // arrival of the last answer

    DriveIdentity ident_;
    const LangTables *texts_ = nullptr;
    int schedule_ = 0;
    int GroupIdx = 0;
    int FuncIdx = 0;
    int ParaIdx = 0;
    int done_ = 0;
    int total_ = 0;
    ParaTable reading_;
    const ParaTable *writing_ = nullptr;
    WriteReport report_;
};
