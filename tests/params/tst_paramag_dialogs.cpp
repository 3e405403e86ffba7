// The small dialogs of the Parameters Manage window, offscreen: Save Option waits for a source, and
// the write selection fits its columns to the screen and shows the language's attribute words.
#include <QHeaderView>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include "paramagwindow.h"
#include "params/fmprogress.h"
#include "params/fmwrsel.h"

using namespace paramagwindow;

namespace {

// The drive's dialogs, made before the window's and so outliving it.
struct DriveDialogs {
    TFmWrSet writeSet;
    TFmWrSel writeSel;
    TFmWrFin writeFin;
    TFmProgress progress;
    QDialog about;
};

struct WriteWindow : DriveDialogs, Window {
    WriteWindow() { w.setDriveDialogs(&writeSet, &writeSel, &writeFin, &progress, &about); }
    // Write Drive from table t with every writable row ticked: the write selection lists them.
    void listForWriting(UBYTE t) {
        w.logic().ckbSelAllChange(t, true);
        w.sync();
        choices = {t};
        w.btnWrDrClick();
    }
};

}  // namespace

class TestParaMagDialogs : public QObject {
    Q_OBJECT
  private slots:
    // Ok of Save Option does nothing until a source is chosen, so it is disabled until then; Enter
    // does not take it either. Once chosen the choice persists, and so does Ok.
    void saveOptionOkWaitsForASource() {
        TFmSave save;
        save.show();
        QVERIFY(QTest::qWaitForWindowExposed(&save));
        QVERIFY(!save.btnOk->isEnabled());
        QTest::keyClick(&save, Qt::Key_Return);
        QVERIFY(save.isVisible());
        const QList<QRadioButton *> items = save.group()->findChildren<QRadioButton *>();
        QCOMPARE(items.size(), 3);
        QTest::mouseClick(items.at(1), Qt::LeftButton, {},
                          QPoint(8, items.at(1)->height() / 2));  // its circle
        QCOMPARE(save.itemIndex(), 1);
        QVERIFY(save.btnOk->isEnabled());
        QTest::mouseClick(save.btnOk, Qt::LeftButton);
        QCOMPARE(save.result(), kMrOk);
        save.show();
        QVERIFY(save.btnOk->isEnabled());
    }

    // Every column but Description is as wide as its texts and title, and the dialog as wide as its
    // columns within the screen's free area: Description takes what is left, so Max is never cut
    // off. On a screen that has room for it, Description is whole too.
    void writeSelectionFitsTheScreen_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("descriptionWhole");
        // As Write Drive shows it on the screen it is on.
        QTest::newRow("this screen") << QRect() << true;
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 728) << true;
        QTest::newRow("narrow") << QRect(0, 0, 760, 560) << false;
    }
    void writeSelectionFitsTheScreen() {
        QFETCH(QRect, available);  // null: the screen's
        QFETCH(bool, descriptionWhole);
        WriteWindow win;
        ParaTable t = fourGroups();
        t.ParaArray[0].PR_DESP = QStringLiteral("Acceleration time of the second ramp used for jogging");
        t.ParaArray[3].PR_MAX = QStringLiteral("6553.500");
        win.open("a.xml", t);
        win.listForWriting(TABLE_F1);
        QTableWidget *grid = win.writeSel.StrGdWrChk;
        QVERIFY(win.writeSel.isVisible());
        QVERIFY(grid->rowCount() > 0);
        if (available.isNull())
            available = win.w.screen()->availableGeometry();
        else
            win.writeSel.fitColumns(available);
        QVERIFY(win.writeSel.frameGeometry().width() <= available.width());
        QTRY_COMPARE(grid->horizontalScrollBar()->maximum(), 0);  // every column within the view
        const int desc = 3;
        const QAbstractItemView *view = grid;  // the table hides the view's public size hint
        for (int c = 0; c < grid->columnCount(); ++c) {
            const int needed =
                std::max(view->sizeHintForColumn(c), grid->horizontalHeader()->sectionSizeHint(c));
            if (c != desc || descriptionWhole)
                QVERIFY2(
                    grid->columnWidth(c) >= needed,
                    qPrintable(
                        QStringLiteral("column %1: %2 < %3").arg(c).arg(grid->columnWidth(c)).arg(needed)));
            else
                QVERIFY(grid->columnWidth(c) < needed);
        }
    }

    // The write selection shows the attribute words as the grids do, in the language.
    void writeSelectionInTheLanguage() {
        WriteWindow win;
        win.texts.Texts = {{"Attr.Writable", "可写"}};
        win.open("a.xml", fourGroups());
        win.listForWriting(TABLE_F1);
        QTableWidget *grid = win.writeSel.StrGdWrChk;
        QVERIFY(grid->rowCount() > 0);
        for (int r = 0; r < grid->rowCount(); ++r)
            QCOMPARE(grid->item(r, COL_ATT)->text(), QStringLiteral("可写"));
        // The table keeps its own word.
        QCOMPARE(win.w.logic().tables().F1().ParaArray[0].PR_ATT, kWritable);
    }
};

QTEST_MAIN(TestParaMagDialogs)
#include "tst_paramag_dialogs.moc"
