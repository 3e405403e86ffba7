// The Scope window, offscreen, with real widgets, against the drive simulator on a pseudo-terminal:
// connect (and its limit), the variable list, runs and their readings, the way into and out of the
// file view, and a port lost or a full disk during a run.
#include "link/usbserial.h"
#include "link/linktexts.h"
#include "scope/scopetexts.h"
#include "tests/common/hovertip.h"
#include "tests/common/quietwait.h"
#include "tests/core/fullvolume.h"
#include "tests/scope/scopewindowrig.h"

using namespace scopewin;

class TstScopeWindowLive : public ScopeWindowRig {
    Q_OBJECT

  private slots:
    void liveRunAgainstSimulator() {
        QVERIFY(connectDrive());
        QVERIFY(w_->StringGrid1->isEnabled());
        QCOMPARE(w_->cbbStatus->count(), w_->acquisition().variableList().size());
        QCOMPARE(w_->StringGrid1->item(0, GRID_COL1_EN)->checkState(), Qt::Checked);
        QCOMPARE(w_->StringGrid1->item(3, GRID_COL4_STATUS)->text(), variableName(3));
        // Status cell: the list over the cell; choosing variable 5 sets the row.
        w_->StringGrid1->setCurrentCell(7, GRID_COL4_STATUS);
        QVERIFY(w_->cbbStatus->isVisible());
        w_->cbbStatus->hidePopup();
        w_->cbbStatus->setCurrentIndex(5);
        emit w_->cbbStatus->activated(5);
        QCOMPARE(w_->StringGrid1->item(7, GRID_COL7_STATUS_IDX)->text(), QStringLiteral("5"));
        QCOMPARE(w_->StringGrid1->item(7, GRID_COL6_SIGN)->text(), STR_SIGN[GetSignIdx(5)]);

        w_->btnRunClick();
        QVERIFY(w_->btnStop->isEnabled());
        QVERIFY(!w_->btnRun->isEnabled() && !w_->btnSave->isEnabled() && !w_->btnVerLine->isEnabled());
        QVERIFY(!w_->StringGrid1->isEnabled());
        const SampleStore &store = w_->acquisition().store();
        QVERIFY(QTest::qWaitFor([&] { return store.statusCount() >= 5; }, kRunWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!w_->EditList.at(0)->text().isEmpty(), kRunWaitMs);
        QVERIFY(lampColor(0) != int(LampColor::Blank));
        // The chart shows the moving 10 s window; pan and zoom do nothing while running.
        QValueAxis *x = w_->Chart1->axisX();
        QCOMPARE(x->max() - x->min(), kLiveSpanMs);
        const QRect p = plot();
        const qint64 before = qint64(x->max());
        drag(w_->Chart1->viewport(), p.topLeft() + QPoint(50, 20), p.topLeft() + QPoint(250, 120));
        QVERIFY(x->max() - x->min() == kLiveSpanMs && qint64(x->max()) >= before);

        w_->btnStopClick();
        QVERIFY(!w_->acquisition().running());
        QVERIFY(w_->btnRun->isEnabled() && !w_->btnStop->isEnabled() && !w_->btnConn->isEnabled());
        QVERIFY(w_->btnSettable->isChecked());
        QCOMPARE(lampColor(0), int(LampColor::Blank));
        const int samples = store.statusCount();

        // Save writes what the chart holds.
        const QString path = dir_.filePath(QStringLiteral("live.dat"));
        w_->askFile = [path](bool, const QString &) { return path; };
        w_->btnSaveClick();
        QString error;
        const auto saved = loadDat(path, &error);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(int(saved->status.size()), samples);
        QCOMPARE(saved->chset.UBSTAIDXARY[7], UBYTE(5));

        // View the file, then Connect returns to live, to the run of before, without a request.
        QVERIFY(w_->loadFile(path));
        const quint64 served = link_.sim->requestsServed();
        w_->btnConnClick();
        QVERIFY(w_->btnRun->isEnabled() && !w_->btnConn->isEnabled() && w_->cbbInterval->isEnabled());
        QCOMPARE(w_->Chart1->axisX()->max(), double(samples) * w_->acquisition().intervalMs());
        QVERIFY(w_->lineSeries.at(0)->count() > 0);
        // A request would have been answered within three ticks.
        QVERIFY(quiet::nothingWithin(3, std::chrono::milliseconds(kTickMs),
                                     [&] { return link_.sim->requestsServed() != served; }));
    }

    // The port panel's tip: the line statistics as they are when it shows, after a run; once the port
    // is lost, its reason first.
    void portTipShowsTheLineStatistics() {
        QVERIFY(connectDrive());
        QVERIFY(shortRun(5));
        // The poll in flight at Stop still ends.
        QTRY_VERIFY_WITH_TIMEOUT(
            link_.pub->link().lineStats().answers == link_.pub->link().lineStats().requests, kRunWaitMs);
        const LineStats::Counts counts = link_.pub->link().lineStats();
        QVERIFY(counts.answers >= 5);
        const QString line = QStringLiteral("Line: %1 requests, %2 answers, 0 time-outs")
                                 .arg(counts.requests)
                                 .arg(counts.answers);
        QString tip = hover::tipOf(w_->staPanel0);
        QVERIFY2(tip.startsWith(line), qPrintable(tip));
        losePort();
        tip = hover::tipOf(w_->staPanel0);
        QVERIFY2(tip.startsWith(w_->staPanel1->text() + QStringLiteral("\n\n") + line), qPrintable(tip));
    }

    // The status list driven as a user does: a click on a channel's status cell drops the list down
    // over the cell, a click on an item picks the variable; the run then maps, samples and formats
    // that channel by the picked variable, and the status series still carries the run-status word.
    void statusListPick_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("sign");  // the sign class of the variable to pick
        QTest::newRow("channel 2, a signed variable") << 1 << 1;
        QTest::newRow("channel 6, a hexadecimal variable") << 5 << 0;
    }
    void statusListPick() {
        QFETCH(int, row);
        QFETCH(int, sign);
        QVERIFY(connectDrive());
        // The highest-indexed variable of that sign class (at least 9, so never the row's default).
        const int count = w_->cbbStatus->count();
        int pick = -1;
        for (int i = count - 1; i > kScopeChannels && pick < 0; --i)
            if (GetSignIdx(UBYTE(i)) == sign) pick = i;
        QVERIFY2(pick >= 0, "no variable of that sign class in the list");

        QTableWidget *grid = w_->StringGrid1;
        const QRect cell = grid->visualRect(grid->model()->index(row, GRID_COL4_STATUS));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY(w_->cbbStatus->isVisible());
        QCOMPARE(w_->cbbStatus->geometry().topLeft(), cell.topLeft());
        // Dropped down with the cell's own variable selected.
        QAbstractItemView *popup = w_->cbbStatus->view();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(w_->cbbStatus->currentIndex(), row);

        const QModelIndex item = popup->model()->index(pick, 0);
        popup->scrollTo(item);
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(item).center());
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(grid->item(row, GRID_COL4_STATUS)->text(), variableName(UBYTE(pick)));
        QCOMPARE(grid->item(row, GRID_COL7_STATUS_IDX)->text(), QString::number(pick));
        QCOMPARE(grid->item(row, GRID_COL6_SIGN)->text(), STR_SIGN[size_t(sign)]);

        w_->btnRunClick();
        QVERIFY(!w_->cbbStatus->isVisible());
        const SampleStore &store = w_->acquisition().store();
        QVERIFY(QTest::qWaitFor([&] { return store.statusCount() >= 3; }, kRunWaitMs));
        w_->btnStopClick();

        const TChSet cs = store.channelSet();
        QCOMPARE(int(cs.UBSTAIDXARY[size_t(row)]), pick);
        QCOMPARE(cs.UBSIGNARY[size_t(row)], UBYTE(sign));
        QCOMPARE(cs.UBDOTARY[size_t(row)], GetDot(UBYTE(pick)));
        // The drive's map register of the channel holds the picked variable's address; the ninth
        // still names the run-status word, which feeds the lamps and the status series.
        const UWORD head = w_->acquisition().mapHead();
        QCOMPARE(int(link_.sim->reg(UWORD(head + row))), int(reg::MONITOR_BASE) + pick);
        QCOMPARE(int(link_.sim->reg(UWORD(head + kScopeChannels))), int(reg::RUN_STATUS));
        QCOMPARE(store.count(row), store.statusCount());
        // The series, the latest value and the plotted points use the variable's sign and decimals.
        const int last = store.count(row) - 1;
        const UWORD raw = *store.raw(row, last);
        QCOMPARE(w_->EditList.at(row)->text(),
                 valueText(raw, UBYTE(sign), GetDot(UBYTE(pick)), variableUnit(UBYTE(pick)), 1));
        QCOMPARE(*store.plotted(row, last), plotValue(raw, UBYTE(sign), GetDot(UBYTE(pick)), 1));
        QVERIFY(w_->lineSeries.at(row)->count() > 0);
    }

    // Leaving the file view gives the channels back: the file's locks go with it, and the user's own
    // rows and interval return (a first connect loads the default set instead).
    void fileViewLetsGoOfTheChannels_data() {
        QTest::addColumn<bool>("connectedFirst");
        QTest::newRow("load, then the first connect") << false;
        QTest::newRow("connected, load, back to live") << true;
    }
    void fileViewLetsGoOfTheChannels() {
        QFETCH(bool, connectedFirst);
        if (connectedFirst) {
            QVERIFY(connectDrive());
            clickEnableBox(4);
            QCOMPARE(enableBox(4), Qt::Unchecked);
            w_->StringGrid1->item(0, GRID_COL5_GAIN)->setText(QStringLiteral("3"));
        }
        const QStringList userRows = channelRows();
        const QString userInterval = w_->cbbInterval->currentText();
        // Channels 1 and 3, recorded at 1 s: while the file is shown, channel 2 stays locked off.
        QVERIFY(w_->loadFile(saveRecording(sampleRecording(1000), QStringLiteral("rec.dat"))));
        QCOMPARE(w_->cbbInterval->currentText(), intervalText(1000));
        clickEnableBox(1);
        QCOMPARE(enableBox(1), Qt::Unchecked);

        if (connectedFirst) {
            w_->btnConnClick();
            QCOMPARE(channelRows(), userRows);
            QCOMPARE(w_->cbbInterval->currentText(), userInterval);
        } else {
            QVERIFY(connectDrive());
        }
        // Channel 2, which the file lacked, is the user's again: switched off it stays off, and the
        // next run does not record it.
        QCOMPARE(enableBox(1), Qt::Checked);
        clickEnableBox(1);
        QCOMPARE(enableBox(1), Qt::Unchecked);
        QVERIFY(shortRun(3));
        const SampleStore &store = w_->acquisition().store();
        const TChSet cs = store.channelSet();
        QVERIFY(!cs.BLCHENARY[1]);
        QCOMPARE(store.count(1), 0);
        QVERIFY(cs.BLCHENARY[0] && cs.BLCHENARY[3]);
        QCOMPARE(cs.BLCHENARY[4], !connectedFirst);
        QCOMPARE(store.interval(), UWORD(100));
    }

    // With a gain of 3 every reading of a live run is the plotted value and says so; a file shown is
    // drawn without gain, the grid says gain 1 and the latest values (the drive's) are blank; back in
    // live view the user's gain and the run's readings return.
    void readingsSayWhatTheyShow() {
        QVERIFY(connectDrive());
        link_.sim->setReg(reg::MONITOR_BASE, 1619);  // variable 0, 2 decimals: 16.19 Hz
        QTableWidgetItem *gain = w_->StringGrid1->item(0, GRID_COL5_GAIN);
        gain->setText(QStringLiteral("3"));
        QVERIFY(shortRun(3));
        const QString tripled = QStringLiteral("48.57 Hz (%1").arg(QChar(0x00D7)) + QStringLiteral("3)");
        QCOMPARE(w_->EditList.at(0)->text(), tripled);
        w_->btnZoomAllClick();
        QTest::mouseClick(w_->btnVerLine, Qt::LeftButton);
        QFrame *line = w_->CurList.at(0);
        dragLine(line, QPoint(int(std::lround(w_->Chart1->toView(QPointF(150, 0)).x())), line->y()));
        QCOMPARE(w_->lblCurVal->text(), tripled);
        QTest::mouseClick(w_->btnPP, Qt::LeftButton);
        QVERIFY2(w_->lblCurVal->text().endsWith(tripled.mid(5)), qPrintable(w_->lblCurVal->text()));
        QTest::mouseClick(w_->btnPeriod, Qt::LeftButton);
        QVERIFY2(w_->lblCurVal->text().endsWith(QStringLiteral(" ms")), qPrintable(w_->lblCurVal->text()));

        const DatRecording rec = sampleRecording(100);
        QVERIFY(w_->loadFile(saveRecording(rec, QStringLiteral("rec.dat"))));
        QVERIFY2(w_->staPanel1->text().contains(QStringLiteral("rec.dat")),
                 qPrintable(w_->staPanel1->text()));
        for (int k = 0; k < kScopeChannels; ++k) {
            QCOMPARE(w_->StringGrid1->item(k, GRID_COL5_GAIN)->text(), QStringLiteral("1"));
            QVERIFY(!(w_->StringGrid1->item(k, GRID_COL5_GAIN)->flags() & Qt::ItemIsEditable));
            QCOMPARE(w_->EditList.at(k)->text(), QString());
        }
        QTest::mouseClick(w_->btnVerLine, Qt::LeftButton);
        dragLine(line, QPoint(int(std::lround(w_->Chart1->toView(QPointF(950, 0)).x())), line->y()));
        QCOMPARE(w_->lblCurVal->text(), valueText(rec.ch[0][9], rec.chset.UBSIGNARY[0], rec.chset.UBDOTARY[0],
                                                  variableUnit(rec.chset.UBSTAIDXARY[0]), 1));

        w_->btnConnClick();
        QCOMPARE(gain->text(), QStringLiteral("3"));
        QVERIFY(gain->flags() & Qt::ItemIsEditable);
        QCOMPARE(w_->EditList.at(0)->text(), tripled);
    }

    // After a look at a file, the run that was on screen comes back with Connect and Save writes it.
    void lastRunSavableAfterFileView() {
        QVERIFY(connectDrive());
        QVERIFY(shortRun(3));
        const QByteArray run = encodeDat(w_->acquisition().store().recording()).bytes;
        QVERIFY(w_->loadFile(saveRecording(sampleRecording(1000), QStringLiteral("rec.dat"))));
        w_->btnConnClick();
        QVERIFY(w_->lineSeries.at(0)->count() > 0);
        const QString path = dir_.filePath(QStringLiteral("after-view.dat"));
        w_->askFile = [path](bool, const QString &) { return path; };
        w_->btnSaveClick();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), run);
    }

    // The variable list keeps item i on variable i, but an index the drive leaves unused can be
    // neither seen nor picked.
    void variablePickerHasNoBlankRows() {
        QVERIFY(connectDrive());
        auto *model = qobject_cast<QStandardItemModel *>(w_->cbbStatus->model());
        auto *view = qobject_cast<QListView *>(w_->cbbStatus->view());
        QVERIFY(model && view);
        int unused = 0;
        for (int i = 0; i < w_->cbbStatus->count(); ++i) {
            const bool used = variableUsed(UBYTE(i));
            unused += used ? 0 : 1;
            QCOMPARE(w_->cbbStatus->itemText(i).trimmed().isEmpty(), !used);
            QCOMPARE(model->item(i)->isEnabled(), used);
            QCOMPARE(view->isRowHidden(i), !used);
        }
        QVERIFY(unused > 0);
        // Wheel and arrow keys step over them: from variable 8 the next is 14.
        w_->cbbStatus->setCurrentIndex(8);
        QTest::keyClick(w_->cbbStatus, Qt::Key_Down);
        QCOMPARE(w_->cbbStatus->currentIndex(), 14);
    }

    // A drive that answers 7 ms after each request at 115200: once Connect has measured it, 10 ms is
    // greyed out, a selection of 10 ms falls back to 20 ms, and the note says why. No USB adapter on a
    // pseudo-terminal: no advice on one.
    void slowDriveGreysOutTenMs() {
        link_.sim->setPacing(true, sim::LineOptions{115200, 'N', 8, 1}, 7000);
        auto *model = qobject_cast<QStandardItemModel *>(w_->cbbInterval->model());
        QVERIFY(model && model->item(itemOfInterval(10))->isEnabled());
        w_->cbbInterval->setCurrentIndex(itemOfInterval(10));
        QVERIFY(connectDrive());
        QVERIFY(!model->item(itemOfInterval(10))->isEnabled());
        QVERIFY(model->item(itemOfInterval(20))->isEnabled());
        QCOMPARE(w_->cbbInterval->currentText(), intervalText(20));
        auto *note = w_->findChild<QLabel *>(QStringLiteral("lblFastest"));
        QVERIFY(note);
        QVERIFY2(note->text().contains(QStringLiteral("the drive answers")), qPrintable(note->text()));
        auto *adapter = w_->findChild<QLabel *>(QStringLiteral("lblAdapterLatency"));
        QVERIFY(adapter && adapter->isHidden());
    }

    // The port behind a USB adapter whose latency timer stays at 16 ms (a made-up sysfs entry for the
    // simulator's pseudo-terminal): 10 and 20 ms are greyed out, the note names the adapter, and its
    // link shows how to lower the timer, with the udev rule.
    void adapterLatencyIsShownWithItsRule() {
        QTemporaryDir sys;
        const QString device = QFileInfo(QFileInfo(link_.sim->slavePath()).canonicalFilePath()).fileName();
        const QString folder = sys.filePath(QStringLiteral("bus/usb-serial/devices/") + device);
        QVERIFY(QDir().mkpath(folder));
        QFile timer(folder + QStringLiteral("/latency_timer"));
        QVERIFY(timer.open(QIODevice::WriteOnly) && timer.write("16\n") == 3);
        timer.close();
        link_.pub->link().setSysfsRoot(sys.path());
        auto *advice = w_->findChild<QLabel *>(QStringLiteral("lblAdapterLatency"));
        QVERIFY(advice && advice->isHidden());
        QVERIFY(connectDrive());
        QVERIFY(advice->isVisible());
        auto *model = qobject_cast<QStandardItemModel *>(w_->cbbInterval->model());
        QVERIFY(!model->item(itemOfInterval(20))->isEnabled() &&
                model->item(itemOfInterval(50))->isEnabled());
        auto *note = w_->findChild<QLabel *>(QStringLiteral("lblFastest"));
        QVERIFY2(note->text().contains(QStringLiteral("USB adapter")), qPrintable(note->text()));
        emit advice->linkActivated(QStringLiteral("#advice"));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.first().contains(latencyUdevRule(QString())), qPrintable(messages_.first()));
    }

    // A drive that does not answer: the window says where it is connecting, and gives up after the
    // connect limit with a message that names the port; nothing more is sent. On the program's own
    // tick and 10 s limit.
    void connectShowsItselfAndGivesUp() {
        closeWindow();
        QString error;
        QVERIFY2(openWindow(&error, SimLinkKind::Serial, ScopeTiming{}), qPrintable(error));
        const std::chrono::milliseconds limit = w_->acquisition().timing().connectLimit;
        QVERIFY(limit == std::chrono::seconds(10));
        link_.sim->setFault(sim::Fault::NoAnswer);
        QSignalSpy gaveUp(&w_->acquisition(), &ScopeAcquisition::connectTimedOut);
        QElapsedTimer clock;
        clock.start();
        w_->btnConnClick();
        const QString port = link_.g->StSwPr.STRCOMPORT;
        QVERIFY2(w_->staPanel1->text().contains(QStringLiteral("Connecting to ") + port),
                 qPrintable(w_->staPanel1->text()));
        QVERIFY(w_->staPanel1->text().contains(QStringLiteral("115200 baud, 8N1")));
        QVERIFY(!w_->btnConn->isEnabled() && !w_->btnLoad->isEnabled());
        QVERIFY(gaveUp.wait(int(limit.count()) + kConnectWaitMs));
        QVERIFY(clock.elapsed() >= limit.count());
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.first().contains(port), qPrintable(messages_.first()));
        QVERIFY(!w_->staPanel1->text().startsWith(QStringLiteral("Connecting")));
        QVERIFY(w_->btnConn->isEnabled() && w_->btnLoad->isEnabled() && !w_->btnRun->isEnabled());
        const quint64 sent = link_.sim->requestsServed();
        // A request would have reached the drive within three ticks.
        QVERIFY(quiet::nothingWithin(3, std::chrono::milliseconds(kTickMs),
                                     [&] { return link_.sim->requestsServed() != sent; }));
        // A second Connect starts afresh and, with the drive answering again, completes.
        link_.sim->setFault(sim::Fault::None);
        QVERIFY(connectDrive());
        QVERIFY(w_->staPanel1->text().startsWith(QStringLiteral("Connected to ") + port));
    }

    // A full disk during a run: the status bar says so at once, without a box in the way of the run,
    // which goes on; Stop shows the failure, and the run's samples can still be saved.
    void fullDiskDuringARun() {
        FullVolume volume(dir_.filePath(QStringLiteral("dat/temp")));
        if (!volume.mounted()) QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume.why()));
        QVERIFY(connectDrive());
        w_->btnRunClick();
        QVERIFY(volume.fill());  // after the files were made, before the first sample
        const QString full = QStringLiteral("No space left on device");
        QTRY_VERIFY_WITH_TIMEOUT(w_->staPanel1->text().contains(full), kRunWaitMs);
        QVERIFY(messages_.isEmpty());
        QVERIFY(w_->acquisition().running());
        w_->btnStopClick();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(
            messages_.first().contains(full) && messages_.first().contains(QStringLiteral("can be saved")),
            qPrintable(messages_.first()));
        const auto saved = saveThroughButton(QStringLiteral("after-full.dat"));
        QVERIFY(saved);
        QCOMPARE(int(saved->status.size()), w_->acquisition().store().statusCount());
    }

    // Connect, run and record through a device server or gateway: the status names the address, the
    // run samples at its interval and its recording saves.
    void runOverEveryLink_data() { addLinkRows("", LinkRows::Every); }
    void runOverEveryLink() {
        QVERIFY(openRowLink());
        const QString where = link_.address();
        QVERIFY(connectDrive());
        QVERIFY2(w_->staPanel1->text().startsWith(QStringLiteral("Connected to ") + where),
                 qPrintable(w_->staPanel1->text()));
        QVERIFY(shortRun(10));  // a second at 100 ms
        QCOMPARE(w_->acquisition().failedSamples(), quint64(0));
        const auto saved = saveThroughButton(QStringLiteral("net.dat"));
        QVERIFY(saved);
        QCOMPARE(int(saved->status.size()), w_->acquisition().store().statusCount());
        QVERIFY(messages_.isEmpty());
    }

    // The device server goes during a run: the run stops and says so, naming the address, as for an
    // unplugged adapter; the samples up to then can be saved.
    void connectionClosedMidRun_data() {
        QTest::addColumn<SimLinkKind>("link");
        QTest::newRow("tcp") << SimLinkKind::ModbusTcp;
        QTest::newRow("rtu-tcp") << SimLinkKind::RtuOverTcp;
    }
    void connectionClosedMidRun() {
        QVERIFY(openRowLink());
        QVERIFY(connectDrive());
        w_->btnRunClick();
        QTRY_VERIFY_WITH_TIMEOUT(w_->acquisition().store().statusCount() >= 3, kRunWaitMs);
        link_.lose();
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, kRunWaitMs);
        QVERIFY2(messages_.first().contains(link_.address()) &&
                     messages_.first().contains(QStringLiteral("closed")),
                 qPrintable(messages_.first()));
        QVERIFY(!w_->acquisition().running());
        QVERIFY(!w_->btnRun->isEnabled() && w_->btnConn->isEnabled());  // a run needs a new connect
        QVERIFY(w_->btnSave->isEnabled() && !w_->btnStop->isEnabled());
        QVERIFY(saveThroughButton(QStringLiteral("after-close.dat")));
    }

    // The port lost during a run or after it: the status bar says so, Run is disabled, and a Run
    // forced through its handler drops nothing: the samples stay on the chart and in the recording
    // folder.
    void lostPortKeepsTheRun_data() {
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("during the run") << true;
        QTest::newRow("after the run") << false;
    }
    void lostPortKeepsTheRun() {
        QFETCH(bool, duringRun);
        QVERIFY(connectDrive());
        w_->btnRunClick();
        const SampleStore &store = w_->acquisition().store();
        QTRY_VERIFY_WITH_TIMEOUT(store.statusCount() >= 3, kRunWaitMs);
        if (!duringRun) w_->btnStopClick();
        losePort();
        QVERIFY(!w_->acquisition().running());
        QCOMPARE(messages_.size(), duringRun ? 1 : 0);  // after the run nothing is lost: no box
        QCOMPARE(w_->staPanel0->text(), uiText(nullptr, LinkTx::PortLost));
        QVERIFY2(w_->staPanel1->text().contains(QStringLiteral("No such device")),
                 qPrintable(w_->staPanel1->text()));
        QVERIFY(!w_->btnRun->isEnabled());
        QVERIFY(w_->btnSave->isEnabled() && w_->btnConn->isEnabled() && !w_->btnStop->isEnabled());
        const int samples = store.statusCount();
        const qint64 recorded = statusFileSize();
        QCOMPARE(recorded, 2 * samples);
        w_->btnRunClick();  // as a script or the shell may call it
        QVERIFY(!w_->acquisition().running());
        QCOMPARE(store.statusCount(), samples);
        QCOMPARE(statusFileSize(), recorded);
        QVERIFY(!w_->btnRun->isEnabled());
        // Connected again, Run asks first; Cancel keeps everything as it is.
        QVERIFY(connectDrive());
        QCOMPARE(w_->staPanel0->text(), kPortOpenedText);
        QVERIFY(w_->staPanel1->text().startsWith(QStringLiteral("Connected")));
        QCOMPARE(w_->lineSeries.at(0)->count() > 0, true);  // the last run is still on the chart
        runAnswer_ = TfmScope::RunAnswer::Cancel;
        w_->btnRunClick();
        QCOMPARE(questions_.size(), 1);
        QVERIFY(!w_->acquisition().running());
        QCOMPARE(store.statusCount(), samples);
        QCOMPARE(statusFileSize(), recorded);
        QVERIFY(saveThroughButton(QStringLiteral("after-loss.dat")));
    }

    // Run or close with the last run unsaved: the window asks, and Save writes the run before the
    // action goes on, Discard lets it go, Cancel keeps everything as it is.
    void unsavedRunIsAskedAbout_data() {
        QTest::addColumn<bool>("close");
        QTest::addColumn<TfmScope::RunAnswer>("answer");
        for (bool close : {false, true}) {
            const QString action = close ? QStringLiteral("close, ") : QStringLiteral("run, ");
            QTest::newRow(qPrintable(action + QStringLiteral("save"))) << close << TfmScope::RunAnswer::Save;
            QTest::newRow(qPrintable(action + QStringLiteral("discard")))
                << close << TfmScope::RunAnswer::Discard;
            QTest::newRow(qPrintable(action + QStringLiteral("cancel")))
                << close << TfmScope::RunAnswer::Cancel;
        }
    }
    void unsavedRunIsAskedAbout() {
        QFETCH(bool, close);
        QFETCH(TfmScope::RunAnswer, answer);
        QVERIFY(connectDrive());
        QVERIFY(shortRun(3));
        const SampleStore &store = w_->acquisition().store();
        const QByteArray run = encodeDat(store.recording()).bytes;
        const qint64 recorded = statusFileSize();
        const QString path = dir_.filePath(QStringLiteral("asked.dat"));
        QFile::remove(path);
        w_->askFile = [path](bool, const QString &) { return path; };
        runAnswer_ = answer;
        if (close)
            w_->close();
        else
            w_->btnRunClick();
        QCOMPARE(questions_, QStringList{uiText(
                                 nullptr, close ? ScopeTx::ScopeUnsavedClose : ScopeTx::ScopeUnsavedNewRun)});
        const bool goesOn = answer != TfmScope::RunAnswer::Cancel;
        QCOMPARE(close ? !w_->isVisible() : w_->acquisition().running(), goesOn);
        QFile saved(path);
        QCOMPARE(saved.exists(), answer == TfmScope::RunAnswer::Save);
        if (saved.exists()) {
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), run);
        }
        if (!goesOn) {
            QCOMPARE(encodeDat(store.recording()).bytes, run);
            QCOMPARE(statusFileSize(), recorded);
        }
        w_->btnStopClick();
    }

    // A run saved is not asked about again, and the status bar says where it went.
    void savedRunGoesWithoutAQuestion() {
        QVERIFY(connectDrive());
        QVERIFY(shortRun(3));
        QVERIFY(saveThroughButton(QStringLiteral("saved.dat")));
        QCOMPARE(w_->staPanel1->text(),
                 uiText(nullptr, ScopeTx::ScopeSavedAs)
                     .arg(QDir::toNativeSeparators(dir_.filePath(QStringLiteral("saved.dat")))));
        QVERIFY(w_->close());
        QVERIFY(questions_.isEmpty());
    }

    // A Run over the files of a run a crash cut short offers the rescue first, as the window does when
    // it opens: declined, the run starts; saved, the run starts after it; with the file dialog
    // cancelled the run does not start and the files stay as they were.
    void interruptedRunOfferedBeforeARun_data() {
        QTest::addColumn<bool>("rescue");
        QTest::addColumn<bool>("named");
        QTest::newRow("declined") << false << false;
        QTest::newRow("saved") << true << true;
        QTest::newRow("file dialog cancelled") << true << false;
    }
    void interruptedRunOfferedBeforeARun() {
        QFETCH(bool, rescue);
        QFETCH(bool, named);
        QVERIFY(connectDrive());  // the offer at opening found nothing
        constexpr int kCrashed = 20;
        QVERIFY(leaveInterruptedRun(kCrashed));
        QStringList offered;
        w_->askYesNo = [&](const QString &question) {
            offered << question;
            return rescue;
        };
        const QString path = dir_.filePath(QStringLiteral("rescued.dat"));
        QFile::remove(path);
        w_->askFile = [&](bool, const QString &) { return named ? path : QString(); };
        w_->btnRunClick();
        QCOMPARE(offered, QStringList{uiText(nullptr, ScopeTx::ScopeRecoverAsk)});
        const bool starts = !rescue || named;
        QCOMPARE(w_->acquisition().running(), starts);
        w_->btnStopClick();
        QCOMPARE(ScopeRecorder::interruptedRunPresent(recordDir()), !starts);
        if (!starts) QCOMPARE(statusFileSize(), qint64(2 * kCrashed));
        if (named) {
            QString error;
            const auto rec = loadDat(path, &error);
            QVERIFY2(rec, qPrintable(error));
            QCOMPARE(int(rec->status.size()), kCrashed);
            // The status bar says where it went, also as the run starts.
            QCOMPARE(w_->staPanel1->text(),
                     uiText(nullptr, ScopeTx::ScopeRescuedAs).arg(QDir::toNativeSeparators(path)));
        }
    }

    // Closed after a run and opened again: Connect loads the default channel set, and no reading of
    // the last run stands beside it, nor any curve, before the first sample of a new run.
    void reopenedShowsNoOldReading() {
        QVERIFY(connectDrive());
        w_->StringGrid1->setCurrentCell(0, GRID_COL4_STATUS);
        w_->cbbStatus->hidePopup();
        emit w_->cbbStatus->activated(5);  // channel 1 on variable 5, not the default 0
        QVERIFY(shortRun(3));
        QVERIFY(!w_->EditList.at(0)->text().isEmpty());
        QVERIFY(w_->close());
        w_->show();
        QVERIFY(connectDrive());
        QCOMPARE(w_->StringGrid1->item(0, GRID_COL7_STATUS_IDX)->text(), QStringLiteral("0"));
        for (int k = 0; k < kScopeChannels; ++k) {
            QCOMPARE(w_->EditList.at(k)->text(), QString());
            QCOMPARE(w_->lineSeries.at(k)->count(), 0);
        }
        w_->btnRunClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w_->EditList.at(0)->text().isEmpty(), kRunWaitMs);
        w_->btnStopClick();
    }

    void lostPortStopsTheRunWithAMessage() {
        QVERIFY(connectDrive());
        w_->btnRunClick();
        QTRY_VERIFY_WITH_TIMEOUT(w_->acquisition().store().statusCount() >= 3, kRunWaitMs);
        emit link_.pub->link().portLost(
            QStringLiteral("/dev/ttyUSB0: No such device"));  // as an unplugged adapter
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, kRunWaitMs);
        QVERIFY(messages_.first().contains(QStringLiteral("No such device")));
        QVERIFY(!w_->btnRun->isEnabled() && w_->btnConn->isEnabled());  // a run needs a new connect
        QVERIFY(w_->btnSave->isEnabled() && !w_->btnStop->isEnabled());
        QVERIFY(saveThroughButton(QStringLiteral("after-loss.dat")));
    }
};

QTEST_MAIN(TstScopeWindowLive)
#include "tst_scope_window_live.moc"
