// Parameters Manage window: the drive. Connect and Disconnect, Read Drive with its progress window,
// Write Drive with its source, selection and done dialogs, fast read, the Drive panel, the user
// manual, and ending the link when the window closes.
#include <QCheckBox>
#include <QDir>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include "link/settings.h"
#include "link/tfmpublic.h"
#include "params/choicedialogs.h"
#include "params/drivesession.h"
#include "params/fmparamag.h"
#include "params/fmprogress.h"
#include "params/fmwrsel.h"
#include "params/paramstexts.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"
#include "widgets/usermanual.h"

// Runs connecting, reading and writing through session_, which reports back by signals. A read
// goes from btnSendClick() to readEnded(); a write goes from btnWrDrClick() through GridShow() and
// writeSelOk() to writeEnded(), which can lead to a new read. Both kinds of transfer share the
// progress and busy signals, so each receiver first asks reading() or writing(). wireDrive() must
// run before setDriveDialogs(), which connects to session_.
const QString TfmParaMag::kManualName = userManualName();

void TfmParaMag::wireDrive(const DriveLinkTiming &timing) {
    session_ = new DriveSession(logic_, timing, this);
    session_->setTexts(&tables_);
    session_->link().closeSharedPort = [this] { pub_.CloseComPort(); };
    // The answer is false when the user cancels, and changes to the Drive table are then kept.
    session_->releaseChangedDriveTable = [this] {
        return keepChanges({TABLE_DR}, text(ParamsTx::OtherDriveChanged));
    };
    connect(session_, &DriveSession::changed, this, [this] {
        fillDriveLabels();
        sync();
    });
    // The lambda looks up showMessage when the signal comes, so a function assigned after this
    // wiring is still the one called.
    connect(session_, &DriveSession::message, this, [this](const QString &text) { showMessage(text); });
    connect(session_, &DriveSession::readEnded, this, &TfmParaMag::readEnded);
    connect(session_, &DriveSession::writeEnded, this, &TfmParaMag::writeEnded);
}

void TfmParaMag::setDriveDialogs(TFmWrSet *writeSet, TFmWrSel *writeSel, TFmWrFin *writeFin,
                                 TFmProgress *progress, QDialog *about) {
    FmWrSet_ = writeSet;
    FmWrSel_ = writeSel;
    FmWrFin_ = writeFin;
    FmProgress_ = progress;
    FmAbout_ = about;
    if (FmProgress_) {
        FmProgress_->setModal(true);
        // rejected comes from Escape or the close box, not from hide(), so hiding the window in
        // readEnded() does not cancel anything.
        connect(FmProgress_, &QDialog::rejected, session_, &DriveSession::cancel);
        connect(session_, &DriveSession::progress, FmProgress_,
                [this](int done, int total, const QString &prNo) {
                    // Writes raise this signal too; the read window must not follow them.
                    if (!session_->reading()) return;
                    FmProgress_->ProgressBar1->setMaximum(total);
                    FmProgress_->ProgressBar1->setValue(done);
                    FmProgress_->lblConst1->setText(DriveSession::progressLabel(prNo, g_.UbLangId));
                });
        connect(session_, &DriveSession::busy, FmProgress_, [this](const QString &text) {
            if (session_->reading()) FmProgress_->lblConst1->setText(text);
        });
    }
    if (FmWrSel_) {
        FmWrSel_->setModal(true);
        connect(FmWrSel_->btnOk, &QPushButton::clicked, this, &TfmParaMag::writeSelOk);
        // Cancel (or the close box) stops a write after the exchange in flight.
        connect(FmWrSel_, &QDialog::finished, session_, [this] {
            // writeEnded() closes this dialog with hide(), which does not emit finished; closing
            // it with no write running has nothing to cancel.
            if (session_->writing()) session_->cancel();
        });
        connect(FmWrSel_->StrGdWrChk, &QTableWidget::cellClicked, this, [this](int row, int col) {
            // Ticks are frozen while a write runs, and a click must land on a line that writeRows_
            // knows.
            if (col != COL_CHK || session_->writing() || row < 0 || row >= int(writeRows_.size())) return;
            QTableWidgetItem *item = FmWrSel_->StrGdWrChk->item(row, COL_CHK);
            const bool ticked = item->text() != kChecked;
            item->setText(ticked ? kChecked : kUnchecked);
            session_->setWriteTick(FmWrSel_->SRCNUM, writeRows_[size_t(row)], ticked);
            FmWrSel_->markProblems(writeRows_, session_->writeProblems(FmWrSel_->SRCNUM), false, &tables_);
        });
        connect(session_, &DriveSession::progress, FmWrSel_, [this](int done, int, const QString &) {
            if (!session_->writing()) return;
            // Puts the percentage back after a busy text has replaced it. The total is ignored
            // because writeSelOk() has already set the range.
            FmWrSel_->pgb1->setFormat(QStringLiteral("%p%"));
            FmWrSel_->pgb1->setValue(done);
        });
        // The bar says so while the drive is answered busy, until the next row is written.
        connect(session_, &DriveSession::busy, FmWrSel_, [this](const QString &text) {
            if (session_->writing()) FmWrSel_->pgb1->setFormat(text);
        });
    }
}

void TfmParaMag::btnConnDrvClick() {
    const PortError e = session_->connectDrive(g_.StSwPr);
    if (!e.ok()) showMessage(msgText(0) + u'\n' + e.message());
}

// Also run by hideEvent(), so closing the window ends the link the same way as the button.
void TfmParaMag::btnCloseComClick() {
    if (FmProgress_) FmProgress_->hide();
    session_->disconnectDrive();
}

void TfmParaMag::btnSendClick() {
    // The connection is tested first, so the user is not asked about unsaved changes when no read
    // could follow.
    if (!logic_.driveConnected() || !keepChanges({TABLE_DR})) return;
    // A re-read of the table on screen comes back to the same row and scroll position.
    rereadRow_ =
        logic_.readFlag(TABLE_DR) && logic_.page() == TABLE_DR ? StrGridDr->currentIndex().row() : -1;
    rereadScroll_ = StrGridDr->verticalScrollBar()->value();
    // A refused read leaves the page as it is and opens no progress window.
    if (!session_->readAll(ckbFastRead->isChecked())) return;
    logic_.setPage(TABLE_DR);
    sync();
    if (!FmProgress_) return;
    // A range of 0 to 0 would turn a QProgressBar into an endless busy bar, so a count of 0
    // becomes 1. The progress signal later sets the maximum to the session's total.
    FmProgress_->ProgressBar1->setRange(0, std::max(1, session_->link().identity().paraNum()));
    FmProgress_->ProgressBar1->setValue(0);
    FmProgress_->lblConst1->setText(QString());
    // open() returns at once, so the read goes on from the event loop while the window is up.
    FmProgress_->open();
}

void TfmParaMag::readEnded(bool ok) {
    if (FmProgress_) FmProgress_->hide();
    // After a failed read, the labels, the selection and the page are not touched here. The
    // remembered row does no harm, as btnSendClick() sets it anew before each read.
    if (!ok) return;
    resetSelectAll(TABLE_DR);
    StrGridDr->setEnabled(true);
    for (int c : {10, 11, 12}) StrGridDr->setColumnHidden(c, true);
    fillDriveLabels();
    sync();
    // Tested after sync(), against the new row count: row 40 is dropped when the table now has 30
    // rows. With no current cell the column is -1, and column 0 is taken instead.
    if (rereadRow_ >= 0 && rereadRow_ < StrGridDr->model()->rowCount()) {
        StrGridDr->setCurrentIndex(
            StrGridDr->model()->index(rereadRow_, std::max(0, StrGridDr->currentIndex().column())));
        // Comes after setCurrentIndex(), which may itself scroll the view to bring the row into
        // sight.
        StrGridDr->verticalScrollBar()->setValue(rereadScroll_);
    }
    rereadRow_ = -1;
    raise();
    activateWindow();
}

// Texts 0 to 4 go to lblDrB1 to lblDrB5 and texts 5 to 7 to lblDrD1 to lblDrD3. The labels are
// found by object name, so renaming one leaves it unfilled without any error.
void TfmParaMag::fillDriveLabels() {
    const std::array<QString, 8> texts = session_->driveLabels(g_.UbLangId);
    for (int i = 0; i < 8; ++i) {
        const QString name =
            i < 5 ? QStringLiteral("lblDrB%1").arg(i + 1) : QStringLiteral("lblDrD%1").arg(i - 4);
        if (QLabel *label = findChild<QLabel *>(name)) label->setText(texts[size_t(i)]);
    }
}

void TfmParaMag::btnWrDrClick() {
    if (!FmWrSet_ || !FmWrSel_) return;
    // Offers the table on screen as the source; when there is none, the dialog keeps its current
    // choice.
    if (const std::optional<UBYTE> shown = logic_.tableOnScreen()) FmWrSet_->group()->setItemIndex(*shown);
    if (execDialog(FmWrSet_) != kMrOk) return;
    const int src = FmWrSet_->itemIndex();
    // The range test guards the cast, and GridShow() returning false means that no row is ticked,
    // so the selection dialog stays closed.
    if (src < TABLE_F1 || src > TABLE_DR || !GridShow(UBYTE(src))) return;
    FmWrSel_->open();
}

// Fills the write-selection grid with the ticked rows of table src; false when none is ticked.
bool TfmParaMag::GridShow(UBYTE src) {
    // Later ticks, writeSelOk() and writeEnded() take the source table from SRCNUM, so it must
    // stay in step with writeRows_.
    FmWrSel_->SRCNUM = src;
    writeRows_ = session_->writeRows(src);
    QTableWidget *grid = FmWrSel_->StrGdWrChk;
    // Removes the old lines, and their items with them, before the early return, so an empty
    // selection does not leave the previous table's rows behind.
    grid->setRowCount(0);
    if (writeRows_.empty()) return false;
    const ParaTable &t = *logic_.tables().table(src);
    grid->setRowCount(int(writeRows_.size()));
    for (size_t i = 0; i < writeRows_.size(); ++i) {
        const ParaRecord &p = t.ParaArray[size_t(writeRows_[i])];
        // The order must match the column numbers, because shownCell() and COL_CHK go by position.
        const QStringList cells = {p.PR_CHK,  p.PR_NO,  p.PR_MOD, p.PR_DESP, p.PR_UNIT,
                                   p.PR_DATA, p.PR_DEF, p.PR_MIN, p.PR_MAX,  p.PR_ATT};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(shownCell(c, cells.at(c)));
            // Without this, a user could type into a cell; the tick is meant to change only
            // through the cellClicked handler.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == COL_CHK) item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(int(i), c, item);
        }
    }
    FmWrSel_->pgb1->hide();
    FmWrSel_->markProblems(writeRows_, session_->writeProblems(src), false, &tables_);
    if (const QScreen *on = screen()) FmWrSel_->fitColumns(on->availableGeometry());
    return true;
}

void TfmParaMag::writeSelOk() {
    // Ignores a further OK while a write is running.
    if (session_->writing()) return;
    const UBYTE src = FmWrSel_->SRCNUM;
    const ParaTable *t = logic_.tables().table(src);
    // Only the rows that are sent count: ticked read-only rows are listed but never written.
    FmWrSel_->pgb1->setRange(0, std::max(1, t ? DriveLink::writeCount(*t) : 0));
    FmWrSel_->pgb1->setValue(0);
    FmWrSel_->pgb1->setFormat(QStringLiteral("%p%"));
    const QString refusal = session_->startWrite(src);
    // A text means that the write did not start; the dialog stays open with its ticks, so the user
    // can change them and try again.
    if (!refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    FmWrSel_->pgb1->show();
    FmWrSel_->btnOk->setEnabled(false);
}

void TfmParaMag::writeEnded(bool ok) {
    if (!FmWrSel_) return;
    FmWrSel_->pgb1->hide();
    // Done for a failed write as well: the dialog then stays open with the problem rows marked.
    FmWrSel_->markProblems(writeRows_, session_->writeProblems(FmWrSel_->SRCNUM), false, &tables_);
    // Every ticked row of the Drive table is now in the drive: its changes are not lost by the
    // read that follows.
    if (ok && FmWrSel_->SRCNUM == TABLE_DR) logic_.markDriveWritten();
    sync();
    if (!ok) return;
    FmWrSel_->hide();
    // Asked from the event loop, not from inside the link's signal.
    QTimer::singleShot(0, this, [this] {
        if (FmWrFin_ && execDialog(FmWrFin_) == kMrOk) btnSendClick();
    });
}

void TfmParaMag::ckbFastReadClick(bool on) {
    // Changed in memory first, so the choice holds for this run even when saving it fails; only
    // this one key is passed to be saved.
    g_.StSwPr.BLFASTREAD = on;
    const FileResult saved =
        saveSettingKey(QDir(g_.CurDir).filePath(cfg::CONFIG_FILE), g_.StSwPr, &TStSwPr::BLFASTREAD);
    if (!saved.ok()) showMessage(saved.worded(&tables_));
}

void TfmParaMag::mnLv2HelpClick() {
    // An empty reason means that nothing has to be reported.
    if (const QString why = openUserManual(g_.DataDir, &tables_, openDocument); !why.isEmpty())
        showMessage(why);
}

void TfmParaMag::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Minimising is a hide from the window system; only closing the window ends the link.
    if (event->spontaneous()) return;
    btnCloseComClick();
    // Optional: without this function the window closes without storing the COM settings. A failed
    // store is reported but does not stop the closing.
    if (storeComSetup) {
        const FileResult stored = storeComSetup();
        if (!stored.ok()) showMessage(stored.worded(&tables_));
    }
}
