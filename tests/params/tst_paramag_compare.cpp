// The Parameters Manage window's Compare page through its real widgets, offscreen: the modes, the
// labels, counts and read-only rows of the result, the drive-type requirement, and a result re-run
// or cleared when its tables change.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "paramagwindow.h"
#include "params/paragridview.h"

using namespace paramagwindow;

class TestParaMagCompare : public QObject {
    Q_OBJECT
  private slots:
    void compareModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("prNo");
        // File 1: 00-00..00-02 with 00-01 changed; File 2 and Drive: one row more, 00-02 changed.
        QTest::newRow("0 File1 vs Default") << 0 << QStringList{"File1"} << QStringList{"00-01"};
        QTest::newRow("3 File1 vs File2")
            << 3 << QStringList{"File1", "File2", "", "File1", "File2", "", "File1", "File2", ""}
            << QStringList{"00-01", "00-01", "", "00-02", "00-02", "", "-", "00-03", ""};
        QTest::newRow("4 File1 vs Drive")
            << 4 << QStringList{"File1", "Drive", "", "File1", "Drive", "", "File1", "Drive", ""}
            << QStringList{"00-01", "00-01", "", "00-02", "00-02", "", "-", "00-03", ""};
        QTest::newRow("5 File2 vs Drive") << 5 << QStringList{} << QStringList{};
    }

    void compareModes() {
        QFETCH(int, mode);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, prNo);
        Window win;
        ParaTable f1 = table({2});
        f1.ParaArray[1].PR_DATA = QStringLiteral("3.00");
        ParaTable f2 = table({3});
        f2.ParaArray[2].PR_DATA = QStringLiteral("4.00");
        win.open("a.xml", f1);
        win.open("b.xml", f2);
        win.w.logic().loadTable(TABLE_DR, f2);  // a Drive table filled by hand
        win.w.sync();
        win.choices = {mode};
        win.w.btnCompare->click();
        QCOMPARE(win.w.PageControl->currentIndex(), 3);
        QVERIFY(win.w.StrGridComp->isVisible());
        QCOMPARE(win.w.lblCompB1->text(), win.compareMode.group()->itemText(mode));
        QAbstractItemModel *m = win.w.StrGridComp->model();
        QStringList gotNotes, gotNo;
        for (int r = 0; r < m->rowCount(); ++r) {
            gotNotes << m->index(r, COL_NOTE).data().toString();
            gotNo << m->index(r, COL_PRNO).data().toString();
            if (r % 3 == 2 && mode >= 3) QCOMPARE(m->index(r, COL_CHK).data().toString(), kUnchecked);
        }
        QCOMPARE(gotNotes, notes);
        QCOMPARE(gotNo, prNo);
        if (!prNo.isEmpty() && mode >= 3) {
            // The placeholder row: "X", "-" in columns 1 to 9.
            QCOMPARE(m->index(6, COL_CHK).data().toString(), kUnchecked);
            for (int c = 1; c <= 9; ++c) QCOMPARE(m->index(6, c).data().toString(), QStringLiteral("-"));
        }
    }

    // Each line of a pair names its table beside its box, the differing cells are coloured, the
    // panel counts the differences; against the drive the read-only pairs are hidden by default
    // and counted, the box shows them again, and between files nothing is hidden.
    void compareLabelsCountsAndReadOnly_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("hiddenFirst");
        QTest::newRow("4 File1 vs Drive") << 4 << true;
        QTest::newRow("3 File1 vs File2") << 3 << false;
    }
    void compareLabelsCountsAndReadOnly() {
        QFETCH(int, mode);
        QFETCH(bool, hiddenFirst);
        Window win;
        ParaTable f1 = table({3});
        f1.ParaArray[2].PR_ATT2 = QStringLiteral("0x0208");  // 00-02 read-only, e.g. a bus voltage
        f1.ParaArray[2].PR_ATT = kReadOnly;
        ParaTable other = f1;
        other.ParaArray[1].PR_DATA = QStringLiteral("3.00");
        other.ParaArray[2].PR_DATA = QStringLiteral("5.00");
        win.open("a.xml", f1);
        win.open("b.xml", other);
        win.w.logic().loadTable(TABLE_DR, other);
        win.w.sync();
        win.choices = {mode};
        win.w.btnCompare->click();
        QAbstractItemModel *m = win.w.StrGridComp->model();
        const QString second = mode == 4 ? QStringLiteral("Drive") : QStringLiteral("File2");
        QCOMPARE(win.w.ckbHideReadOnly->isChecked(), hiddenFirst);
        for (bool hidden : {hiddenFirst, !hiddenFirst}) {
            if (hidden != win.w.ckbHideReadOnly->isChecked()) {
                QTest::mouseClick(win.w.ckbHideReadOnly, Qt::LeftButton);
                QCOMPARE(win.w.ckbHideReadOnly->isChecked(), hidden);
            }
            QCOMPARE(m->rowCount(), hidden ? 3 : 6);
            QCOMPARE(win.w.lblCompCount->text(),
                     hidden ? QStringLiteral("Differences: 1 shown, 1 read-only hidden")
                            : QStringLiteral("Differences: 2"));
            QStringList labels;
            for (int r = 0; r < m->rowCount(); ++r)
                labels << m->index(r, COL_CHK).data(kCheckLabelRole).toString();
            QStringList expect = {"File1", second, ""};
            if (!hidden) expect << expect;
            QCOMPARE(labels, expect);
            // Boxes on table lines only; the separator has none and a click on it changes nothing.
            QVERIFY(m->index(0, COL_CHK).data(Qt::CheckStateRole).isValid());
            QVERIFY(!m->index(2, COL_CHK).data(Qt::CheckStateRole).isValid());
            win.clickCell(win.w.StrGridComp, 3, COL_CHK);
            QCOMPARE(m->index(2, COL_CHK).data().toString(), kUnchecked);
            // The Data cells differ; the Description cells are alike and keep the row colour.
            QVERIFY(m->index(1, COL_DATA).data(Qt::BackgroundRole).isValid());
            QVERIFY(!m->index(1, COL_DESP).data(Qt::BackgroundRole).isValid());
            if (!hidden) {
                QVERIFY(m->index(3, COL_CHK).data(kCheckDisabledRole).toBool());
                QVERIFY(!m->index(0, COL_CHK).data(kCheckDisabledRole).toBool());
            }
        }
        // A tick on the second line of the pair shown last lands in its own table.
        win.clickCell(win.w.StrGridComp, 2, COL_CHK);
        QCOMPARE(win.w.logic().tables().table(mode == 4 ? TABLE_DR : TABLE_F2)->ParaArray[1].PR_CHK,
                 kChecked);
    }

    void compareNeedsEqualDriveTypes() {
        Window win;
        win.open("a.xml", table({2}, 0x32));
        win.open("b.xml", table({2}, 0x12));
        win.choices = {0};
        win.w.btnCompare->click();
        QCOMPARE(win.w.PageControl->currentIndex(), 3);
        win.w.PageControl->setCurrentIndex(1);
        win.choices = {3};
        win.w.btnCompare->click();
        // Nothing at all: no message, the page stays, the previous result too.
        QVERIFY(win.messages.isEmpty());
        QCOMPARE(win.w.PageControl->currentIndex(), 1);
        QCOMPARE(win.w.logic().compareShownMode(), UBYTE(0));
        QCOMPARE(win.w.logic().compareMode(), UBYTE(3));
    }

    // The compare page re-runs the last mode; a result whose table was closed or reloaded is
    // cleared, so its check boxes can't tick rows of another file.
    void compareRerunsAndStaleResultIsCleared() {
        Window win;
        ParaTable f1 = table({2});
        f1.ParaArray[1].PR_DATA = QStringLiteral("3.00");
        win.open("a.xml", f1);
        win.open("b.xml", table({2}));
        win.choices = {3};
        win.w.btnCompare->click();
        QAbstractItemModel *m = win.w.StrGridComp->model();
        QCOMPARE(m->rowCount(), 3);
        // Ticking File 1's line carries into File 1.
        win.clickCell(win.w.StrGridComp, 1, COL_CHK);
        QCOMPARE(win.w.logic().tables().F1().ParaArray[1].PR_CHK, kChecked);
        QCOMPARE(m->index(0, COL_CHK).data().toString(), kChecked);

        win.choices = {1};
        win.w.btnCloseFile->click();
        QCOMPARE(m->rowCount(), 0);
        ParaTable other = table({2});
        other.ParaArray[0].PR_DATA = QStringLiteral("9.00");
        win.open("c.xml", other);
        QCOMPARE(m->rowCount(), 0);
        // Showing the Compare page runs mode 3 on the tables as they now stand.
        win.w.PageControl->setCurrentIndex(3);
        QCOMPARE(m->rowCount(), 6);
        QCOMPARE(m->index(0, COL_PRNO).data().toString(), QStringLiteral("00-00"));
    }
};

QTEST_MAIN(TestParaMagCompare)
#include "tst_paramag_compare.moc"
