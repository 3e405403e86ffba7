// The Parameters Manage window from the keyboard, offscreen: editing, ticking and finding in a grid.
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "paramagwindow.h"

using namespace paramagwindow;

class TestParaMagKeys : public QObject {
    Q_OBJECT
  private slots:
    // Keys of a grid: Enter and F2 edit the current row (never "Open File"), Space switches its box,
    // Ctrl+F finds by Pr.No or words of the description, going on from the current row.
    void keyboardEditingAndFind() {
        Window win;
        QStringList finds;
        win.w.askFind = [&finds] { return finds.isEmpty() ? QString() : finds.takeFirst(); };
        win.open("a.xml", fourGroups());
        win.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win.w));  // Ctrl+F is a shortcut of the active window
        QTableView *view = win.grid(0);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, COL_DESP));  // 00-00
        win.inputs = {QStringLiteral("4")};
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(win.inputShown, 1);
        QCOMPARE(win.w.logic().tables().F1().ParaArray[0].PR_DATA, QStringLiteral("4.00"));
        QVERIFY(win.files.empty());
        QCOMPARE(win.w.logic().tables().F1().ParaArray[0].PR_CHK, kChecked);
        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClick(view, Qt::Key_Enter);
        QCOMPARE(win.inputShown, 3);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(Window::cell(view, 2, COL_CHK), kUnchecked);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(Window::cell(view, 2, COL_CHK), kChecked);

        // Find shows "All Parameters" when the group on screen lacks the match.
        win.node(0, 1)->setSelected(true);
        win.w.tvGpDesp->setCurrentItem(win.node(0, 1));
        QCOMPARE(Window::rows(view), 1 + 1 + 3);
        finds = {QStringLiteral("2-1")};
        QTest::keyClick(&win.w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Window::rows(view), 1 + 4 + 10);
        QCOMPARE(Window::cell(view, view->currentIndex().row() + 1, COL_PRNO), QStringLiteral("02-01"));
        const QString desp = win.w.logic().tables().F1().ParaArray[7].PR_DESP;
        finds = {desp.toUpper()};
        QTest::keyClick(&win.w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Window::cell(view, view->currentIndex().row() + 1, COL_DESP), desp);
        finds = {QStringLiteral("no such words")};
        QTest::keyClick(&win.w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(win.messages.size(), 1);
        QVERIFY(win.messages.first().contains(QStringLiteral("no such words")));
    }
};

QTEST_MAIN(TestParaMagKeys)
#include "tst_paramag_keys.moc"
