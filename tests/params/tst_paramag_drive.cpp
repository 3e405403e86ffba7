// The Parameters Manage window's drive side against the simulator on a pseudo-terminal, driven
// through its real widgets offscreen: Connect Drive, Read Drive with its progress window and
// Cancel, Write Drive through the write-selection dialog and "Read Drive Again?", a second
// connect to another drive, hiding the window, the Fast read box and the Help menu. Dialogs and
// messages are answered through the window's hooks, so no test meets a modal box.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <optional>

#include "files/inifile.h"
#include "files/languagefile.h"
#include "link/registers.h"
#include "link/settings.h"
#include "link/tfmpublic.h"
#include "parafixture.h"
#include "paramagfixture.h"
#include "params/choicedialogs.h"
#include "params/driveident.h"
#include "params/drivesession.h"
#include "params/fminput.h"
#include "params/fmparamag.h"
#include "params/fmprogress.h"
#include "params/fmwrsel.h"
#include "sim/drivesim.h"
#include "sim/netfront.h"
#include "sim/portline.h"
#include "simtable.h"
#include "tests/common/eventwait.h"
#include "tests/common/quicktiming.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

namespace {

using simtable::kReadAllMs;
using simtable::kWaitMs;

const sim::ParamSet &simSet() {
    return simtable::builtInSet();
}

// The window with every dialog, the simulator behind it (115200 8N1, answers unpaced), the drive link's
// short pauses, a current directory of its own, and hooks that record messages and answer the
// dialogs: Write Set takes `source`, "Read Drive Again?" takes `readAgain`.
struct Window : ParaMagParts {
    sim::DriveSim sim;
    std::unique_ptr<sim::NetFront> front;  // the simulator on the loopback address, when started so
    QTemporaryDir dir;
    TFmWrSet writeSet;
    TFmWrSel writeSel;
    TFmWrFin writeFin;
    TFmProgress progress;
    QDialog about;
    std::unique_ptr<TfmParaMag> w;
    QStringList messages;
    QList<QUrl> opened;
    int source = TABLE_DR;
    int offered = -1;  // the source the write dialog came up with
    TfmParaMag::ChangesAnswer changesAnswer = TfmParaMag::ChangesAnswer::Cancel;  // to "save the changes?"
    int readAgain = kMrCancel;
    int finShown = 0;
    int comSetupStored = 0;

    // On the simulator's pseudo-terminal, or with `net` through its network front on 127.0.0.1.
    bool start(std::optional<sim::NetProtocol> net = std::nullopt) {
        QString error;
        if (!sim.start(&error)) {
            qWarning() << error;
            return false;
        }
        g.CurDir = dir.path();
        g.DataDir = dir.path();
        g.StSwPr.STRCOMPORT = sim.slavePath();
        g.StSwPr.ENBAUDRATE = BDRT_115200;
        g.StSwPr.ENSTOPBITS = 0;
        sim.setLine(sim::lineOptionsOf(g.StSwPr));
        if (net) {
            front = sim::makeNetFront(sim, *net);
            if (!front->listen(QStringLiteral("127.0.0.1"), 0, &error)) {
                qWarning() << error;
                return false;
            }
            chooseTransport(g.StSwPr, *transportForScheme(sim::netProtocolScheme(*net)));
            g.StSwPr.STRNETHOST = QStringLiteral("127.0.0.1");
            g.StSwPr.SLNETPORT = front->port();
        }
        w = std::make_unique<TfmParaMag>(g, pub, texts, nullptr, quick::kDrive);
        w->setDialogs(&input, &closeFile, &compareMode, &save);
        w->setDriveDialogs(&writeSet, &writeSel, &writeFin, &progress, &about);
        w->showMessage = [this](const QString &text) { messages << text; };
        w->askSaveChanges = [this](const QString &text) {
            messages << text;
            return changesAnswer;
        };
        w->openDocument = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        w->storeComSetup = [this] {
            ++comSetupStored;
            return FileResult{};
        };
        w->execDialog = [this](QDialog *d) {
            if (d == &writeSet) {
                offered = writeSet.itemIndex();
                writeSet.group()->setItemIndex(source);
                return kMrOk;
            }
            if (d == &writeFin) {
                ++finShown;
                return readAgain;
            }
            return kMrCancel;
        };
        w->setWindowState(Qt::WindowNoState);
        w->resize(1100, 720);
        w->show();
        return true;
    }
    bool connectDrive() {
        w->btnConnDrv->click();
        return eventwait::until([this] { return w->logic().driveConnected(); }, kWaitMs);
    }
    // Read Drive with Fast read on, to its end: true when the Drive table was loaded.
    bool readAll() {
        w->ckbFastRead->setChecked(true);
        QSignalSpy ended(&w->session(), &DriveSession::readEnded);
        w->btnRdDr->click();
        if (!ended.wait(kReadAllMs)) return false;
        return ended.at(0).at(0).toBool();
    }
    QString label(const QString &name) const { return w->findChild<QLabel *>(name)->text(); }
    const ParaTable &drive() { return w->logic().tables().Dr(); }
};

ParaTable expectedTable() {
    return simtable::builtInTable();
}

// First writable row with one decimal whose minimum differs from its value, and the raw value to
// give it.
int writableRow(const ParaTable &t, UWORD *newRaw) {
    for (int i = 0; i < t.rowCount(); ++i) {
        const ParaRecord &r = t.ParaArray[size_t(i)];
        const sim::Param &p = simSet().params()[size_t(i)];
        if (r.PR_ATT != kWritable || r.PR_DOT != QStringLiteral("1") || p.min == p.value || isHidden(r))
            continue;
        *newRaw = p.min;
        return i;
    }
    return -1;
}

}  // namespace

class TestParaMagDrive : public QObject {
    Q_OBJECT
  private slots:
    void connectAndReadAll_data();
    void connectAndReadAll();
    void cancelRead();
    void writeTickedRowsThenReadAgain();
    void rereadKeepsTheGroupAndOffersAName();
    void cancelWrite();
    void secondConnectToAnotherDrive();
    void anotherDriveAsksForChangedTable_data();
    void anotherDriveAsksForChangedTable();
    void hideDisconnects();
    void failureMessageMayEndTheWindow_data();
    void failureMessageMayEndTheWindow();
    void connectFails_data();
    void connectFails();
    void writeRefused_data();
    void writeRefused();
    void writeSelectionRefusesValues();
    void fastReadStored();
    void helpOpensManual_data();
    void helpOpensManual();
    void jobsOverTheNetwork_data();
    void jobsOverTheNetwork();
    void connectionClosedMidReadAll_data();
    void connectionClosedMidReadAll();
    void busyDriveSaidInProgress();
};

void TestParaMagDrive::connectAndReadAll_data() {
    QTest::addColumn<int>("langId");
    QTest::addColumn<QString>("firstLabel");
    QTest::newRow("Chinese") << 0 << QStringLiteral("Pr[00-00] 已读取.");
    QTest::newRow("English") << 1 << QStringLiteral("Pr[00-00] Read.");
}

void TestParaMagDrive::connectAndReadAll() {
    QFETCH(int, langId);
    QFETCH(QString, firstLabel);
    Window win;
    win.g.UbLangId = UBYTE(langId);
    QVERIFY(win.start());
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Not connected"));
    QVERIFY(!win.w->btnRdDr->isEnabled());
    QVERIFY(win.connectDrive());
    // The port, its line settings and the drive's model.
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Connected: %1 115200 8N1, %2")
                                              .arg(win.sim.slavePath(), expectedTable().DrInfo.MODEL));
    QVERIFY(win.w->btnRdDr->isEnabled());
    QVERIFY(!win.w->btnConnDrv->isEnabled());
    const ParaTable want = expectedTable();
    // Identification alone fills what it knows of the Drive panel.
    QCOMPARE(win.label("lblDrB1"), want.DrInfo.MODEL);
    QCOMPARE(win.label("lblDrB4"), want.DrInfo.RTVOL);
    QCOMPARE(win.label("lblDrB5"), want.DrInfo.HP);

    QSignalSpy progress(&win.w->session(), &DriveSession::progress);
    win.w->ckbFastRead->setChecked(true);
    win.w->btnRdDr->click();
    QVERIFY(win.progress.isVisible());
    QVERIFY(progress.wait(kWaitMs));
    QCOMPARE(win.progress.lblConst1->text(), firstLabel);
    EVENTWAIT_VERIFY(win.w->logic().readFlag(TABLE_DR), kReadAllMs);
    QTRY_VERIFY(!win.progress.isVisible());
    QCOMPARE(win.progress.ProgressBar1->value(), want.rowCount());
    QVERIFY(win.messages.isEmpty());

    // The Drive table equals the simulator's set, shown with every group and the Drive page.
    QCOMPARE(win.drive().rowCount(), want.rowCount());
    for (int i = 0; i < want.rowCount(); ++i)
        QCOMPARE(win.drive().ParaArray[size_t(i)], want.ParaArray[size_t(i)]);
    QCOMPARE(win.drive().DrInfo, want.DrInfo);
    QCOMPARE(win.w->PageControl->currentIndex(), int(TABLE_DR));
    QVERIFY(win.w->StrGridDr->isVisible() && win.w->StrGridDr->isEnabled());
    int shown = 0;
    for (const ParaRecord &r : want.ParaArray) shown += isHidden(r) ? 0 : 1;
    QCOMPARE(win.w->StrGridDr->model()->rowCount(), want.GpsNum + shown);
    for (int c : {10, 11, 12}) QVERIFY(win.w->StrGridDr->isColumnHidden(c));
    QVERIFY(!win.w->StrGridDr->isColumnHidden(9));
    QTreeWidgetItem *node = win.w->tvGpDesp->topLevelItem(TABLE_DR);
    QCOMPARE(node->childCount(), want.GpsNum + 1);
    QVERIFY(node->child(0)->isSelected());
    for (int g = 0; g < want.GpsNum; ++g) QCOMPARE(node->child(g + 1)->text(0), groupName(g));
    // The whole identification, version and rated current included, once the table is read.
    QCOMPARE(win.label("lblDrB2"), want.DrInfo.VERSION + u' ' + want.DrInfo.SUBVER1 + want.DrInfo.SUBVER2);
    QCOMPARE(win.label("lblDrB3"), want.DrInfo.RTCUR);
    QVERIFY(win.label("lblDrB3").endsWith(u'A'));
    QCOMPARE(win.label("lblDrD3"), QStringLiteral("%1").arg(want.DriveModel, 2, 10, QLatin1Char('0')));
    QVERIFY(win.w->btnWrDr->isEnabled() && win.w->btnSaveFile->isEnabled());
    // A tick marks the Drive table changed: Read Drive asks first, and Cancel reads nothing.
    QCOMPARE(win.w->PageControl->tabText(TABLE_DR), QStringLiteral("Drive"));
    win.w->logic().setTick(TABLE_DR, want.rowOf(1, 0), true);
    win.w->sync();
    QCOMPARE(win.w->PageControl->tabText(TABLE_DR), QStringLiteral("Drive *"));
    win.w->btnRdDr->click();
    QCOMPARE(win.messages.size(), 1);
    QVERIFY(win.messages.first().startsWith(QStringLiteral("Drive has changes")));
    QVERIFY(!win.w->session().reading());
    QVERIFY(!win.progress.isVisible());
}

void TestParaMagDrive::cancelRead() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QSignalSpy ended(&win.w->session(), &DriveSession::readEnded);
    QSignalSpy progress(&win.w->session(), &DriveSession::progress);
    win.w->btnRdDr->click();  // Fast read off: 60 ms per parameter leaves time to cancel
    QVERIFY(progress.wait(kWaitMs));
    // While it reads, the status bar says so.
    const QString line =
        QStringLiteral("%1 115200 8N1, %2").arg(win.sim.slavePath(), expectedTable().DrInfo.MODEL);
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Reading parameters: ") + line);
    win.progress.btnCancel->click();
    EVENTWAIT_COMPARE(ended.size(), 1, kWaitMs);
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Connected: ") + line);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY(!win.progress.isVisible());
    QVERIFY(!win.w->logic().readFlag(TABLE_DR));
    QVERIFY(!win.w->StrGridDr->isVisible());
    QCOMPARE(win.w->tvGpDesp->topLevelItem(TABLE_DR)->childCount(), 0);
    QCOMPARE(win.messages.size(), 1);
    QVERIFY2(win.messages.at(0).contains(QStringLiteral("cancelled")), qPrintable(win.messages.at(0)));
    // Still connected: a new read runs to its end.
    QVERIFY(win.w->btnRdDr->isEnabled());
    QVERIFY(win.readAll());
}

// Reading the drive again keeps the group and the row the user was looking at; saving the read
// offers the drive's model and the day as the name.
void TestParaMagDrive::rereadKeepsTheGroupAndOffersAName() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    QTreeWidgetItem *group = win.w->tvGpDesp->topLevelItem(TABLE_DR)->child(3);
    QVERIFY(group);
    win.w->tvGpDesp->setCurrentItem(group);
    QCOMPARE(win.w->logic().selected(), (TreeNode{TABLE_DR, 3}));
    QTableView *grid = win.w->StrGridDr;
    QVERIFY(grid->model()->rowCount() > 3);
    grid->setCurrentIndex(grid->model()->index(2, COL_DATA));

    QVERIFY(win.readAll());
    QCOMPARE(win.w->logic().selected(), (TreeNode{TABLE_DR, 3}));
    QCOMPARE(win.w->tvGpDesp->currentItem(), win.w->tvGpDesp->topLevelItem(TABLE_DR)->child(3));
    QCOMPARE(win.w->logic().grid(TABLE_DR).lines.front().group, 2);
    QCOMPARE(grid->currentIndex().row(), 2);

    const auto answer = win.w->execDialog;
    win.w->execDialog = [&](QDialog *d) {
        if (d != &win.save) return answer(d);
        win.save.group()->setItemIndex(TABLE_DR);
        return kMrOk;
    };
    QString offered;
    win.w->askFile = [&](bool, const QString &suggested) {
        offered = suggested;
        return QString();
    };
    win.w->btnSaveFile->click();
    QCOMPARE(offered, win.drive().DrInfo.MODEL + QLatin1Char('_') +
                          QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".xml"));
}

void TestParaMagDrive::writeTickedRowsThenReadAgain() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    ParaTable t = win.drive();  // changed by hand below, then put back as the Drive table
    UWORD newRaw = 0;
    const int row = writableRow(t, &newRaw);
    QVERIFY(row > 0);
    const UWORD attr = simSet().params()[size_t(row)].attr;
    // Ticked: a read-only row (listed, never sent), the changed row, and a row unticked in the dialog.
    const int readOnly = t.rowOf(0, 0);
    QCOMPARE(t.ParaArray[size_t(readOnly)].PR_ATT, kReadOnly);
    int untick = row + 1;
    while (t.ParaArray[size_t(untick)].PR_ATT != kWritable) ++untick;
    const quint16 untickAddr = simSet().params()[size_t(untick)].address();
    const quint16 untickBefore = win.sim.reg(untickAddr);
    t.ParaArray[size_t(readOnly)].PR_CHK = kChecked;
    t.ParaArray[size_t(row)].PR_CHK = kChecked;
    t.ParaArray[size_t(row)].PR_DATA = NumbToStr(newRaw, attr);
    t.ParaArray[size_t(untick)].PR_CHK = kChecked;
    win.w->logic().loadTable(TABLE_DR, t);
    win.w->sync();

    win.readAgain = kMrOk;
    win.w->btnWrDr->click();
    QVERIFY(win.writeSel.isVisible());
    QTableWidget *grid = win.writeSel.StrGdWrChk;
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 1)->text(), t.ParaArray[size_t(readOnly)].PR_NO);
    // Untick the third line: its row of the source table follows.
    const QRect cell = grid->visualItemRect(grid->item(2, COL_CHK));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid->item(2, COL_CHK)->text(), kUnchecked);
    QCOMPARE(win.drive().ParaArray[size_t(untick)].PR_CHK, kUnchecked);

    QSignalSpy written(&win.w->session(), &DriveSession::writeEnded);
    QSignalSpy readEnded(&win.w->session(), &DriveSession::readEnded);
    win.writeSel.btnOk->click();
    QVERIFY(!win.writeSel.btnOk->isEnabled());  // no second start while writing
    QVERIFY(win.writeSel.pgb1->isVisible());
    QCOMPARE(win.writeSel.pgb1->maximum(), 1);
    QVERIFY(written.wait(kWaitMs));
    QCOMPARE(written.at(0).at(0).toBool(), true);
    QVERIFY(!win.writeSel.isVisible());
    QCOMPARE(win.sim.reg(simSet().params()[size_t(row)].address()), newRaw);
    QCOMPARE(win.sim.reg(untickAddr), untickBefore);
    // "Write Done! Read Drive Again?" Ok reads the drive again, which shows the new value.
    QTRY_COMPARE(win.finShown, 1);
    QVERIFY(readEnded.wait(kReadAllMs));
    QCOMPARE(readEnded.at(0).at(0).toBool(), true);
    QCOMPARE(win.drive().ParaArray[size_t(row)].PR_DATA, NumbToStr(newRaw, attr));
    QCOMPARE(win.drive().ParaArray[size_t(row)].PR_CHK, kUnchecked);
    QVERIFY(win.messages.isEmpty());
}

void TestParaMagDrive::cancelWrite() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    // Every writable row ticked with the value it has: 60 ms apiece leaves time to cancel.
    win.w->ckbSelAllDr->click();
    const int total = DriveLink::writeCount(win.drive());
    QVERIFY(total > 10);
    win.w->btnWrDr->click();
    QVERIFY(win.writeSel.isVisible());
    QSignalSpy written(&win.w->session(), &DriveSession::writeEnded);
    QSignalSpy progress(&win.w->session(), &DriveSession::progress);
    win.writeSel.btnOk->click();
    QVERIFY(progress.wait(kWaitMs));
    QVERIFY2(win.w->StatusPanel0->text().startsWith(QStringLiteral("Writing parameters: ")),
             qPrintable(win.w->StatusPanel0->text()));
    win.writeSel.btnCancel->click();
    EVENTWAIT_COMPARE(written.size(), 1, kWaitMs);
    QCOMPARE(written.at(0).at(0).toBool(), false);
    QVERIFY(!win.writeSel.isVisible());
    QVERIFY(progress.size() < total);
    QCOMPARE(win.finShown, 0);
    QCOMPARE(win.messages.size(), 1);
    QVERIFY2(win.messages.at(0).contains(QStringLiteral("cancelled")), qPrintable(win.messages.at(0)));
    QVERIFY(!win.w->session().writing());
    QVERIFY(win.w->btnRdDr->isEnabled());
}

void TestParaMagDrive::secondConnectToAnotherDrive() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    const ParaTable read = win.drive();
    // The same drive again keeps the table.
    win.w->btnCloseCom->click();
    QVERIFY(!win.w->logic().driveConnected());
    QVERIFY(win.connectDrive());
    QVERIFY(win.w->logic().readFlag(TABLE_DR));
    QVERIFY(win.messages.isEmpty());
    // Another model: flag, grid and tree go, and the user is told.
    win.w->btnCloseCom->click();
    win.sim.setReg(reg::DRIVE_TYPE, UWORD((read.DriveType << 8) | UBYTE(read.DriveModel + 2)));
    QVERIFY(win.connectDrive());
    QVERIFY(!win.w->logic().readFlag(TABLE_DR));
    QVERIFY(!win.w->StrGridDr->isVisible());
    QCOMPARE(win.w->tvGpDesp->topLevelItem(TABLE_DR)->childCount(), 0);
    QCOMPARE(win.messages.size(), 1);
    QCOMPARE(win.label("lblDrB5"), driveHpText(UBYTE(read.DriveModel + 2)));
    QVERIFY(!win.w->btnWrDr->isEnabled());
}

void TestParaMagDrive::anotherDriveAsksForChangedTable_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel keeps the table") << int(TfmParaMag::ChangesAnswer::Cancel);
    QTest::newRow("discard clears it") << int(TfmParaMag::ChangesAnswer::Discard);
}

// A changed Drive table is not cleared unasked when another model is connected: Cancel keeps it
// and disconnects the drive, Discard clears it as for an unchanged table.
void TestParaMagDrive::anotherDriveAsksForChangedTable() {
    QFETCH(int, answer);
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    const ParaTable read = win.drive();
    win.w->logic().setTick(TABLE_DR, read.rowOf(0, 2), true);
    QVERIFY(win.w->logic().changed(TABLE_DR));
    win.w->btnCloseCom->click();
    win.sim.setReg(reg::DRIVE_TYPE, UWORD((read.DriveType << 8) | UBYTE(read.DriveModel + 2)));
    win.changesAnswer = TfmParaMag::ChangesAnswer(answer);
    win.w->btnConnDrv->click();
    QVERIFY(eventwait::until([&win] { return !win.messages.isEmpty(); }, kWaitMs));
    QVERIFY2(win.messages.at(0).contains(QStringLiteral("Drive table will be cleared")),
             qPrintable(win.messages.at(0)));
    if (answer == int(TfmParaMag::ChangesAnswer::Cancel)) {
        QVERIFY(win.w->logic().readFlag(TABLE_DR));
        QVERIFY(win.w->logic().changed(TABLE_DR));
        QVERIFY(!win.w->logic().driveConnected());
        QVERIFY(!win.w->session().link().isOpen());
        QCOMPARE(win.messages.size(), 1);
    } else {
        QVERIFY(eventwait::until([&win] { return win.messages.size() == 2; }, kWaitMs));
        QVERIFY(!win.w->logic().readFlag(TABLE_DR));
        QVERIFY(win.w->logic().driveConnected());
    }
}

void TestParaMagDrive::hideDisconnects() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    win.w->hide();
    QVERIFY(!win.w->logic().driveConnected());
    QVERIFY(!win.w->session().link().isOpen());
    QCOMPARE(win.comSetupStored, 1);
    win.w->show();
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Not connected"));
    QVERIFY(win.w->btnConnDrv->isEnabled());
    QVERIFY(!win.w->btnRdDr->isEnabled());
}

// The message of a failure may be answered by closing the window, or by destroying it (a modal box
// runs the event loop, in which that can happen): by then the link has returned from the answer and
// is idle, so nothing of the window, its session or its link runs on in what is gone, and the port
// is free for the next user.
void TestParaMagDrive::failureMessageMayEndTheWindow_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void TestParaMagDrive::failureMessageMayEndTheWindow() {
    QFETCH(bool, destroy);
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QString told;
    win.w->showMessage = [&win, &told, destroy](const QString &text) {
        told = text;
        if (destroy)
            win.w.reset();
        else
            win.w->close();
    };
    win.sim.setFault(sim::Fault::NoAnswer);
    win.w->ckbFastRead->setChecked(true);
    win.w->btnRdDr->click();
    EVENTWAIT_VERIFY(!told.isEmpty(), kWaitMs);
    QVERIFY2(told.contains(QStringLiteral("No answer")), qPrintable(told));
    QCOMPARE(bool(win.w), !destroy);
    // The port was let go: a link of its own opens it and identifies the drive.
    win.sim.setFault(sim::Fault::None);
    DriveLink next;
    QSignalSpy identified(&next, &DriveLink::identified);
    QVERIFY(next.connectDrive(win.g.StSwPr).ok());
    QVERIFY(identified.wait(kWaitMs));
}

Q_DECLARE_METATYPE(sim::Fault)
Q_DECLARE_METATYPE(sim::NetProtocol)

namespace {
// The TCP protocols, and with `udp` RTU over UDP, which has no connection to lose.
void addProtocolRows(bool udp = false) {
    QTest::addColumn<sim::NetProtocol>("protocol");
    QTest::newRow("tcp") << sim::NetProtocol::ModbusTcp;
    QTest::newRow("rtu-tcp") << sim::NetProtocol::RtuOverTcp;
    if (udp) QTest::newRow("rtu-udp") << sim::NetProtocol::RtuOverUdp;
}
}  // namespace

// Connect, fast read and write through a device server or gateway: the same window, the status
// naming the address. Station 255 reaches the drive through unit id 1 on Modbus TCP.
void TestParaMagDrive::jobsOverTheNetwork_data() {
    addProtocolRows(true);
}

void TestParaMagDrive::jobsOverTheNetwork() {
    QFETCH(sim::NetProtocol, protocol);
    Window win;
    QVERIFY(win.start(protocol));
    QVERIFY(win.connectDrive());
    const QString address =
        QStringLiteral("%1://127.0.0.1:%2").arg(sim::netProtocolScheme(protocol)).arg(win.front->port());
    QCOMPARE(win.w->StatusPanel0->text(),
             QStringLiteral("Connected: %1, %2").arg(address, expectedTable().DrInfo.MODEL));
    QVERIFY(win.readAll());
    const ParaTable want = expectedTable();
    QCOMPARE(win.drive().rowCount(), want.rowCount());
    for (int i = 0; i < want.rowCount(); ++i)
        QCOMPARE(win.drive().ParaArray[size_t(i)], want.ParaArray[size_t(i)]);

    ParaTable t = win.drive();
    UWORD newRaw = 0;
    const int row = writableRow(t, &newRaw);
    QVERIFY(row > 0);
    t.ParaArray[size_t(row)].PR_CHK = kChecked;
    t.ParaArray[size_t(row)].PR_DATA = NumbToStr(newRaw, simSet().params()[size_t(row)].attr);
    win.w->logic().loadTable(TABLE_DR, t);
    win.w->sync();
    QSignalSpy written(&win.w->session(), &DriveSession::writeEnded);
    win.w->btnWrDr->click();
    QVERIFY(win.writeSel.isVisible());
    win.writeSel.btnOk->click();
    QVERIFY(written.wait(kWaitMs));
    QCOMPARE(written.at(0).at(0).toBool(), true);
    QCOMPARE(win.sim.reg(simSet().params()[size_t(row)].address()), newRaw);
    QVERIFY2(win.messages.isEmpty(), qPrintable(win.messages.join(u'\n')));
}

// The device server goes during Read Drive: the read stops and says so, naming the address, the
// Drive table is not changed and the window is no longer connected, as when an adapter is unplugged.
void TestParaMagDrive::connectionClosedMidReadAll_data() {
    addProtocolRows();
}

void TestParaMagDrive::connectionClosedMidReadAll() {
    QFETCH(sim::NetProtocol, protocol);
    Window win;
    QVERIFY(win.start(protocol));
    QVERIFY(win.connectDrive());
    QSignalSpy ended(&win.w->session(), &DriveSession::readEnded);
    QSignalSpy progress(&win.w->session(), &DriveSession::progress);
    win.w->btnRdDr->click();  // Fast read off: 60 ms per parameter, long enough to be cut
    QVERIFY(progress.wait(kWaitMs));
    win.front->stop();
    EVENTWAIT_COMPARE(ended.size(), 1, kWaitMs);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    EVENTWAIT_COMPARE(win.messages.size(), 1, kWaitMs);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(win.front->port());
    QVERIFY2(win.messages.at(0).contains(address) && win.messages.at(0).contains(QStringLiteral("closed")),
             qPrintable(win.messages.at(0)));
    QVERIFY(!win.progress.isVisible());
    QVERIFY(!win.w->logic().readFlag(TABLE_DR));
    QVERIFY(!win.w->session().link().isOpen());
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Not connected"));
    QVERIFY(win.w->btnConnDrv->isEnabled());
    QVERIFY(!win.w->btnRdDr->isEnabled());
}

void TestParaMagDrive::connectFails_data() {
    QTest::addColumn<bool>("portExists");
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<QString>("says");
    // A port that cannot be opened shows Msg[0]; no answer during identification closes the port.
    QTest::newRow("port cannot open") << false << sim::Fault::None << QStringLiteral("Msg0");
    QTest::newRow("no answer") << true << sim::Fault::NoAnswer << QStringLiteral("identification");
}

void TestParaMagDrive::connectFails() {
    QFETCH(bool, portExists);
    QFETCH(sim::Fault, fault);
    QFETCH(QString, says);
    Window win;
    QVERIFY(win.start());
    if (!portExists) win.g.StSwPr.STRCOMPORT = win.dir.filePath(QStringLiteral("no-such-port"));
    win.sim.setFault(fault);
    win.w->btnConnDrv->click();
    EVENTWAIT_COMPARE(win.messages.size(), 1, kWaitMs);
    QVERIFY2(win.messages.at(0).contains(says), qPrintable(win.messages.at(0)));
    QVERIFY(!win.w->session().link().isOpen());
    QVERIFY(win.w->btnConnDrv->isEnabled());
    QVERIFY(!win.w->btnRdDr->isEnabled());
    QCOMPARE(win.w->StatusPanel0->text(), QStringLiteral("Not connected"));
}

void TestParaMagDrive::writeRefused_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("fileType");  // File1: 0 a small file of other groups, else the drive's
                                        // own table under this drive type
    QTest::addColumn<QString>("says");
    QTest::newRow("Drive table, drive disconnected meanwhile")
        << false << int(TABLE_DR) << 0 << QStringLiteral("not connected");
    QTest::newRow("file of other groups") << true << int(TABLE_F1) << 0 << QStringLiteral("parameter groups");
    QTest::newRow("file of another drive type")
        << true << int(TABLE_F1) << 0x12
        << QStringLiteral("(drive type 18, model 15), but the connected drive");
}

void TestParaMagDrive::writeRefused() {
    QFETCH(bool, connected);
    QFETCH(int, source);
    QFETCH(int, fileType);
    QFETCH(QString, says);
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    ParaTable file = fixture::table({2, 1});
    file.ParaArray[1].PR_CHK = kChecked;
    if (fileType) {
        file = win.drive();
        file.DriveType = UBYTE(fileType);
        file.ParaArray[size_t(file.rowOf(0, 2))].PR_CHK = kChecked;
    }
    win.w->logic().loadTable(TABLE_F1, file);
    const int writable = win.drive().rowOf(0, 2);
    QCOMPARE(win.drive().ParaArray[size_t(writable)].PR_ATT, kWritable);
    win.w->logic().setTick(TABLE_DR, writable, true);
    win.w->sync();

    win.source = source;
    // The source dialog offers the table on screen.
    win.w->PageControl->setCurrentIndex(source);
    QVERIFY(win.w->btnWrDr->isEnabled());
    win.w->btnWrDr->click();
    QCOMPARE(win.offered, source);
    QVERIFY(win.writeSel.isVisible());
    // The link went while the selection was on screen; without a drive Write Drive is disabled.
    if (!connected) win.w->btnCloseCom->click();
    QCOMPARE(win.w->btnWrDr->isEnabled(), connected);
    const quint64 served = win.sim.requestsServed();
    win.writeSel.btnOk->click();
    QCOMPARE(win.messages.size(), 1);
    QVERIFY2(win.messages.at(0).contains(says), qPrintable(win.messages.at(0)));
    QVERIFY(win.writeSel.btnOk->isEnabled());
    QVERIFY(!win.writeSel.pgb1->isVisible());
    QVERIFY(!win.w->session().writing());
    QCOMPARE(win.sim.requestsServed(), served);
}

// Ticked rows whose values cannot be written are marked in the write selection, with the reason,
// and Ok stays disabled until they are corrected or unticked; nothing is sent meanwhile.
void TestParaMagDrive::writeSelectionRefusesValues() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(win.connectDrive());
    QVERIFY(win.readAll());
    ParaTable file = win.drive();
    UWORD newRaw = 0;
    const int good = writableRow(file, &newRaw);
    QVERIFY(good > 0);
    file.ParaArray[size_t(good)].PR_CHK = kChecked;
    file.ParaArray[size_t(good)].PR_DATA = NumbToStr(newRaw, simSet().params()[size_t(good)].attr);
    int bad = good + 1;
    while (file.ParaArray[size_t(bad)].PR_ATT != kWritable || isHidden(file.ParaArray[size_t(bad)])) ++bad;
    file.ParaArray[size_t(bad)].PR_CHK = kChecked;
    file.ParaArray[size_t(bad)].PR_DATA = QStringLiteral("abc");
    win.w->logic().loadTable(TABLE_F1, file);
    win.w->sync();
    const quint64 served = win.sim.requestsServed();

    win.source = TABLE_F1;
    win.w->btnWrDr->click();
    QVERIFY(win.writeSel.isVisible());
    QTableWidget *grid = win.writeSel.StrGdWrChk;
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(1, COL_PRNO)->text(), file.ParaArray[size_t(bad)].PR_NO);
    QCOMPARE(grid->item(1, COL_PRNO)->background().color(), QColor(255, 205, 205));
    QVERIFY2(grid->item(1, COL_DATA)->toolTip().contains(QStringLiteral("\"abc\"")),
             qPrintable(grid->item(1, COL_DATA)->toolTip()));
    QCOMPARE(grid->item(0, COL_PRNO)->background().style(), Qt::NoBrush);
    QVERIFY(!win.writeSel.btnOk->isEnabled());
    QVERIFY(win.writeSel.lblRefused->isVisible());
    QVERIFY(win.writeSel.lblRefused->text().contains(file.ParaArray[size_t(bad)].PR_NO));
    // In Chinese the refusal and the row's reason come from the language file (ticking the good row
    // off and on again marks the rows anew).
    win.texts.Texts =
        LanguageFile(QStringLiteral(VELMORA_SOURCE_DIR "/config/simple chinese.ini"), languageCodec(0))
            .sectionTexts(QLatin1String(kUiTextSection));
    const QRect goodCell = grid->visualItemRect(grid->item(0, COL_CHK));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, goodCell.center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, goodCell.center());
    const QString badReason = file.ParaArray[size_t(bad)].PR_NO + QStringLiteral("：值“abc”");
    QVERIFY2(win.writeSel.lblRefused->text().startsWith(
                 QStringLiteral("有 1 个勾选的参数无法按当前值写入：\n  ") + badReason),
             qPrintable(win.writeSel.lblRefused->text()));
    QVERIFY2(win.writeSel.lblRefused->text().endsWith(
                 QStringLiteral("在这些值得到更正或其所在行取消勾选之前，不会向驱动器发送任何内容。")),
             qPrintable(win.writeSel.lblRefused->text()));
    QVERIFY2(grid->item(1, COL_DATA)->toolTip().startsWith(badReason),
             qPrintable(grid->item(1, COL_DATA)->toolTip()));
    win.texts.Texts.clear();
    // Unticking the row lets the rest be written.
    const QRect cell = grid->visualItemRect(grid->item(1, COL_CHK));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(win.writeSel.btnOk->isEnabled());
    QVERIFY(!win.writeSel.lblRefused->isVisible());
    QCOMPARE(grid->item(1, COL_PRNO)->background().style(), Qt::NoBrush);
    QCOMPARE(win.sim.requestsServed(), served);

    QSignalSpy written(&win.w->session(), &DriveSession::writeEnded);
    win.writeSel.btnOk->click();
    QVERIFY(written.wait(kWaitMs));
    QCOMPARE(written.at(0).at(0).toBool(), true);
    QCOMPARE(win.sim.reg(simSet().params()[size_t(good)].address()), newRaw);
    QCOMPARE(win.sim.requestsServed() - served, quint64(1));
}

void TestParaMagDrive::fastReadStored() {
    Window win;
    QVERIFY(win.start());
    QVERIFY(!win.w->ckbFastRead->isChecked());  // off by default
    const QString cfgPath = QDir(win.dir.path()).filePath(cfg::CONFIG_FILE);
    for (bool on : {true, false}) {
        win.w->ckbFastRead->click();
        QCOMPARE(loadSettings(cfgPath, win.dir.path()).BLFASTREAD, on);
    }
    win.w->ckbFastRead->click();
    // Shown from the stored setting when the window is shown again.
    win.w->hide();
    win.g.StSwPr = loadSettings(cfgPath, win.dir.path());
    win.w->show();
    QVERIFY(win.w->ckbFastRead->isChecked());
    QVERIFY(win.messages.isEmpty());
}

void TestParaMagDrive::helpOpensManual_data() {
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << true;
    QTest::newRow("missing") << false;
}

void TestParaMagDrive::helpOpensManual() {
    QFETCH(bool, present);
    Window win;
    QVERIFY(win.start());
    const QString manual = QDir(win.dir.path()).filePath(TfmParaMag::kManualName);
    if (present) {
        QFile f(manual);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    win.w->mnLv2Help->trigger();
    if (present) {
        QCOMPARE(win.opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
        QVERIFY(win.messages.isEmpty());
    } else {
        QVERIFY(win.opened.isEmpty());
        QCOMPARE(win.messages.size(), 1);
        QVERIFY(win.messages.at(0).contains(TfmParaMag::kManualName));
    }
}

// A drive that answers busy is waited for: the status bar says so during identification, the
// progress window during Read Drive.
void TestParaMagDrive::busyDriveSaidInProgress() {
    Window win;
    QVERIFY(win.start());
    win.sim.setFaultOnRequest(1, sim::Fault::Exception, 6);  // identification's first request
    QStringList status, labels;
    connect(&win.w->session(), &DriveSession::changed, win.w.get(), [&] {
        if (!win.w->session().busyText().isEmpty()) status << win.w->StatusPanel0->text();
    });
    connect(&win.w->session(), &DriveSession::busy, win.w.get(),
            [&] { labels << win.progress.lblConst1->text(); });
    QVERIFY(win.connectDrive());
    QCOMPARE(status.size(), 1);
    QVERIFY2(status.first().contains(QStringLiteral("Drive busy during identification")),
             qPrintable(status.first()));
    QVERIFY(!win.w->StatusPanel0->text().contains(QStringLiteral("busy")));
    const int n = expectedTable().rowOf(1, 2) + 1;  // read request n of Read Drive: 01-02
    win.sim.setFaultOnRequest(n, sim::Fault::Exception, 5);
    QVERIFY(win.readAll());
    QCOMPARE(labels.size(), 2);  // identification's, then Read Drive's
    QVERIFY2(labels.last().startsWith(QStringLiteral("Drive busy at parameter 01-02")),
             qPrintable(labels.last()));
    QVERIFY(win.messages.isEmpty());
}

QTEST_MAIN(TestParaMagDrive)
#include "tst_paramag_drive.moc"
