#pragma once
// The Scope window offscreen on the drive simulator's pseudo-terminal, for the window tests: mouse
// helpers, a sample recording, and a fixture base that opens the window with its dialogs swapped out.
#include <QtTest>

#include <QAbstractItemView>
#include <QChart>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

#include "link/registers.h"
#include "scope/acquisition.h"
#include "scope/datfile.h"
#include "scope/fmscope.h"
#include "scope/scopechart.h"
#include "tests/common/quicktiming.h"
#include "tests/tools/simlink.h"

namespace scopewin {

constexpr int kTickMs = 100;  // the program's schedule tick and answer time-out: bounds of the waits
constexpr int kConnectWaitMs = 40 * kTickMs;
constexpr int kRunWaitMs = 80 * kTickMs;

inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void drag(QWidget *w, QPoint from, QPoint to) {
    sendMouse(w, QEvent::MouseButtonPress, from);
    sendMouse(w, QEvent::MouseMove, (from + to) / 2);
    sendMouse(w, QEvent::MouseMove, to);
    sendMouse(w, QEvent::MouseButtonRelease, to);
}
// Drags a cursor line to `to` in the chart's viewport coordinates; the line gets the moves in its own
// coordinates, as the pressed widget does.
inline void dragLine(QFrame *line, QPoint to) {
    const QPoint grip(1, 1);
    sendMouse(line, QEvent::MouseButtonPress, grip);
    sendMouse(line, QEvent::MouseMove, (line->pos() + to) / 2 - line->pos());
    sendMouse(line, QEvent::MouseMove, to - line->pos());
    sendMouse(line, QEvent::MouseButtonRelease, to - line->pos());
}

// 100 samples of channels 1 and 3 (variables 0 and 2) and a status word per sample; sample 9 carries
// status 0x0302 (Stop, Rev, Error and Warn lit).
inline DatRecording sampleRecording(UWORD interval) {
    DatRecording rec;
    rec.interval = interval;
    rec.chset.BLCHENARY = {true, false, true, false, false, false, false, false};
    rec.chset.setIndex(0, 0);
    rec.chset.setIndex(2, 2);
    for (int j = 0; j < 100; ++j) {
        rec.ch[0].push_back(UWORD(1000 + 10 * j));
        rec.ch[2].push_back(UWORD(j));
        rec.status.push_back(j == 9 ? 0x0302 : 0x0001);
    }
    return rec;
}

// Base of the window test classes: a fresh simulator and window for every test function.
class ScopeWindowRig : public QObject {
    Q_OBJECT
  protected slots:  // QtTest finds init and cleanup by name; protected, they are not tests themselves
    void init() {
        QString error;
        QVERIFY2(openWindow(&error), qPrintable(error));
    }
    void cleanup() {
        w_.reset();
        const quint64 violations = link_.violations();
        closeWindow();
        QCOMPARE(violations, quint64(0));  // the window kept the line's silences
    }

  protected:
    SimLink link_;
    QTemporaryDir dir_;
    std::unique_ptr<TfmScope> w_;
    QStringList messages_;  // what the window would have shown in message boxes
    QStringList questions_;  // what it asked through askSaveRun, answered with runAnswer_
    TfmScope::RunAnswer runAnswer_ = TfmScope::RunAnswer::Discard;

    // The window's acquisition on the short tick unless a test checks the program's own `timing`.
    bool openWindow(QString *error, SimLinkKind kind = SimLinkKind::Serial,
                    ScopeTiming timing = quick::kScope) {
        if (!link_.start(error, kind)) return false;
        w_ = std::make_unique<TfmScope>(*link_.g, *link_.pub, nullptr,
                                        dir_.filePath(QStringLiteral("dat/temp")), timing);
        messages_.clear();
        questions_.clear();
        runAnswer_ = TfmScope::RunAnswer::Discard;
        w_->showMessage = [this](const QString &text) { messages_ << text; };
        w_->askSaveRun = [this](const QString &question) {
            questions_ << question;
            return runAnswer_;
        };
        w_->askYesNo = [](const QString &) { return false; };
        w_->askFile = [](bool, const QString &) { return QString(); };
        w_->show();
        if (QTest::qWaitForWindowExposed(w_.get())) return true;
        *error = QStringLiteral("the window was not exposed");
        return false;
    }
    void closeWindow() {
        w_.reset();
        link_.reset();
    }
    // A fresh simulator and window on the data row's "link" (addLinkRows); the serial one that
    // init() opened stays for the serial row.
    bool openRowLink() {
        QFETCH(SimLinkKind, link);
        if (link == SimLinkKind::Serial) return true;
        closeWindow();
        QString error;
        if (openWindow(&error, link)) return true;
        qWarning() << error;
        return false;
    }

    QString saveRecording(const DatRecording &rec, const QString &name) {
        const QString path = dir_.filePath(name);
        QString error;
        if (!saveDat(path, rec, &error)) qWarning() << error;
        return path;
    }
    // Save as the user does it (the file dialog answered with `name` in the test folder), then the
    // file read back; empty with a warning when it cannot be read.
    std::optional<DatRecording> saveThroughButton(const QString &name) {
        const QString path = dir_.filePath(name);
        w_->askFile = [path](bool, const QString &) { return path; };
        w_->btnSaveClick();
        QString error;
        auto saved = loadDat(path, &error);
        if (!saved) qWarning() << error;
        return saved;
    }
    int lampColor(int i) const { return w_->StaLampList.at(i)->property("lampColor").toInt(); }
    QRect plot() const { return w_->Chart1->plotRect().toRect(); }
    bool connectDrive() {
        w_->btnConnClick();
        return QTest::qWaitFor([&] { return w_->btnRun->isEnabled(); }, kConnectWaitMs);
    }
    // A click on the enable box of channel row `row`, where the user clicks it.
    void clickEnableBox(int row) {
        QTableWidget *grid = w_->StringGrid1;
        QStyleOptionViewItem opt;
        opt.rect = grid->visualRect(grid->model()->index(row, GRID_COL1_EN));
        opt.features = QStyleOptionViewItem::HasCheckIndicator;
        opt.widget = grid;
        const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    }
    Qt::CheckState enableBox(int row) const { return w_->StringGrid1->item(row, GRID_COL1_EN)->checkState(); }
    // Every channel row as the user set it: enable box, variable, gain, sign, variable index.
    QStringList channelRows() const {
        QStringList rows;
        for (int r = 0; r < kScopeChannels; ++r) {
            QStringList cells{QString::number(int(enableBox(r)))};
            for (int c : {GRID_COL4_STATUS, GRID_COL5_GAIN, GRID_COL6_SIGN, GRID_COL7_STATUS_IDX})
                cells << w_->StringGrid1->item(r, c)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString recordDir() const { return dir_.filePath(QStringLiteral("dat/temp")); }
    qint64 statusFileSize() const {
        return QFileInfo(ScopeRecorder::fileName(recordDir(), kRecordFiles)).size();
    }
    // The recording folder as a run that a crash cut short leaves it: `samples` samples of the default
    // channel set, sample n holding the word n in every file.
    bool leaveInterruptedRun(int samples) {
        QByteArray words;
        for (int n = 0; n < samples; ++n) words.append(char(n & 0xFF)).append(char((n >> 8) & 0xFF));
        QString error;
        bool ok = QDir().mkpath(recordDir());
        for (int f = 1; f <= kRecordFiles && ok; ++f)
            ok = writeFileAtomically(ScopeRecorder::fileName(recordDir(), f), words, &error);
        ok = ok && writeFileAtomically(ScopeRecorder::runInfoName(recordDir()),
                                       "[Run]\nState=running\nEnabled=1,1,1,1,1,1,1,1\n"
                                       "Indexes=0,1,2,3,4,5,6,7\nInterval=100\n",
                                       &error);
        if (!ok) qWarning() << error;
        return ok && ScopeRecorder::interruptedRunPresent(recordDir());
    }
    // The adapter unplugged, as the link reports it: portLost with the system's words, and the port
    // closed.
    void losePort() {
        emit link_.pub->link().portLost(link_.g->StSwPr.STRCOMPORT + QStringLiteral(": No such device"));
        link_.pub->CloseComPort();
    }
    // Runs until `samples` samples are in, then stops.
    bool shortRun(int samples) {
        w_->btnRunClick();
        const bool ok =
            QTest::qWaitFor([&] { return w_->acquisition().store().statusCount() >= samples; }, kRunWaitMs);
        w_->btnStopClick();
        return ok;
    }
};

}  // namespace scopewin
