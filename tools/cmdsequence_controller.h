#pragma once
// CmdSequenceController: the rules of the Command Sequence window without its widgets: the command
// rows, Start/Stop/Clear/Save/Load with their enable rules and status texts, the counters and the
// history memo. Lives on the UI thread; the runner's events are posted to it.
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/globals.h"
#include "texts/langtables.h"
#include "tools/sequence_file.h"
#include "tools/sequence_runner.h"

class TfmPublic;

class CmdSequenceController : public QObject {
    Q_OBJECT
  public:
    enum class StaColor { WindowText, Red, Lime };
    static constexpr int kMemoMaxLines = 10;

    CmdSequenceController(Globals &g, TfmPublic &pub, QObject *parent = nullptr);
    ~CmdSequenceController() override;

    // The language of the status texts and the refusals (English when null); the caller keeps it.
    void setTexts(const LangTables *texts) { texts_ = texts; }

    // The grid's cells; edits are only accepted while idle.
    const cmdseq::SeqRows &rows() const { return rows_; }
    // The rows ticked in "Choose".
    int chosenCount() const;
    void setChosen(int row, bool chosen);
    void setCommand(int row, const QString &text);
    void setDelay(int row, const QString &text);

    void btnStartClick();
    void btnStopClick();
    void btnClrCmdClick();
    // Save check: empty when the chosen rows are valid, else the message box text.
    QString saveError();
    // Writes the file (call after an empty saveError()). On failure the message says why and the old
    // file is unchanged; on success the message is a note to show, or empty.
    FileResult saveTo(const QString &path);
    // Loads the rows; on failure (file missing, not a regular file, too large, not text) the grid is
    // unchanged and the message says why.
    FileResult loadFrom(const QString &path);
    // FormClose: while sequenceOn(), Stop runs and the counters are set to 0.
    void FormClose();

    void setHistoryEnabled(bool on);
    bool historyEnabled() const { return historyEn_; }

    bool running() const { return runner_.running(); }
    // The frames and counters of the run.
    const SequenceState &sequenceState() const { return runner_.state(); }
    // From the window's creation, and from each Start until its run stops (Stop, or the port lost):
    // closing the window then stops it and zeroes the counters.
    bool sequenceOn() const { return sequenceOn_; }
    bool staVisible() const { return staVisible_; }
    const QString &staText() const { return staText_; }
    StaColor staColor() const { return staColor_; }
    const QStringList &memo() const { return memo_; }
    // Texts of the counter labels.
    QString sendCtText() const { return QString::number(runner_.state().SendCt.load()); }
    QString modErrCtText() const { return QString::number(runner_.state().ModErrCt.load()); }
    QString crcErrCtText() const { return QString::number(runner_.state().CrcErrCt.load()); }
    QString tmOutCtText() const { return QString::number(runner_.state().TmOutCt.load()); }
    QString overlapText() const { return QString::number(runner_.state().OverlapErrCt.load()); }

    // The port's message of the last failed Start, for a tool tip.
    const QString &portError() const { return portError_; }

  signals:
    void rowsChanged();
    void runningChanged(bool running);
    void staChanged();
    void countersChanged();
    void memoChanged();
    // UI thread: the port was lost while a sequence ran; it has been stopped. `text` names the device.
    void portLost(const QString &text);

  private:
    void setSta(const QString &text, StaColor color);
    // The check's text of a code for a row that failed it.
    QString reasonOf(UBYTE code) const;
    template <TextId E>
    QString text(E id) const {
        return uiText(texts_, id);
    }
    void onSent(const QString &historyLine);
    void onSkipped(const QString &historyLine);
    void onAnswered(SLONG RX_CHK_RS, const QString &receiveText);
    void onPortLost(const QString &message);

    Globals &g_;
    SequenceRunner runner_;
    cmdseq::SeqRows rows_;
    bool historyEn_ = false;
    bool sequenceOn_ = true;
    bool staVisible_ = false;
    QString staText_;
    StaColor staColor_ = StaColor::WindowText;
    QString portError_;
    QStringList memo_;
    const LangTables *texts_ = nullptr;
};
