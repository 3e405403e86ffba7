// The Scope window, offscreen, with real widgets: the gain cell rule, a loaded file on the chart, the
// cursor readouts and the lamps they drive, pan and zoom only while no run is active, and a short
// live run against the drive simulator on a pseudo-terminal.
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

#include "core/registers.h"
#include "scope/acquisition.h"
#include "scope/datfile.h"
#include "scope/fmscope.h"
#include "scope/scopechart.h"
#include "tests/tools/simlink.h"

namespace {

constexpr int kTickMs = 100;  // the schedule tick and answer time-out
constexpr int kConnectWaitMs = 40 * kTickMs;
constexpr int kRunWaitMs = 80 * kTickMs;

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void drag(QWidget *w, QPoint from, QPoint to) {
    sendMouse(w, QEvent::MouseButtonPress, from);
    sendMouse(w, QEvent::MouseMove, (from + to) / 2);
    sendMouse(w, QEvent::MouseMove, to);
    sendMouse(w, QEvent::MouseButtonRelease, to);
}
// Drags a cursor line to `to` in the chart's viewport coordinates; the line gets the moves in its own
// coordinates, as the pressed widget does.
void dragLine(QFrame *line, QPoint to) {
    const QPoint grip(1, 1);
    sendMouse(line, QEvent::MouseButtonPress, grip);
    sendMouse(line, QEvent::MouseMove, (line->pos() + to) / 2 - line->pos());
    sendMouse(line, QEvent::MouseMove, to - line->pos());
    sendMouse(line, QEvent::MouseButtonRelease, to - line->pos());
}

// 100 samples of channels 1 and 3 (variables 0 and 2) and a status word per sample; sample 9 carries
// status 0x0302 (Stop, Rev, Error and Warn lit).
DatRecording sampleRecording(UWORD interval) {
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

}  // namespace

class TstScopeWindow : public QObject {
    Q_OBJECT
    SimLink link_;
    QTemporaryDir dir_;
    std::unique_ptr<TfmScope> w_;
    QStringList messages_;

    QString saveRecording(const DatRecording &rec, const QString &name) {
        const QString path = dir_.filePath(name);
        QString error;
        if (!saveDat(path, rec, &error)) qWarning() << error;
        return path;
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
    // Runs until `samples` samples are in, then stops.
    bool shortRun(int samples) {
        w_->btnRunClick();
        const bool ok = QTest::qWaitFor(
            [&] { return w_->acquisition().store().statusCount() >= samples; }, kRunWaitMs);
        w_->btnStopClick();
        return ok;
    }

  private slots:
    void init() {
        QString error;
        QVERIFY2(link_.start(&error), qPrintable(error));
        w_ = std::make_unique<TfmScope>(*link_.g, *link_.pub, nullptr,
                                        dir_.filePath(QStringLiteral("dat/temp")));
        messages_.clear();
        w_->showMessage = [this](const QString &text) { messages_ << text; };
        w_->askYesNo = [](const QString &) { return false; };
        w_->askFile = [](bool, const QString &) { return QString(); };
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }
    void cleanup() {
        w_.reset();
        link_.reset();
    }

    void toolbarInOrder() {
        QStringList names;
        for (QAction *a : w_->ToolBar1->actions())
            if (auto *b = qobject_cast<QToolButton *>(w_->ToolBar1->widgetForAction(a)))
                names << b->objectName();
        const QStringList expected = {"btnRun",      "btnStop",    "btnSettable", "btnSave",
                                      "btnLoad",     "btnVerLine", "btnPeriod",   "btnPP",
                                      "btnCurChSel", "btnAxesPan", "btnAxesZoom", "btnZoomBox",
                                      "btnZoomAll",  "btnConn",    "btnCsv",      "btnPng"};
        QCOMPARE(names, expected);
        QCOMPARE(w_->lineSeries.size(), kScopeChannels + 1);
        QVERIFY(!w_->lineSeries.last()->isVisible());  // LineSta holds the status words, never drawn
        for (int k = 0; k < kScopeChannels; ++k)
            QCOMPARE(w_->lineSeries.at(k)->color(), QColor::fromRgb(CH_COLORS[size_t(k)]));
        QVERIFY(!w_->StringGrid1->isEnabled());
        QCOMPARE(w_->staPanel0->text(), kPortOpenedText);
    }

    void gainCell_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        QTest::newRow("over the cap") << "200"
                                      << "127";
        QTest::newRow("letters and minus dropped") << "-1a2"
                                                   << "12";
        QTest::newRow("emptied") << ""
                                 << "1";
        QTest::newRow("in range") << "45"
                                  << "45";
    }
    void gainCell() {
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        w_->StringGrid1->setEnabled(true);
        QTableWidgetItem *item = w_->StringGrid1->item(2, GRID_COL5_GAIN);
        w_->StringGrid1->setCurrentItem(item);
        w_->StringGrid1->editItem(item);
        auto *editor = w_->StringGrid1->findChild<QLineEdit *>(QStringLiteral("edGain"));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, typed);
        QVERIFY(!editor->text().contains(QLatin1Char('-')));
        QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits from the event loop
        QTRY_COMPARE(item->text(), cell);
        // Pasted or set text meets the same rule.
        item->setText(QStringLiteral("x9000"));
        QCOMPARE(item->text(), QStringLiteral("127"));
    }

    void loadedFileShown_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("listText");
        QTest::newRow("100ms") << 100 << "100ms";
        QTest::newRow("1s") << 1000 << "1s";
    }
    void loadedFileShown() {
        QFETCH(int, interval);
        QFETCH(QString, listText);
        const DatRecording rec = sampleRecording(UWORD(interval));
        QVERIFY(w_->loadFile(saveRecording(rec, QStringLiteral("rec.dat"))));
        QVERIFY(w_->LoadDatFlag());
        QCOMPARE(w_->cbbInterval->currentText(), listText);
        QVERIFY(!w_->cbbInterval->isEnabled());
        QVERIFY(!w_->btnRun->isEnabled());
        QVERIFY(w_->btnConn->isEnabled());
        QVERIFY(!w_->btnSettable->isChecked());
        for (int k = 0; k < kScopeChannels; ++k)
            QCOMPARE(w_->StringGrid1->item(k, GRID_COL1_EN)->checkState() == Qt::Checked, k == 0 || k == 2);
        QCOMPARE(w_->StringGrid1->item(2, GRID_COL7_STATUS_IDX)->text(), QStringLiteral("2"));

        w_->btnZoomAllClick();
        QCOMPARE(w_->Chart1->axisX()->min(), 0.0);
        QCOMPARE(w_->Chart1->axisX()->max(), 100.0 * interval);
        const QList<QPointF> pts = w_->lineSeries.at(0)->points();
        QVERIFY(pts.size() >= 50);
        QCOMPARE(pts.at(0).x(), 0.0);
        QCOMPARE(pts.at(1).x(), double(interval));
        QCOMPARE(pts.last().x(), 99.0 * interval);
        // Loaded curves carry no gain: the plotted value is the raw value in its sign and decimals.
        w_->StringGrid1->item(0, GRID_COL5_GAIN)->setText(QStringLiteral("5"));
        w_->btnZoomAllClick();
        QCOMPARE(w_->lineSeries.at(0)->points().at(0).y(),
                 plotValue(1000, rec.chset.UBSIGNARY[0], rec.chset.UBDOTARY[0], 1));

        // A channel without data in the file cannot be switched on.
        QTableWidgetItem *missing = w_->StringGrid1->item(1, GRID_COL1_EN);
        missing->setCheckState(Qt::Checked);
        QCOMPARE(missing->checkState(), Qt::Unchecked);
        // A recorded one hides and shows its curve.
        w_->StringGrid1->item(2, GRID_COL1_EN)->setCheckState(Qt::Unchecked);
        QVERIFY(!w_->lineSeries.at(2)->isVisible());
    }

    void refusedFileLeavesChart() {
        QVERIFY(w_->loadFile(saveRecording(sampleRecording(100), QStringLiteral("good.dat"))));
        const QString bad = dir_.filePath(QStringLiteral("short.dat"));
        QByteArray bytes = encodeDat(sampleRecording(100)).bytes;
        bytes.chop(3);
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        w_->btnZoomAllClick();
        const int before = w_->lineSeries.at(0)->count();
        QVERIFY(!w_->loadFile(bad));
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(w_->lineSeries.at(0)->count(), before);
        QCOMPARE(w_->shownStore().count(0), 100);
    }

    void verticalLineReadoutAndLamps() {
        const DatRecording rec = sampleRecording(100);
        QVERIFY(w_->loadFile(saveRecording(rec, QStringLiteral("rec.dat"))));
        w_->btnZoomAllClick();
        QTest::mouseClick(w_->btnVerLine, Qt::LeftButton);
        QCOMPARE(w_->lblCurFunc->text(), QStringLiteral("Channel Value"));
        QFrame *line = w_->CurList.at(0);
        QVERIFY(line->isVisible());
        QVERIFY(!w_->CurList.at(1)->isVisible());
        // Drag the line to 950 ms: sample 9.
        const int target = int(std::lround(w_->Chart1->toView(QPointF(950, 0)).x()));
        dragLine(line, QPoint(target, line->y()));
        QCOMPARE(line->x(), target);
        QCOMPARE(w_->lblCurVal->text(), valueText(rec.ch[0][9], rec.chset.UBSIGNARY[0], rec.chset.UBDOTARY[0],
                                                  variableUnit(rec.chset.UBSTAIDXARY[0]), 1));
        const LampColors lit = StaLamps::colorsOf(0x0302);
        for (int i = 0; i < kStatusLamps; ++i) QCOMPARE(lampColor(i), int(lit[size_t(i)]));
        // Cursor channel 3 reads its own value at the same sample.
        w_->mnCurChClick(2);
        QCOMPARE(w_->lblCurCh->text(), QStringLiteral("Channel 3"));
        QCOMPARE(w_->btnCurChSel->text(), QStringLiteral("Channel 3"));
        QCOMPARE(w_->lblCurVal->text(), valueText(9, rec.chset.UBSIGNARY[2], rec.chset.UBDOTARY[2],
                                                  variableUnit(rec.chset.UBSTAIDXARY[2]), 1));
        // Left of x = 0: no readout, lamps blank.
        w_->Chart1->setXExtent({-5000, 5000});
        dragLine(line, QPoint(plot().left() + 5, line->y()));
        QCOMPARE(w_->lblCurVal->text(), QString());
        QCOMPARE(lampColor(0), int(LampColor::Blank));
        // Releasing clears the readout and hides the line.
        QTest::mouseClick(w_->btnVerLine, Qt::LeftButton);
        QCOMPARE(w_->lblCurFunc->text(), QStringLiteral("None"));
        QVERIFY(!line->isVisible());
    }

    void periodAndPeakPeakReadouts() {
        QVERIFY(w_->loadFile(saveRecording(sampleRecording(100), QStringLiteral("rec.dat"))));
        w_->btnZoomAllClick();
        QTest::mouseClick(w_->btnPeriod, Qt::LeftButton);
        QCOMPARE(w_->lblCurFunc->text(), QStringLiteral("Interval"));
        QVERIFY(w_->CurList.at(1)->isVisible() && w_->CurList.at(2)->isVisible());
        QFrame *second = w_->CurList.at(2);
        const int x1 = w_->CurList.at(1)->x();
        const int at = int(
            std::lround(w_->Chart1->toView(QPointF(w_->Chart1->toGraph(QPointF(x1, 0)).x() + 2500, 0)).x()));
        dragLine(second, QPoint(at, second->y()));
        QVERIFY2(w_->lblCurVal->text().endsWith(QStringLiteral(" ms")), qPrintable(w_->lblCurVal->text()));
        const int span = w_->lblCurVal->text().chopped(3).toInt();
        const double msPerPx = 10000.0 / plot().width();
        QVERIFY2(std::abs(span - 2500) <= msPerPx, qPrintable(w_->lblCurVal->text()));
        // Pressing Peak-Peak releases Period; its lines replace the period lines.
        QTest::mouseClick(w_->btnPP, Qt::LeftButton);
        QVERIFY(!w_->btnPeriod->isChecked());
        QVERIFY(!w_->CurList.at(1)->isVisible());
        QVERIFY(w_->CurList.at(3)->isVisible() && w_->CurList.at(4)->isVisible());
        QCOMPARE(w_->lblCurFunc->text(), QStringLiteral("Peak-Peak"));
        QVERIFY(!w_->lblCurVal->text().isEmpty());
        // A vertical pan moves the values under the lines: the readout follows.
        const QString before = w_->lblCurVal->text();
        const double yMin = w_->Chart1->axisY()->min();
        drag(w_->Chart1->viewport(), QPoint(plot().left() - 10, plot().center().y()),
             QPoint(plot().left() - 10, plot().center().y() + 40));
        QVERIFY(w_->Chart1->axisY()->min() != yMin);
        QCOMPARE(w_->lblCurVal->text(), before);  // the lines span as many units as before
    }

    void zoomAndPanWhileIdle() {
        QVERIFY(w_->loadFile(saveRecording(sampleRecording(100), QStringLiteral("rec.dat"))));
        QValueAxis *x = w_->Chart1->axisX();
        const QRect p = plot();
        // X-axis band: horizontal pan.
        drag(w_->Chart1->viewport(), QPoint(p.center().x(), p.bottom() + 10),
             QPoint(p.center().x() - 100, p.bottom() + 10));
        QVERIFY(x->min() > 0);
        QCOMPARE(x->max() - x->min(), 10000.0);
        // Inside the plot with Zoom Box down: zoom to the rectangle.
        drag(w_->Chart1->viewport(), p.topLeft() + QPoint(50, 20), p.topLeft() + QPoint(250, 120));
        QVERIFY(x->max() - x->min() < 5000);
        QVERIFY(w_->tmTest2.isActive());
        // With Zoom Box up the plot does nothing.
        w_->btnZoomAllClick();
        w_->btnZoomBox->setChecked(false);
        drag(w_->Chart1->viewport(), p.topLeft() + QPoint(50, 20), p.topLeft() + QPoint(250, 120));
        QCOMPARE(x->max() - x->min(), 10000.0);
    }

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
        QTest::qWait(3 * kTickMs);  // a request would have been answered by now
        QCOMPARE(link_.sim->requestsServed(), served);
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
        QCOMPARE(w_->cbbInterval->currentText(), kIntervalItems[1]);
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

    // A drive that does not answer: the window says where it is connecting, and gives up after the
    // connect limit with a message that names the port; nothing more is sent.
    void connectShowsItselfAndGivesUp() {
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
        QVERIFY(gaveUp.wait(ScopeAcquisition::kConnectLimitMs + kConnectWaitMs));
        QVERIFY(clock.elapsed() >= ScopeAcquisition::kConnectLimitMs);
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.first().contains(port), qPrintable(messages_.first()));
        QVERIFY(!w_->staPanel1->text().startsWith(QStringLiteral("Connecting")));
        QVERIFY(w_->btnConn->isEnabled() && w_->btnLoad->isEnabled() && !w_->btnRun->isEnabled());
        const quint64 sent = link_.sim->requestsServed();
        QTest::qWait(3 * kTickMs);  // a request would have reached the drive by now
        QCOMPARE(link_.sim->requestsServed(), sent);
        // A second Connect starts afresh and, with the drive answering again, completes.
        link_.sim->setFault(sim::Fault::None);
        QVERIFY(connectDrive());
        QVERIFY(w_->staPanel1->text().startsWith(QStringLiteral("Connected to ") + port));
    }

    void exportsOfTheChart() {
        const DatRecording rec = sampleRecording(100);
        QVERIFY(w_->loadFile(saveRecording(rec, QStringLiteral("rec.dat"))));
        const QString csv = dir_.filePath(QStringLiteral("out.csv"));
        const QString png = dir_.filePath(QStringLiteral("out.png"));
        w_->askFile = [&](bool save, const QString &kind) {
            return save && kind == QLatin1String("csv") ? csv : png;
        };
        w_->btnCsvClick();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), csvText(rec));  // a loaded file: raw-scaled values, no gain
        w_->btnPngClick();
        QImage picture(png);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), w_->Chart1->grab().size());
        QVERIFY(messages_.isEmpty());
    }

    void lostPortStopsTheRunWithAMessage() {
        QVERIFY(connectDrive());
        w_->btnRunClick();
        QTRY_VERIFY_WITH_TIMEOUT(w_->acquisition().store().statusCount() >= 3, kRunWaitMs);
        emit link_.pub->link().portLost(
            QStringLiteral("/dev/ttyUSB0: No such device"));  // as an unplugged adapter
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, kRunWaitMs);
        QVERIFY(messages_.first().contains(QStringLiteral("No such device")));
        QVERIFY(w_->btnRun->isEnabled() && w_->btnSave->isEnabled() && !w_->btnStop->isEnabled());
        const QString path = dir_.filePath(QStringLiteral("after-loss.dat"));
        w_->askFile = [path](bool, const QString &) { return path; };
        w_->btnSaveClick();
        QString error;
        QVERIFY2(loadDat(path, &error), qPrintable(error));
    }

    void recoveryOffered() {
        // The recording files of a run that a crash cut short.
        const QString rdir = dir_.filePath(QStringLiteral("dat/temp"));
        {
            ScopeRecorder rec(rdir);
            QString error;
            QVERIFY2(rec.start(TChSet::defaults(), 100, &error), qPrintable(error));
            std::array<UWORD, kRecordFiles> words{};
            for (int n = 0; n < 20; ++n) {
                words.fill(UWORD(n));
                QVERIFY(rec.append(words));
            }
        }
        // RunInfo's state as a program killed during the run leaves it.
        QVERIFY(writeFileAtomically(ScopeRecorder::runInfoName(rdir),
                                    "[Run]\nState=running\nEnabled=1,1,1,1,1,1,1,1\nIndexes=0,1,2,3,4,5,6,7\n"
                                    "Interval=100\n",
                                    nullptr));
        QVERIFY(ScopeRecorder::interruptedRunPresent(rdir));
        const QString out = dir_.filePath(QStringLiteral("recovered.dat"));
        w_->askYesNo = [](const QString &) { return true; };
        w_->askFile = [out](bool, const QString &) { return out; };
        QVERIFY(w_->offerRecovery());
        QString error;
        const auto rec = loadDat(out, &error);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(int(rec->status.size()), 20);
        QVERIFY(!ScopeRecorder::interruptedRunPresent(rdir));
    }
};

QTEST_MAIN(TstScopeWindow)
#include "tst_scope_window.moc"
