// The Parameters Manage window's Write Drive against the simulator on a pseudo-terminal, through
// its real widgets offscreen: the write-selection dialog, the ticked rows written and read again,
// Cancel, and the writes the window refuses. Dialogs and messages are answered through the window's
// hooks, so no test meets a modal box.
#include "paramagdrive.h"

using namespace paramagdrive;

class TestParaMagDriveWrite : public QObject {
    Q_OBJECT
  private slots:
    void writeTickedRowsThenReadAgain();
    void rereadKeepsTheGroupAndOffersAName();
    void cancelWrite();
    void writeRefused_data();
    void writeRefused();
    void writeSelectionRefusesValues();
};

void TestParaMagDriveWrite::writeTickedRowsThenReadAgain() {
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

// Reading the drive again keeps the group and the row the user was looking at; saving the read
// offers the drive's model and the day as the name.
void TestParaMagDriveWrite::rereadKeepsTheGroupAndOffersAName() {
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

void TestParaMagDriveWrite::cancelWrite() {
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

void TestParaMagDriveWrite::writeRefused_data() {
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

void TestParaMagDriveWrite::writeRefused() {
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
void TestParaMagDriveWrite::writeSelectionRefusesValues() {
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

QTEST_MAIN(TestParaMagDriveWrite)
#include "tst_paramag_drivewrite.moc"
