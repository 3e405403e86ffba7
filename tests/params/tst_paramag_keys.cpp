// The Parameters Manage window from the keyboard, offscreen: editing, ticking and finding in a grid,
// the shortcuts and mnemonics of its buttons and menus, Tab out of a grid, and its Option menu.
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "files/languagefile.h"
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

    // Ctrl+O opens, Ctrl+S saves, F3 finds the next match without asking, F5 reads the drive; each
    // only while its button is enabled, and each button's tooltip names its key.
    void shortcuts() {
        Window win;
        QStringList finds;
        win.w.askFind = [&finds] { return finds.isEmpty() ? QString() : finds.takeFirst(); };
        win.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        win.files.push_back(win.write("a.xml", fourGroups()));
        QTest::keyClick(&win.w, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(win.w.logic().readFlag(TABLE_F1));
        win.choices = {0};
        QTest::keyClick(&win.w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(win.suggestions.last(), QStringLiteral("a.xml"));  // the save dialog, cancelled

        QTableView *view = win.grid(0);
        view->setFocus();
        QTest::keyClick(&win.w, Qt::Key_F3);  // nothing found yet: asks, as Ctrl+F does
        finds = {QStringLiteral("参数")};
        QTest::keyClick(&win.w, Qt::Key_F3);
        QCOMPARE(Window::cell(view, view->currentIndex().row() + 1, COL_PRNO), QStringLiteral("00-00"));
        QTest::keyClick(&win.w, Qt::Key_F3);
        QTest::keyClick(&win.w, Qt::Key_F3);
        QCOMPARE(Window::cell(view, view->currentIndex().row() + 1, COL_PRNO), QStringLiteral("00-02"));
        QVERIFY(finds.isEmpty());

        QSignalSpy read(win.w.btnRdDr, &QPushButton::clicked);
        QTest::keyClick(&win.w, Qt::Key_F5);
        QCOMPARE(read.size(), 0);  // no drive: Read Drive is disabled
        win.w.logic().setDriveConnected(true);
        win.w.sync();
        QTest::keyClick(&win.w, Qt::Key_F5);
        QCOMPARE(read.size(), 1);

        const std::array<std::pair<QPushButton *, QKeySequence>, 3> keys = {
            {{win.w.btnOpenFile, QKeySequence(Qt::CTRL | Qt::Key_O)},
             {win.w.btnSaveFile, QKeySequence(Qt::CTRL | Qt::Key_S)},
             {win.w.btnRdDr, QKeySequence(Qt::Key_F5)}}};
        for (const auto &[button, sequence] : keys)
            QVERIFY2(button->toolTip().contains(sequence.toString(QKeySequence::NativeText)),
                     qPrintable(button->toolTip()));
    }

    // Every menu, button and check box of the window has its own mnemonic (the Open File button,
    // whose caption is the language's ConstStr, has Ctrl+O); Alt and the letter press it.
    void mnemonics() {
        Window win;
        win.open("a.xml", fourGroups());
        win.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        QStringList captions;
        for (QAction *a : win.w.findChild<QMenuBar *>("MainMenu1")->actions()) captions << a->text();
        for (QAbstractButton *b : win.w.findChildren<QAbstractButton *>())
            if (b != win.w.btnOpenFile && b->isVisibleTo(&win.w) && !b->objectName().isEmpty())
                captions << b->text();
        QSet<QKeySequence> seen;
        for (const QString &caption : captions) {
            const QKeySequence key = QKeySequence::mnemonic(caption);
            QVERIFY2(!key.isEmpty(), qPrintable(caption));
            QVERIFY2(!seen.contains(key), qPrintable(caption));
            seen << key;
        }
        for (QMenu *menu : win.w.findChildren<QMenu *>())
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && !a->objectName().startsWith(QStringLiteral("mnRecent")))
                    QVERIFY2(!QKeySequence::mnemonic(a->text()).isEmpty(), qPrintable(a->text()));
        QSignalSpy closeFile(win.w.btnCloseFile, &QPushButton::clicked);
        QTest::keyClick(&win.w, Qt::Key_C, Qt::AltModifier);
        QVERIFY(closeFile.wait(1000));  // a mnemonic clicks as the mouse does, with its short press
    }

    // Tab leaves a grid for the next control; the arrows move within it.
    void tabLeavesTheGrid() {
        Window win;
        win.open("a.xml", fourGroups());
        win.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        QTableView *view = win.grid(0);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, COL_PRNO));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 2);
        QVERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(!view->hasFocus());
        QCOMPARE(view->currentIndex().row(), 2);
    }

    // Option -> Setting and the language items do what the main window's do, through the hooks the
    // application sets; the check mark follows the language applied. Unset, the items are disabled.
    void optionMenu() {
        Window win;
        QVERIFY(!win.w.mnLv2Setting->isEnabled());
        QVERIFY(!win.w.mnLv3Eng->isEnabled());
        int settings = 0;
        QList<int> languages;
        win.w.openSettings = [&settings] { ++settings; };
        win.w.selectLanguage = [&](UBYTE id) {
            languages << id;
            win.g.UbLangId = id;
            win.w.applyTexts();  // as the application does once the language is applied
        };
        win.w.hide();
        win.w.show();
        QVERIFY(win.w.mnLv2Setting->isEnabled());
        win.w.mnLv2Setting->trigger();
        QCOMPARE(settings, 1);
        win.w.mnLv3Eng->trigger();
        QCOMPARE(languages, QList<int>{1});
        QVERIFY(win.w.mnLv3Eng->isChecked());
        win.w.mnLv3SpCn->trigger();
        QCOMPARE(languages, (QList<int>{1, 0}));
        QVERIFY(win.w.mnLv3SpCn->isChecked() && !win.w.mnLv3Eng->isChecked());
    }

    // The port message sends the user to Option - Setting: in both languages it names the menu and
    // the item as this window shows them.
    void portMessageNamesTheMenu_data() {
        QTest::addColumn<int>("lang");
        QTest::newRow("english") << 1;
        QTest::newRow("simple chinese") << 0;
    }
    void portMessageNamesTheMenu() {
        QFETCH(int, lang);
        const LanguageFile file(
            QStringLiteral(VELMORA_SOURCE_DIR "/config/") + languageName(UBYTE(lang)) + ".ini",
            languageCodec(UBYTE(lang)));
        QVERIFY(file.exists());
        const auto shown = [&file](const char *key) {
            // The caption without its mnemonic: "选项(&O)" shows as 选项 beside its underlined key.
            return file.text(QStringLiteral("fmParaMag"), QLatin1String(key), QString())
                .remove(QRegularExpression(QStringLiteral("\\(&.\\)$")))
                .remove(u'&');
        };
        const QString option = shown("mnLv1Option.Caption"), setting = shown("mnLv2Setting.Caption");
        QVERIFY(!option.isEmpty() && !setting.isEmpty());
        const QString msg0 = file.table(QStringLiteral("Messages"), QStringLiteral("Msg")).value(0);
        QVERIFY2(msg0.contains(option + QStringLiteral(" - ") + setting), qPrintable(msg0));
    }
};

QTEST_MAIN(TestParaMagKeys)
#include "tst_paramag_keys.moc"
