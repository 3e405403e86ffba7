// The Command Sequence window, offscreen, against the drive simulator on a pseudo-terminal.
#include <QtTest>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include "tests/common/hovertip.h"
#include "tests/common/palettes.h"
#include "tests/common/quietwait.h"
#include "tests/tools/simlink.h"
#include "tools/cmdsequence_controller.h"
#include "tools/fmcmdsequence.h"
#include "tools/toolstexts.h"

// Drives the window through its own widgets, as a user would, and checks the result at both ends:
// labels, history and files on one side, the simulated drive's request count on the other. Each
// test gets a fresh link and window from init(), and cleanup() removes them, window first, because
// the window works on the link's settings and port. A worker sends the rows and moves the
// counters, while labels and history follow through the event loop, which is why many checks poll
// up to a limit. Rows are numbered from 1 in the helpers and messages, from 0 in the grid.
class TestCmdSequenceWindow : public QObject {
    Q_OBJECT
    SimLink link_;
    // Declared after link_ and so destroyed before it: the window is built on the link's Globals
    // and TfmPublic and must not outlive them.
    std::unique_ptr<TfmCmdSequence> w_;
    // Lasts for the whole run of tests and is not emptied between them, so each test that saves
    // uses a file name of its own.
    QTemporaryDir dir_;

    // Types a row into the grid as the user does.
    void typeRow(int row, const QString &command, const QString &delay, bool chosen = true) {
        // Filled in through the items, with no key events; the row is 1-based, so row 3 is written
        // to grid row 2.
        QTableWidget *grid = w_->strgdCmd;
        grid->item(row - 1, TfmCmdSequence::ColCommand)->setText(command);
        grid->item(row - 1, TfmCmdSequence::ColDelay)->setText(delay);
        grid->item(row - 1, TfmCmdSequence::ColChoose)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
    QString cell(int row, int col) const { return w_->strgdCmd->item(row - 1, col)->text(); }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    ULONG sendCt() const { return w_->controller().sequenceState().SendCt.load(); }
    // lblSta as drawn: `background` filled behind a text that reads on it, or (invalid) no fill of its
    // own and the palette's window text.
    void verifySta(const QColor &background) {
        QLabel *sta = w_->lblSta;
        const QPalette p = sta->palette();
        if (!background.isValid()) {
            QVERIFY(!sta->autoFillBackground());
            QCOMPARE(p.color(QPalette::WindowText), w_->palette().color(QPalette::WindowText));
            return;
        }
        QVERIFY(sta->autoFillBackground());
        QCOMPARE(p.color(QPalette::Window), background);
        w_->layout()->activate();  // laid out as it will be drawn
        // 4.5 to 1 is the least contrast WCAG asks for normal text; holding the text to a ratio
        // leaves its exact colour free.
        QVERIFY2(palettes::contrast(p.color(QPalette::WindowText), background) >= 4.5,
                 qPrintable(p.color(QPalette::WindowText).name()));
        // The palette says what should be painted; the grabbed corner pixel, clear of the text,
        // shows that it was.
        QCOMPARE(sta->grab().toImage().pixelColor(1, 1), background);
    }

    // A fresh simulator and window on `kind`.
    void open(SimLinkKind kind) {
        // The old window goes before the link it refers to; resetting the link first would leave
        // it with dangling references.
        w_.reset();
        link_.reset();
        QString error;
        QVERIFY2(link_.start(&error, kind), qPrintable(error));
        w_ = std::make_unique<TfmCmdSequence>(*link_.g, *link_.pub);
        // Any message fails a test that did not expect one. Tests that do expect one put their own
        // handler in its place.
        w_->showMessage = [](const QString &text) {
            QFAIL(qPrintable(QStringLiteral("unexpected message ") + text));
        };
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }
    // The data row's link; the serial one that init() opened stays.
    void openRowLink() {
        // Reads the column "link" that addLinkRows() adds, so only a test with such rows may call
        // this.
        QFETCH(SimLinkKind, link);
        if (link != SimLinkKind::Serial) open(link);
    }

  private slots:
    void init() { open(SimLinkKind::Serial); }
    void cleanup() {
        w_.reset();
        // Read before the reset, as violations() gives 0 once the simulator is gone, and compared
        // only afterwards, so that a failed check does not leave the link standing.
        const quint64 violations = link_.violations();
        link_.reset();
        QCOMPARE(violations, quint64(0));  // the window kept the line's silences
    }

    void setUpValues() {
        QCOMPARE(w_->objectName(), QStringLiteral("fmCmdSequence"));
        QCOMPARE(w_->windowTitle(), QStringLiteral("Velmora - Commmand Sequence"));
        // True as soon as the window is shown, before any run; hiding the window ends it
        // (closingWhileRunningResetsCounters).
        QVERIFY(w_->controller().sequenceOn());
        QCOMPARE(w_->strgdCmd->rowCount(), 16);
        QCOMPARE(w_->strgdCmd->horizontalHeaderItem(4)->text(), QStringLiteral("Delay(ms) before send"));
        QCOMPARE(cell(1, 0), QStringLiteral("1"));
        QCOMPARE(cell(16, 0), QStringLiteral("16"));
        QCOMPARE(w_->strgdCmd->item(3, 1)->checkState(), Qt::Unchecked);
        QVERIFY(!w_->btnStop->isEnabled());
        QVERIFY(w_->btnStart->isEnabled());
        QVERIFY(!w_->lblSta->isVisible());
        QVERIFY(!w_->ckbHistoryEn->isChecked());
        for (QLabel *l : {w_->lblSendCt, w_->lblModErrCt, w_->lblCrcErrCt, w_->lblTmOutCt, w_->lblOverlap})
            QCOMPARE(l->text(), QStringLiteral("0"));
        QCOMPARE(w_->lblCmdHint->text(), QStringLiteral("Divide By Space/Without CRC"));
        QCOMPARE(w_->lblDelayHint->text(), QStringLiteral("50ms < delay < 12hour"));
    }

    void startRefusals_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("badPort");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");  // invalid: the palette's
        QTest::newRow("none chosen") << "01 03 00 00 00 01" << false << false << "No Command Chosen"
                                     << QColor();
        // Five bytes where six are wanted: the two CRC bytes are added by the program, not typed.
        QTest::newRow("bad row") << "01 03 00 00 00" << true << false
                                 << "Command Error in row 3: Wrong Command Length (Length = 6)"
                                 << QColor(Qt::red);
        QTest::newRow("bad port") << "01 03 00 00 00 01" << true << true << "COM Port Can't Be Opened"
                                  << QColor(Qt::red);
    }
    void startRefusals() {
        QFETCH(QString, command);
        QFETCH(bool, chosen);
        QFETCH(bool, badPort);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        // Changed with the window already open: the port's name is taken from the settings at
        // Start, not when the window is built.
        if (badPort) link_.g->StSwPr.STRCOMPORT = QStringLiteral("/dev/velmora-no-such-port");
        typeRow(3, command, QStringLiteral("50"), chosen);
        click(w_->btnStart);
        QVERIFY(w_->lblSta->isVisible());
        QCOMPARE(w_->lblSta->text(), text);
        verifySta(background);
        QVERIFY(w_->btnStart->isEnabled());
        QVERIFY(!w_->btnStop->isEnabled());
        QVERIFY(!w_->controller().running());
        // A refused start must leave the line untouched, so the drive's request count is watched
        // for a while after the click.
        QVERIFY(quiet::nothingWithin(1, TfmPublic::kAnswerTimeout,
                                     [&] { return link_.sim->requestsServed() > 0; }));
    }

    void crcCellAndFrame() {
        // The delay runs before the send, so 1000 ms keeps the line idle while the prepared frame
        // is examined.
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("1000"));
        click(w_->btnStart);
        QCOMPARE(cell(1, TfmCmdSequence::ColCrc), QStringLiteral("84 0A"));
        // The CRC goes low byte first, after the six typed bytes; row 1 is kept at index 0.
        const std::array<UBYTE, 8> frame{1, 3, 0, 0, 0, 1, 0x84, 0x0A};
        QCOMPARE(w_->controller().sequenceState().TxCmdAry[0], frame);
        click(w_->btnStop);
    }

    void saveLoadRoundTrip() {
        const QString path = dir_.filePath(QStringLiteral("rows13"));  // the dialog adds ".seq"
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("100"));
        // Not chosen, so neither its command nor its delay is written to the file.
        typeRow(2, QStringLiteral("01 03 00 00 00 02"), QStringLiteral("200"), false);
        typeRow(3, QStringLiteral("1 6 0 2 0 5"), QStringLiteral("300"));
        w_->askFile = [&](bool save) {
            return save ? path + QStringLiteral(".seq") : path + QStringLiteral(".seq");
        };
        click(w_->btnSave);
        QFile f(path + QStringLiteral(".seq"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // One bit per chosen row, row 1 in bit 0: rows 1 and 3 give 1 + 4 = 5. The keys count from
        // 0 as well, so COMMAND01 is row 2 and COMMAND02 row 3.
        QVERIFY(text.contains("\nENABLE=$0005\n"));
        QVERIFY(text.contains("\nCOMMAND01=\n"));
        QVERIFY(text.contains("\nDELAY01=\n"));
        QVERIFY(text.contains("\nCOMMAND02=1 6 0 2 0 5\n"));

        // Emptied first, so that what the grid shows after Load can only have come from the file.
        click(w_->btnClrCmd);
        QVERIFY(cell(1, TfmCmdSequence::ColCommand).isEmpty());
        QCOMPARE(w_->strgdCmd->item(0, 1)->checkState(), Qt::Unchecked);
        click(w_->btnLoad);
        QCOMPARE(w_->strgdCmd->item(0, 1)->checkState(), Qt::Checked);
        QCOMPARE(w_->strgdCmd->item(1, 1)->checkState(), Qt::Unchecked);
        QCOMPARE(w_->strgdCmd->item(2, 1)->checkState(), Qt::Checked);
        QCOMPARE(cell(1, TfmCmdSequence::ColCommand), QStringLiteral("01 03 00 00 00 01"));
        QVERIFY(cell(2, TfmCmdSequence::ColCommand).isEmpty());
        QCOMPARE(cell(3, TfmCmdSequence::ColDelay), QStringLiteral("300"));
        // The CRC cell is filled in at Start; Load leaves it empty even for a complete command.
        QVERIFY(cell(1, TfmCmdSequence::ColCrc).isEmpty());
    }

    // Save says in the status bar what it saved where; Ctrl+S is Save.
    void saveSaysWhatAndWhere() {
        const QString path = dir_.filePath(QStringLiteral("two.seq"));
        int asked = 0;
        w_->askFile = [&](bool save) {
            // Only a request for a save name counts, so asked shows that the shortcut reached Save
            // and not Load.
            asked += save ? 1 : 0;
            return path;
        };
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("100"));
        typeRow(3, QStringLiteral("1 6 0 2 0 5"), QStringLiteral("300"));
        QVERIFY(w_->staPanel0->text().isEmpty());
        w_->activateWindow();
        // A key shortcut is delivered only to an active window.
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTest::keyClick(w_.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        QVERIFY(QFile::exists(path));
        // 2 is the number of chosen rows written, not the highest row number, which is 3.
        QCOMPARE(w_->staPanel0->text(),
                 uiText(nullptr, ToolsTx::SeqSaved).arg(QStringLiteral("2"), QDir::toNativeSeparators(path)));
        // A long path does not widen the window.
        const int width = w_->width();
        const QString deep = dir_.filePath(QString(120, u'd') + QStringLiteral(".seq"));
        w_->askFile = [&](bool) { return deep; };
        click(w_->btnSave);
        QVERIFY(w_->staPanel0->text().contains(QString(120, u'd')));
        // Lets a pending layout change take effect, so that the width compared is the settled one.
        QCoreApplication::processEvents();
        QCOMPARE(w_->width(), width);
    }

    // The status bar's tip: what Save wrote first, then the line statistics as they are when it
    // shows: every request of the run answered.
    void statusTipShowsTheLineStatistics() {
        const QString path = dir_.filePath(QStringLiteral("tip.seq"));
        w_->askFile = [&](bool) { return path; };
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("50"));
        click(w_->btnSave);
        const QString saved = w_->staPanel0->text();
        QVERIFY(!saved.isEmpty());
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(sendCt() >= 3, 5000);
        click(w_->btnStop);
        const ULONG sent = sendCt();
        // After Stop the count of sends stands still, but the last answer may still be on its way;
        // the tip's figures are compared once it is in.
        QTRY_COMPARE_WITH_TIMEOUT(link_.pub->link().lineStats().answers, quint64(sent), 2000);
        const QString tip = hover::tipOf(w_->staPanel0);
        // Both %1 take the same number: as many answers as requests.
        QVERIFY2(tip.startsWith(saved +
                                QStringLiteral("\n\nLine: %1 requests, %1 answers, 0 time-outs").arg(sent)),
                 qPrintable(tip));
    }

    // Tab leaves the grid for the next control; the arrow keys move within it.
    void tabLeavesTheGrid() {
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTableWidget *grid = w_->strgdCmd;
        grid->setFocus();
        grid->setCurrentCell(0, TfmCmdSequence::ColCommand);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), 1);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentColumn(), int(TfmCmdSequence::ColCrc));
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
        QCOMPARE(grid->currentRow(), 1);
    }

    // In a dark desktop palette the fixed status colours keep a text that reads on them, and the
    // window-text state takes the palette's own text colour.
    void statusReadsInADarkPalette() {
        const QPalette light = QApplication::palette();
        const QPalette dark = palettes::dark();
        QVERIFY(palettes::applyTo(w_.get(), dark));
        // The three starts go through the three looks in turn: nothing chosen (no fill), a short
        // command (red), a run under way (green).
        typeRow(3, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("50"), false);
        click(w_->btnStart);
        verifySta(QColor());
        QCOMPARE(w_->lblSta->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
        typeRow(3, QStringLiteral("01 03 00 00 00"), QStringLiteral("50"));
        click(w_->btnStart);
        verifySta(QColor(Qt::red));
        typeRow(3, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("1000"));
        click(w_->btnStart);
        verifySta(QColor(Qt::green));
        click(w_->btnStop);
        QVERIFY(palettes::applyTo(w_.get(), light));
    }

    void saveRefusals_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << "01 03 00 00 00 01"
                              << "100" << false << "[Save Err] No Commands Chosen";
        QTest::newRow("length") << "01 03"
                                << "100" << true << "[Save Err] Row 4: Wrong Command Length (Length = 6)";
        // 5 ms lies below the 20 ms limit; the command is whole, so only the delay can be at
        // fault.
        QTest::newRow("range") << "01 03 00 00 00 01"
                               << "5" << true
                               << "[Save Err] Row 4: Delay Time Out Of Range (20ms < Delay < 12hour)";
    }
    void saveRefusals() {
        QFETCH(QString, command);
        QFETCH(QString, delay);
        QFETCH(bool, chosen);
        QFETCH(QString, message);
        QString shown;
        bool asked = false;
        w_->showMessage = [&](const QString &text) { shown = text; };
        // The rows are checked before a file name is asked for; asked staying false shows it.
        w_->askFile = [&](bool) {
            asked = true;
            return QString();
        };
        typeRow(4, command, delay, chosen);
        click(w_->btnSave);
        QCOMPARE(shown, message);
        QVERIFY(!asked);
    }

    // UDP is included because no link is lost here; portLostStopsTheRun leaves it out.
    void rowsSentInOrderWithTheirDelays_data() { addLinkRows("", LinkRows::Every); }
    void rowsSentInOrderWithTheirDelays() {
        openRowLink();
        // Two rows with a gap between them: the rows in between are skipped, and after row 5 the
        // sequence starts again at row 2.
        typeRow(2, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("100"));
        typeRow(5, QStringLiteral("01 03 00 01 00 02"), QStringLiteral("300"));
        w_->ckbHistoryEn->setChecked(true);
        QStringList sends;
        QList<qint64> at;
        QElapsedTimer clock;
        // Each send adds one line; an answer only completes the last line.
        connect(&w_->controller(), &CmdSequenceController::memoChanged, this, [&] {
            // The history doubles as the record of sends. Five sends stay below the eleven lines
            // at which it is cleared.
            const QStringList &memo = w_->controller().memo();
            if (memo.isEmpty() || memo.last().contains(QStringLiteral("Receive "))) return;
            sends << memo.last();
            at << clock.elapsed();
        });
        // Started before the click, so that the first send's delay is measured from no later than
        // the Start itself.
        clock.start();
        click(w_->btnStart);
        QCOMPARE(w_->lblSta->text(), QStringLiteral("Working..."));
        verifySta(QColor(Qt::green));
        QVERIFY(!w_->btnStart->isEnabled() && !w_->btnClrCmd->isEnabled() && !w_->strgdCmd->isEnabled());
        QVERIFY(!w_->btnSave->isEnabled() && !w_->btnLoad->isEnabled() && w_->btnStop->isEnabled());
        // The send counter moves on the worker; the memo line of that send follows queued.
        QTRY_VERIFY_WITH_TIMEOUT(sends.size() >= 5, 5000);
        click(w_->btnStop);
        const QString row2 = QStringLiteral("Send 01 03 00 00 00 01 84 0A .........");
        const QString row5 = QStringLiteral("Send 01 03 00 01 00 02 95 CB .........");
        // Even indexes are row 2, odd ones row 5: 2, 5, 2, 5, 2.
        for (int i = 0; i < 5; ++i) QVERIFY2(sends[i].contains(i % 2 ? row5 : row2), qPrintable(sends[i]));
        // Lower bounds only: each send comes no earlier than its row's delay after the previous one.
        QVERIFY2(at[0] >= 100, qPrintable(QString::number(at[0])));
        // The history time stamps are taken on the worker just before each send (ms resolution).
        const auto sentAt = [&](int i) {
            // Skips the opening bracket; the stamp is 10 characters of date, a space and 12 of
            // time, 23 in all.
            return QDateTime::fromString(sends[i].mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
        };
        for (int i = 1; i < 5; ++i) {
            const qint64 gap = sentAt(i - 1).msecsTo(sentAt(i));
            // The gap before a send is that send's own delay: 300 ms for row 5 (odd i), 100 ms for
            // row 2. One ms is allowed because both stamps are cut to whole milliseconds.
            QVERIFY2(gap >= (i % 2 ? 299 : 99), qPrintable(QString::number(gap)));
        }
        QCOMPARE(w_->lblSendCt->text(), QString::number(sendCt()));
        // Every send counted reached the drive. (That answers come within the time-out and rows never
        // overlap is a goal of bench_sequence_timing, not something a loaded machine can promise.)
        QTRY_COMPARE_WITH_TIMEOUT(link_.sim->requestsServed(), quint64(sendCt()),
                                  int(10 * TfmPublic::kAnswerTimeout.count()));
        QVERIFY(!w_->lblSta->isVisible());
        QVERIFY(w_->btnStart->isEnabled() && w_->strgdCmd->isEnabled() && !w_->btnStop->isEnabled());
    }

    void silentDriveCountsTimeOuts() {
        link_.sim->setFault(sim::Fault::NoAnswer);
        // Three time-outs apart, so that a loaded machine still ends each exchange before the next.
        const auto period = 3 * TfmPublic::kAnswerTimeout.count();
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QString::number(period));
        click(w_->btnStart);
        // The counts agree only between a time-out and the next send, so the condition is polled
        // until both parts hold at once.
        QTRY_VERIFY_WITH_TIMEOUT(sendCt() >= 4 && w_->controller().sequenceState().TmOutCt.load() == sendCt(),
                                 5000);
        click(w_->btnStop);
        QCOMPARE(w_->controller().sequenceState().OverlapErrCt.load(), ULONG(0));
        QCOMPARE(w_->controller().sequenceState().CrcErrCt.load(), ULONG(0));
        // Stop keeps the counters.
        QVERIFY(w_->lblTmOutCt->text().toUInt() >= 4);
        QCOMPARE(w_->lblSendCt->text(), QString::number(sendCt()));
    }

    void corruptedCrcCounted() {
        link_.sim->setFault(sim::Fault::BadCrc);
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("20"));
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(w_->controller().sequenceState().CrcErrCt.load() >= 5, 5000);
        click(w_->btnStop);
        // Each damaged answer counts once, as a CRC error: it is neither a time-out nor a refusal
        // by the drive.
        QCOMPARE(w_->controller().sequenceState().TmOutCt.load(), ULONG(0));
        QCOMPARE(w_->controller().sequenceState().ModErrCt.load(), ULONG(0));
        // The label follows the worker's counter with a delay, hence the wait even after Stop.
        QTRY_COMPARE_WITH_TIMEOUT(w_->lblCrcErrCt->text(),
                                  QString::number(w_->controller().sequenceState().CrcErrCt.load()), 1000);
    }

    void exceptionsCounted() {
        // The drive answers with an exception, which is an answer all the same: ModErrCt moves and
        // TmOutCt stays at 0.
        typeRow(1, QStringLiteral("01 03 7F 00 00 01"), QStringLiteral("150"));  // an unknown register
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(w_->controller().sequenceState().ModErrCt.load() >= 2, 5000);
        click(w_->btnStop);
        QCOMPARE(w_->controller().sequenceState().TmOutCt.load(), ULONG(0));
    }

    void busyLinkSkipsAndCountsOverlap() {
        // At 9600 baud a request and its answer take about 16 ms on the line: a 10 ms row falls due
        // while the link is busy.
        link_.g->StSwPr.ENBAUDRATE = BDRT_9600;
        // Both ends need the new speed: the settings for the port the window opens, the pacing for
        // the time the simulator takes. 8 bytes out and 7 back are 150 bits at 8N1, 15.6 ms.
        link_.sim->setPacing(true, sim::LineOptions{9600, 'N', 8, 1}, 0);
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("10"));
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(w_->controller().sequenceState().OverlapErrCt.load() >= 5, 5000);
        click(w_->btnStop);
        // No two frames were ever on the line together: the drive took every one of them whole.
        QCOMPARE(link_.sim->framesIgnored(), quint64(0));
        QCOMPARE(w_->controller().sequenceState().CrcErrCt.load(), ULONG(0));
        QTRY_COMPARE_WITH_TIMEOUT(w_->lblOverlap->text(),
                                  QString::number(w_->controller().sequenceState().OverlapErrCt.load()),
                                  1000);
    }

    // A drive's refusal ends its exchange at once, and a row that still falls due on the busy link
    // is counted as an overlap with a history line, whatever the last result was.
    void rowAfterAnExceptionCountedAsOverlap() {
        // An exception is 5 bytes, so the exchange takes 8 + 5 = 13 characters, 130 bits or 13.5
        // ms at 9600 baud: still longer than the row's 10 ms.
        link_.g->StSwPr.ENBAUDRATE = BDRT_9600;
        link_.sim->setPacing(true, sim::LineOptions{9600, 'N', 8, 1}, 0);
        typeRow(1, QStringLiteral("01 03 7F 00 00 01"), QStringLiteral("10"));  // refused: unknown register
        w_->ckbHistoryEn->setChecked(true);
        bool overlapLine = false;
        connect(&w_->controller(), &CmdSequenceController::memoChanged, this, [&] {
            // Once seen, the line is remembered, since the history is cleared above ten lines and
            // later signals may not show it.
            for (const QString &l : w_->controller().memo())
                overlapLine = overlapLine || l.contains(QStringLiteral("Overlap: row 1 not sent, link busy"));
        });
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(w_->controller().sequenceState().OverlapErrCt.load() >= 3 && overlapLine,
                                 5000);
        click(w_->btnStop);
        QVERIFY(w_->controller().sequenceState().ModErrCt.load() >= 1);
        QCOMPARE(w_->controller().sequenceState().TmOutCt.load(),
                 ULONG(0));  // the refusal no longer holds the link to the time-out
    }

    void portLostStopsTheRun_data() { addLinkRows(); }
    void portLostStopsTheRun() {
        openRowLink();
        QString shown;
        w_->showMessage = [&](const QString &text) { shown = text; };
        // Taken before the loss, to be looked for in the message: the device path or the network
        // address.
        const QString device = link_.address();
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("20"));
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(sendCt() >= 3, 3000);
        link_.lose();  // the adapter, or the device server, goes
        QTRY_VERIFY_WITH_TIMEOUT(!w_->controller().running(), 5000);
        QVERIFY2(shown.contains(device), qPrintable(shown));
        // The label has the same text for a network link; only the message names the address that
        // was lost.
        QCOMPARE(w_->lblSta->text(), QStringLiteral("COM Port Lost"));
        QVERIFY(w_->btnStart->isEnabled() && !w_->btnStop->isEnabled());
        const ULONG sent = sendCt();
        // Nothing counted for frames never written.
        QVERIFY(quiet::nothingWithin(1, TfmPublic::kAnswerTimeout, [&] { return sendCt() != sent; }));
    }

    void memoClearedAboveTenLinesEvenWhenUnticked() {
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("10"));
        w_->ckbHistoryEn->setChecked(true);
        click(w_->btnStart);
        // Eleven lines are one above the limit; unticking here leaves the clearing still to come.
        QTRY_VERIFY_WITH_TIMEOUT(w_->controller().memo().size() == 11, 5000);
        w_->ckbHistoryEn->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(w_->controller().memo().isEmpty(), 2000);
        // Three more sends with the box unticked must add no line.
        const ULONG sent = sendCt();
        QTRY_VERIFY_WITH_TIMEOUT(sendCt() >= sent + 3, 2000);
        click(w_->btnStop);
        QVERIFY(w_->Memo1->toPlainText().isEmpty());
    }

    void historyLineFormat() {
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("200"));
        w_->ckbHistoryEn->setChecked(true);
        click(w_->btnStart);
        // The line is whole only when the answer has been added to it, so Receive is awaited, not
        // just a first line.
        QTRY_VERIFY_WITH_TIMEOUT(!w_->controller().memo().isEmpty() &&
                                     w_->controller().memo().first().contains(QStringLiteral("Receive")),
                                 3000);
        click(w_->btnStop);
        // The register's value as the history writes it, high byte first: 0x0102 gives "01 02 ".
        // toUpper() is needed because arg() writes hexadecimal digits in lower case.
        const QString v = QStringLiteral("%1 %2 ")
                              .arg(link_.sim->reg(0) >> 8, 2, 16, QLatin1Char('0'))
                              .arg(link_.sim->reg(0) & 0xFF, 2, 16, QLatin1Char('0'))
                              .toUpper();
        // Only the two data bytes are captured; the answer's CRC is matched by shape, not by
        // value.
        static const QRegularExpression re(
            QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}\\]  Send 01 03 00 00 00 01 "
                           "84 0A \\.{9}Receive 01 03 02 (.. .. ).. .. $"));
        const QRegularExpressionMatch m = re.match(w_->controller().memo().first());
        QVERIFY2(m.hasMatch(), qPrintable(w_->controller().memo().first()));
        QCOMPARE(m.captured(1), v);
    }

    void closingWhileRunningResetsCounters() {
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("20"));
        click(w_->btnStart);
        QTRY_VERIFY_WITH_TIMEOUT(sendCt() >= 3, 3000);
        // Hiding is enough: it ends the run and, unlike Stop, sets the counters back to 0.
        w_->hide();
        QVERIFY(!w_->controller().running());
        QVERIFY(!w_->controller().sequenceOn());
        // Nothing is sent after Stop (a request already on its way may still be served).
        const quint64 served = link_.sim->requestsServed();
        QVERIFY(quiet::nothingWithin(1, TfmPublic::kAnswerTimeout,
                                     [&] { return link_.sim->requestsServed() > served + 1; }));
        QCOMPARE(sendCt(), ULONG(0));
        QCOMPARE(w_->lblSendCt->text(), QStringLiteral("0"));
        QCOMPARE(w_->lblTmOutCt->text(), QStringLiteral("0"));
    }

    void stopWakesTheWorkerAtOnce() {
        // 1000000 ms is over 16 minutes, so Stop can be quick only if it wakes the worker out of
        // the delay.
        typeRow(1, QStringLiteral("01 03 00 00 00 01"), QStringLiteral("1000000"));
        click(w_->btnStart);
        QElapsedTimer t;
        t.start();
        click(w_->btnStop);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(sendCt(), ULONG(0));
    }
};

// Unlike QTEST_GUILESS_MAIN, this creates the QApplication that widgets need.
QTEST_MAIN(TestCmdSequenceWindow)
#include "tst_cmdsequence_window.moc"
