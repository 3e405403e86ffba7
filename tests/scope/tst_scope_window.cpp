// The Scope window, offscreen, with real widgets: the layout, the gain cell rule, a loaded file on the
// chart, the cursor readouts and the lamps they drive, pan and zoom only while no run is active, the
// exports and the recovery of an interrupted run.
#include <QCategoryAxis>
#include <QMenu>

#include <cmath>

#include "scope/datparts.h"
#include "scope/scopetexts.h"
#include "widgets/fixedcolours.h"

#include "tests/scope/scopewindowrig.h"

using namespace scopewin;

namespace {

// Contrast ratio of two colours (1 … 21), from their relative luminance.
double contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        const auto lin = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The strongest contrast of a pixel in `area` of `image` to `background`: what text drawn there
// stands out by.
double bestContrast(const QImage &image, const QRect &area, const QColor &background) {
    double best = 1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}
// Text this far from its background reads (the contrast large text needs).
constexpr double kReadable = 3.0;

// The application's palette as it was, given back when the test ends.
struct PaletteKept {
    QPalette palette = QApplication::palette();
    ~PaletteKept() { QApplication::setPalette(palette); }
};

}  // namespace

class TstScopeWindow : public ScopeWindowRig {
    Q_OBJECT

  private slots:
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

    // The Y axis is labelled at the multiples of its step, zero as "0" (added up, the ticks of a range
    // from -1 came to -5.55112e-17 there).
    void yAxisLabels_data() {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("around zero") << -1.0 << 1.0 << QStringList{"-1",  "-0.8", "-0.6", "-0.4", "-0.2", "0",
                                                                   "0.2", "0.4",  "0.6",  "0.8",  "1"};
        QTest::newRow("small steps") << 0.1 << 0.4
                                     << QStringList{"0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4"};
        QTest::newRow("large values")
            << -40000.0 << 60000.0 << QStringList{"-40000", "-20000", "0", "20000", "40000", "60000"};
    }
    void yAxisLabels() {
        QFETCH(double, lo);
        QFETCH(double, hi);
        auto *axis = qobject_cast<QCategoryAxis *>(w_->Chart1->axisY());
        QVERIFY(axis);
        axis->setRange(lo, hi);
        QFETCH(QStringList, labels);
        QCOMPARE(axis->categoriesLabels(), labels);
    }

    // A port that cannot be opened: the fixed status text, and beside it the port's own reason.
    void portThatCannotOpenShowsWhy() {
        w_->hide();
        const QString device = QStringLiteral("/dev/velmora-no-such-port");
        link_.g->StSwPr.STRCOMPORT = device;
        w_->show();
        QCOMPARE(w_->staPanel0->text(), kPortOpenErrorText);
        QVERIFY2(w_->staPanel1->text().contains(device), qPrintable(w_->staPanel1->text()));
        QVERIFY(w_->staPanel0->toolTip().contains(device));
        w_->staPanel1->clear();
        w_->btnConnClick();
        QCOMPARE(w_->staPanel0->text(), kPortOpenErrorText);
        QVERIFY2(w_->staPanel1->text().contains(device), qPrintable(w_->staPanel1->text()));
        QVERIFY(w_->btnConn->isEnabled());
        QVERIFY(messages_.isEmpty());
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
        QCOMPARE(w_->btnCurChSel->text().remove(QLatin1Char('&')), QStringLiteral("Channel 3"));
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

    // The cursor lines keep their data positions: a zoom or a pan moves them on screen and leaves what
    // they measure as it was.
    void readingsHoldStillWhenZoomed() {
        const DatRecording rec = sampleRecording(100);
        QVERIFY(w_->loadFile(saveRecording(rec, QStringLiteral("rec.dat"))));
        w_->btnZoomAllClick();
        QTest::mouseClick(w_->btnPP, Qt::LeftButton);
        const QString pp = w_->lblCurVal->text();
        QVERIFY(!pp.isEmpty());
        const QRect p = plot();
        drag(w_->Chart1->viewport(), p.topLeft() + QPoint(40, 10), p.bottomRight() - QPoint(40, 60));
        QVERIFY(w_->Chart1->axisX()->max() < 10000);
        QCOMPARE(w_->lblCurVal->text(), pp);
        QTest::mouseClick(w_->btnPeriod, Qt::LeftButton);
        const QString span = w_->lblCurVal->text();
        QFrame *second = w_->CurList.at(2);
        const double at = w_->Chart1->toGraph(QPointF(second->pos())).x();
        drag(w_->Chart1->viewport(), QPoint(p.center().x(), p.bottom() + 10),
             QPoint(p.center().x() - 60, p.bottom() + 10));
        QCOMPARE(w_->lblCurVal->text(), span);
        // On screen the line went with its data.
        QVERIFY(std::abs(w_->Chart1->toGraph(QPointF(second->pos())).x() - at) <
                2 * (w_->Chart1->axisX()->max() - w_->Chart1->axisX()->min()) / p.width());
        // The vertical line reads a sample and its time; the arrow keys step one sample.
        QTest::mouseClick(w_->btnVerLine, Qt::LeftButton);
        w_->btnZoomAllClick();
        const int target = int(std::lround(w_->Chart1->toView(QPointF(950, 0)).x()));
        dragLine(w_->CurList.at(0), QPoint(target, w_->CurList.at(0)->y()));
        QCOMPARE(w_->lblCurTime->text(), QStringLiteral("900 ms"));
        QTest::keyClick(w_->Chart1, Qt::Key_Right);
        QCOMPARE(w_->lblCurTime->text(), QStringLiteral("1000 ms"));
        QCOMPARE(w_->lblCurVal->text(),
                 valueText(rec.ch[0][10], rec.chset.UBSIGNARY[0], rec.chset.UBDOTARY[0],
                           variableUnit(rec.chset.UBSTAIDXARY[0]), 1));
        QTest::keyClick(w_->Chart1, Qt::Key_Left);
        QTest::keyClick(w_->Chart1, Qt::Key_Left);
        QCOMPARE(w_->lblCurTime->text(), QStringLiteral("800 ms"));
        // The cursor-channel menu names each channel's variable.
        QCOMPARE(w_->mnCurChSel->actions().at(2)->text(),
                 QStringLiteral("Channel 3: %1").arg(w_->StringGrid1->item(2, GRID_COL4_STATUS)->text()));
        // Closed and opened again: no reading and no lamp of before.
        w_->hide();
        w_->show();
        QVERIFY(!w_->btnVerLine->isChecked());
        QCOMPARE(w_->lblCurVal->text(), QString());
        QCOMPARE(w_->lblCurTime->text(), QString());
        QCOMPARE(w_->lblCurFunc->text(), QStringLiteral("None"));
        for (int i = 0; i < kStatusLamps; ++i) QCOMPARE(lampColor(i), int(LampColor::Blank));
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
        // The chart, and below it a legend: the file's name and a line per recorded channel.
        const QSize chart = w_->Chart1->grab().size();
        QCOMPARE(picture.width(), chart.width());
        QVERIFY(picture.height() > chart.height() + 2 * QFontMetrics(w_->font()).height());
        const QList<LegendLine> legend = chartLegend(w_->shownStore());
        QCOMPARE(legend.size(), 2);
        QCOMPARE(legend.at(1).text,
                 QStringLiteral("Channel 3: %1, gain 1").arg(variableName(rec.chset.UBSTAIDXARY[2])));
        bool swatch = false;  // channel 3's colour appears below the chart
        for (int y = chart.height(); y < picture.height() && !swatch; ++y)
            for (int x = 0; x < 40 && !swatch; ++x)
                swatch = picture.pixel(x, y) == (0xFF000000u | CH_COLORS[2]);
        QVERIFY(swatch);
        QVERIFY(w_->windowTitle().endsWith(QStringLiteral(" - rec.dat")));
        QCOMPARE(suggestedScopeFileName(QStringLiteral("png"), QStringLiteral("/x/rec.dat"), QDateTime()),
                 QStringLiteral("rec.png"));
        QVERIFY(messages_.isEmpty());
    }

    // Save and the rescue say in the status bar what they wrote where: one file by its name, a
    // recording saved in parts by their number and the first name.
    void savesSayWhereTheyWent_data() {
        QTest::addColumn<int>("samples");
        QTest::newRow("one file") << 20;
        QTest::newRow("in parts") << int(kDatMaxSamples) + 10;
    }
    void savesSayWhereTheyWent() {
        QFETCH(int, samples);
        QVERIFY(leaveInterruptedRun(samples));
        const QString out = dir_.filePath(QStringLiteral("rescued-%1.dat").arg(samples));
        const QStringList names = datPartNames(out, samples > kDatMaxSamples ? 2 : 1);
        w_->askYesNo = [](const QString &) { return true; };
        w_->askFile = [out](bool, const QString &) { return out; };
        QVERIFY(w_->offerRecovery());
        QVERIFY(QFileInfo::exists(names.last()));
        QCOMPARE(w_->staPanel1->text(),
                 names.size() > 1
                     ? uiText(nullptr, ScopeTx::ScopeRescuedInParts)
                           .arg(names.size())
                           .arg(QDir::toNativeSeparators(names.first()))
                     : uiText(nullptr, ScopeTx::ScopeRescuedAs).arg(QDir::toNativeSeparators(out)));
        // Save of the file shown.
        QVERIFY(w_->loadFile(names.first()));
        const QString copy = dir_.filePath(QStringLiteral("copy-%1.dat").arg(samples));
        w_->askFile = [copy](bool, const QString &) { return copy; };
        w_->btnSaveClick();
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(w_->staPanel1->text(),
                 uiText(nullptr, ScopeTx::ScopeSavedAs).arg(QDir::toNativeSeparators(copy)));
    }

    // A dark desktop palette: text on the backgrounds the window fixes (the white and clInfoBk rows
    // and their value fields) still reads on them, and the chart's axis labels take the palette's
    // colours around the plot, whose background stays clInfoBk. Also when the palette changes while
    // the window is open.
    void darkPaletteStaysReadable_data() {
        QTest::addColumn<QColor>("toolTipBase");
        QTest::newRow("light tooltips") << QColor(0xFF, 0xFF, 0xDC);
        QTest::newRow("dark tooltips") << QColor(0x31, 0x36, 0x3B);
    }
    void darkPaletteStaysReadable() {
        QFETCH(QColor, toolTipBase);
        QPalette dark;
        for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                                    {QPalette::WindowText, QColor(Qt::white)},
                                    {QPalette::Base, QColor(0x23, 0x23, 0x23)},
                                    {QPalette::AlternateBase, QColor(0x2D, 0x2D, 0x2D)},
                                    {QPalette::Text, QColor(Qt::white)},
                                    {QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                    {QPalette::ButtonText, QColor(Qt::white)},
                                    {QPalette::Mid, QColor(0x60, 0x60, 0x60)},
                                    {QPalette::ToolTipBase, toolTipBase},
                                    {QPalette::ToolTipText, readableTextOn(toolTipBase)}})
            dark.setColor(role, colour);
        const PaletteKept kept;
        QApplication::setPalette(dark);
        QTRY_COMPARE(w_->palette().color(QPalette::Window),
                     dark.color(QPalette::Window));  // posted to the windows
        for (bool enabled : {false, true}) {         // as before a connect, and after
            w_->StringGrid1->setEnabled(enabled);
            const QImage grid = w_->StringGrid1->grab().toImage();
            for (int r : {0, 1}) {
                const QColor row = r == 1 ? kInfoBackground : QColor(Qt::white);
                const QRect cell =
                    w_->StringGrid1->visualRect(w_->StringGrid1->model()->index(r, GRID_COL5_GAIN))
                        .translated(w_->StringGrid1->viewport()->pos());
                QCOMPARE(grid.pixelColor(cell.right() - 3, cell.center().y()), row);
                QVERIFY2(bestContrast(grid, cell, row) >= kReadable, qPrintable(QString::number(r)));
                QLineEdit *value = w_->EditList.at(r);
                value->setText(QStringLiteral("123.45 V"));
                const QImage field = value->grab().toImage();
                QCOMPARE(field.pixelColor(field.width() - 2, field.height() / 2), row);
                QVERIFY(bestContrast(field, field.rect(), row) >= kReadable);
            }
        }
        const QImage chart = w_->Chart1->grab().toImage();
        const QRect plotArea = w_->Chart1->plotRect().toRect();
        // Between the grid lines and the ticks (a tenth of the plot apart at most).
        const QPoint between = plotArea.topLeft() + QPoint(plotArea.width() / 20, plotArea.height() / 20);
        QCOMPARE(chart.pixelColor(between), kInfoBackground);
        // What the labels sit on, just below the X axis, and the labels themselves.
        const QColor labelsOn = chart.pixelColor(between.x(), plotArea.bottom() + 3);
        QCOMPARE(labelsOn, dark.color(QPalette::Window));
        const int line = QFontMetrics(w_->Chart1->axisX()->labelsFont()).height();
        const QRect xLabels(plotArea.left(), plotArea.bottom() + 4, plotArea.width(), 2 * line);
        const QRect yLabels(plotArea.left() - 4 - 3 * line, plotArea.top(), 3 * line, plotArea.height());
        QVERIFY(bestContrast(chart, xLabels, labelsOn) >= kReadable);
        QVERIFY(bestContrast(chart, yLabels, labelsOn) >= kReadable);
    }

    // The keyboard: every toolbar button has a mnemonic of its own (Alt+L loads), and Tab leaves the
    // channel grid, whose cells the arrow keys move between.
    void keyboardUse() {
        QStringList mnemonics;
        for (QAction *a : w_->ToolBar1->actions()) {
            auto *b = qobject_cast<QToolButton *>(w_->ToolBar1->widgetForAction(a));
            if (!b) continue;
            const QString m = QKeySequence::mnemonic(b->text()).toString();
            QVERIFY2(!m.isEmpty() && !mnemonics.contains(m), qPrintable(b->objectName()));
            mnemonics << m;
        }
        auto *interval = w_->findChild<QLabel *>(QStringLiteral("lblInterval"));
        QCOMPARE(interval->buddy(), w_->cbbInterval);
        QVERIFY(!mnemonics.contains(QKeySequence::mnemonic(interval->text()).toString()));

        QStringList asked;
        w_->askFile = [&](bool save, const QString &kind) {
            asked << (save ? QStringLiteral("save ") : QStringLiteral("open ")) + kind;
            return QString();
        };
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTest::keyClick(w_.get(), Qt::Key_L, Qt::AltModifier);
        QTRY_COMPARE(asked, QStringList{QStringLiteral("open dat")});

        QTableWidget *grid = w_->StringGrid1;
        grid->setEnabled(true);
        grid->setFocus();
        grid->setCurrentCell(2, GRID_COL5_GAIN);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), 3);
        QTest::keyClick(grid, Qt::Key_Tab);
        QWidget *focus = w_->focusWidget();
        QVERIFY(focus && focus != grid && !grid->isAncestorOf(focus));
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->currentColumn(), int(GRID_COL5_GAIN));
    }

    void recoveryOffered() {
        // The recording files of a run that a crash cut short.
        const QString rdir = recordDir();
        QVERIFY(leaveInterruptedRun(20));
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
