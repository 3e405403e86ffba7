// The Parameters Manage window's drive side against the simulator on a pseudo-terminal, driven
// through its real widgets offscreen: Connect Drive, Read Drive with its progress window and
// Cancel, a second connect to another drive, hiding the window, the links over the network and
// their loss, a busy drive, the Fast read box and the Help menu (the writes: tst_paramag_drivewrite).
// Dialogs and messages are answered through the window's hooks, so no test meets a modal box.
#include "paramagdrive.h"

using namespace paramagdrive;

class TestParaMagDrive : public QObject {
    Q_OBJECT
  private slots:
    void connectAndReadAll_data();
    void connectAndReadAll();
    void cancelRead();
    void secondConnectToAnotherDrive();
    void anotherDriveAsksForChangedTable_data();
    void anotherDriveAsksForChangedTable();
    void hideDisconnects();
    void failureMessageMayEndTheWindow_data();
    void failureMessageMayEndTheWindow();
    void connectFails_data();
    void connectFails();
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
