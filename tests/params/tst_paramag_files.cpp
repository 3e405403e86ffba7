// The Parameters Manage window's file slots through its real widgets, offscreen: a file that cannot
// be read, Close File, Save To File, the recent files of the File menu, the splitter kept in ui.ini,
// and the question about changes that are not saved.
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "paramagwindow.h"
#include "params/drivesession.h"
#include "params/parafile_reader.h"
#include "params/parafilenames.h"
#include "widgets/uistate.h"

using namespace paramagwindow;

class TestParaMagFiles : public QObject {
    Q_OBJECT
  private slots:
    void unreadableFileLeavesTheSlotEmpty() {
        Window win;
        const QString path = win.dir.filePath("bad.xml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<Workbook><Worksheet>");
        f.close();
        win.files.push_back(path);
        win.w.btnOpenFile->click();
        QCOMPARE(win.messages.size(), 1);
        QVERIFY(win.messages.first().startsWith("Msg3"));
        QVERIFY(!win.w.logic().readFlag(TABLE_F1));
        QCOMPARE(win.node(0)->childCount(), 0);
        QCOMPARE(win.w.btnOpenFile->text(), QStringLiteral("Open File"));
    }

    void closeFile_data() {
        QTest::addColumn<bool>("file1");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("file1After");
        QTest::addColumn<bool>("file2After");
        QTest::addColumn<QString>("caption");
        QTest::newRow("close all, only File2 loaded") << false << 2 << false << false << "Open File1";
        QTest::newRow("close all, both loaded") << true << 2 << false << false << "Open File1";
        QTest::newRow("close File1") << true << 0 << false << true << "Open File1";
        QTest::newRow("close File2") << true << 1 << true << false << "Open File2";
        QTest::newRow("no choice") << true << -1 << true << true << "";
    }

    void closeFile() {
        QFETCH(bool, file1);
        QFETCH(int, choice);
        QFETCH(bool, file1After);
        QFETCH(bool, file2After);
        QFETCH(QString, caption);
        Window win;
        win.open("a.xml", fourGroups());
        win.open("b.xml", table({1, 1}));
        if (!file1) {
            win.choices = {0};
            win.w.btnCloseFile->click();
        }
        win.choices = {choice};
        win.w.btnCloseFile->click();
        QCOMPARE(win.w.logic().readFlag(TABLE_F1), file1After);
        QCOMPARE(win.w.logic().readFlag(TABLE_F2), file2After);
        QCOMPARE(win.w.btnOpenFile->text(), caption);
        QCOMPARE(!win.grid(0)->isHidden(), file1After);
        QCOMPARE(!win.grid(1)->isHidden(), file2After);
        QCOMPARE(win.node(0)->childCount() > 0, file1After);
        QCOMPARE(win.node(1)->childCount() > 0, file2After);
        QCOMPARE(win.w.findChild<QLabel *>("lblF1B1")->text() == QStringLiteral("..."), !file1After);
        QCOMPARE(win.w.findChild<QLabel *>("lblF2D3")->text() == QStringLiteral("..."), !file2After);
        QCOMPARE(win.w.btnCloseFile->isEnabled(), file1After || file2After);
    }

    void saveFromTheWindow() {
        Window win;
        QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR));  // the template is found from here
        win.open("a.xml", fourGroups());
        win.choices = {0};
        win.files.push_back(win.dir.filePath("saved"));
        win.w.btnSaveFile->click();
        QCOMPARE(win.messages, QStringList{"Msg4"});
        const ParaFileRead back = readParaFile(win.dir.filePath("saved.xml"));
        QCOMPARE(back.status, ParaFileRead::Status::Ok);
        QCOMPARE(back.table.ParaArray, win.w.logic().tables().F1().ParaArray);
        // A source that is not loaded saves nothing and asks for no name.
        win.choices = {1};
        win.files.push_back(win.dir.filePath("never"));
        win.w.btnSaveFile->click();
        QCOMPARE(win.files.size(), size_t(1));
        QCOMPARE(win.messages.size(), 1);
    }

    // Save As offers the file's own name; opening offers none. (A read-all's offer of model and day
    // is in tst_paramag_drive.)
    void saveDialogOffersTheFileName() {
        Window win;
        QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR));  // the template is found from here
        win.open("pump 7.xml", fourGroups());
        QCOMPARE(win.suggestions, QStringList{QString()});
        win.choices = {0};
        win.w.btnSaveFile->click();  // cancelled: no file given
        QCOMPARE(win.suggestions.last(), QStringLiteral("pump 7.xml"));
    }

    // The File menu lists the files opened and saved, newest first, kept in ui.ini; choosing one
    // opens it into the free slot; one that is gone leaves the list with a message.
    void recentFilesMenu() {
        Window win;
        QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR));
        const QString ini = win.dir.filePath("ui.ini");
        win.w.useRecentFiles(ini);
        QMenu *menu = win.w.findChild<QMenu *>("mnLv1File");
        QVERIFY(menu);
        const auto recentEntries = [menu] {
            QStringList out;
            for (QAction *a : menu->actions())
                if (a->objectName().startsWith("mnRecent") && a->isEnabled()) out << a->text();
            return out;
        };
        QVERIFY(recentEntries().isEmpty());
        const QString a = win.write("a.xml", fourGroups()), b = win.write("b.xml", table({1}));
        win.open("a.xml", fourGroups());
        win.choices = {0};
        win.files.push_back(win.dir.filePath("c"));
        win.w.btnSaveFile->click();
        const QString c = win.dir.filePath("c.xml");
        QCOMPARE(win.w.recentFiles().files(), (QStringList{c, a}));
        QCOMPARE(recentEntries().size(), 2);
        QVERIFY(recentEntries().first().contains(QDir::toNativeSeparators(c)));
        QCOMPARE(RecentFiles(ini).files(), win.w.recentFiles().files());

        // Chosen from the menu: b is opened into File2 without a dialog and comes first.
        RecentFiles stored(ini);
        stored.add(b);
        QVERIFY(stored.save());
        win.w.useRecentFiles(ini);
        const int dialogs = win.suggestions.size();
        menu->findChild<QAction *>("mnRecent1")->trigger();
        QVERIFY(win.w.logic().readFlag(TABLE_F2));
        QCOMPARE(win.w.logic().tables().F2().FileDir, b);
        QCOMPARE(win.suggestions.size(), dialogs);

        // A file that is gone: a message naming it, and it leaves the menu and ui.ini.
        QVERIFY(QFile::remove(c));
        win.choices = {1};
        win.w.btnCloseFile->click();
        QAction *gone = nullptr;
        for (QAction *act : menu->actions())
            if (act->text().contains(QDir::toNativeSeparators(c))) gone = act;
        QVERIFY(gone);
        gone->trigger();
        QVERIFY(win.messages.last().contains(QDir::toNativeSeparators(c)));
        QVERIFY(!win.w.recentFiles().files().contains(c));
        QVERIFY(!RecentFiles(ini).files().contains(c));
        QCOMPARE(recentEntries().size(), 2);
        QVERIFY(!win.w.logic().readFlag(TABLE_F2));
    }

    // The splitter between the group tree and the pages is kept in ui.ini with the window.
    void uiStateKeepsTheSplitter() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("ui.ini");
        int treeWidth = 0;
        {
            Window win;
            UiState state(ini);
            state.track(&win.w);
            auto *split = win.w.findChild<QSplitter *>("splParaMag");
            QVERIFY(split);
            const int total = split->sizes().value(0) + split->sizes().value(1);
            split->setSizes({360, total - 360});
            treeWidth = split->sizes().value(0);
            QVERIFY(treeWidth != 200);
            win.w.hide();
        }
        Window again;
        const UiState state(ini);
        state.restore(&again.w);
        QCOMPARE(again.w.findChild<QSplitter *>("splParaMag")->sizes().value(0), treeWidth);
    }

    // Discard in the save question puts the table back as it is on disk: the window, opened again,
    // shows the file's values and ticks with no mark, and nothing of the edit is left to write. A
    // close cancelled at the next table discards nothing.
    void discardPutsTheFileBackAsOnDisk() {
        using A = TfmParaMag::ChangesAnswer;
        Window win;
        win.open("a.xml", fourGroups());
        win.open("b.xml", table({1, 1}));
        const ParaFileRead disk = readParaFile(win.dir.filePath("a.xml"));
        QCOMPARE(disk.status, ParaFileRead::Status::Ok);
        win.w.PageControl->setCurrentIndex(0);
        win.inputs = {QStringLiteral("7")};
        win.doubleClickRow(win.grid(0), 2);      // 00-00 edited, and so ticked
        win.clickCell(win.grid(0), 4, COL_CHK);  // 00-02 ticked
        win.w.PageControl->setCurrentIndex(1);
        win.clickCell(win.grid(1), 2, COL_CHK);
        QVERIFY(win.w.logic().tables().F1().ParaArray != disk.table.ParaArray);

        win.answers = {A::Discard, A::Cancel};
        QVERIFY(!win.w.close());
        QVERIFY(win.w.isVisible());
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1 *"));
        QCOMPARE(win.w.logic().tables().F1().ParaArray[0].PR_DATA, QStringLiteral("7.00"));

        win.answers = {A::Discard, A::Discard};
        QVERIFY(win.w.close());
        win.w.show();
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1"));
        QCOMPARE(win.w.PageControl->tabText(1), QStringLiteral("File2"));
        QCOMPARE(win.w.logic().tables().F1().ParaArray, disk.table.ParaArray);
        win.w.PageControl->setCurrentIndex(0);
        QTableView *view = win.grid(0);
        for (int r = 1; r < Window::rows(view); ++r) {
            const QString prNo = Window::cell(view, r, COL_PRNO);
            if (prNo.isEmpty()) continue;  // a group's header
            const auto no = parsePrNo(prNo);
            const ParaRecord &p = disk.table.ParaArray[size_t(disk.table.rowOf(no->first, no->second))];
            QCOMPARE(Window::cell(view, r, COL_DATA), p.PR_DATA);
            QCOMPARE(Window::cell(view, r, COL_CHK), p.PR_CHK);
        }
        QVERIFY(win.w.session().writeRows(TABLE_F1).empty());
        QVERIFY(win.w.session().writeRows(TABLE_F2).empty());
        QVERIFY(win.w.mayClose());
        QCOMPARE(win.asked.size(), 4);
    }

    // The Drive table discarded is the table as it was last read from the drive.
    void discardPutsTheDriveTableBackAsRead() {
        using A = TfmParaMag::ChangesAnswer;
        Window win;
        const ParaTable read = fourGroups();
        win.w.logic().loadTable(TABLE_DR, read);  // as a read-all loads it
        const EditStart start = win.w.logic().beginEdit(TABLE_DR, 2);
        QCOMPARE(start.status, EditStart::Status::Ready);
        QCOMPARE(win.w.logic().applyEdit(start.rec, QStringLiteral("9")).status,
                 EditOutcome::Status::Accepted);
        win.w.sync();
        QCOMPARE(win.w.PageControl->tabText(TABLE_DR), QStringLiteral("Drive *"));
        win.answers = {A::Discard};
        QVERIFY(win.w.close());
        QCOMPARE(win.w.logic().tables().Dr().ParaArray, read.ParaArray);
        QCOMPARE(win.w.PageControl->tabText(TABLE_DR), QStringLiteral("Drive"));
    }

    // Save To File under another name: the slot is that file from now on. Its path is shown, the
    // next save offers it, and a discard goes back to what was saved there.
    void saveAsShowsTheNewFile() {
        using A = TfmParaMag::ChangesAnswer;
        Window win;
        QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR));  // the template is found from here
        win.open("a.xml", fourGroups());
        win.inputs = {QStringLiteral("3")};
        win.doubleClickRow(win.grid(0), 2);
        win.choices = {0};
        win.files.push_back(win.dir.filePath("other"));
        win.w.btnSaveFile->click();
        const QString other = win.dir.filePath("other.xml");
        QCOMPARE(win.w.findChild<QLabel *>("lblF1B6")->text(), other);
        QCOMPARE(win.w.logic().tables().F1().FileDir, other);
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1"));
        win.choices = {0};
        win.w.btnSaveFile->click();  // cancelled
        QCOMPARE(win.suggestions.last(), QStringLiteral("other.xml"));

        win.inputs = {QStringLiteral("4")};
        win.doubleClickRow(win.grid(0), 2);
        win.answers = {A::Discard};
        QVERIFY(win.w.close());
        QCOMPARE(win.w.logic().tables().F1().ParaArray, readParaFile(other).table.ParaArray);
        QCOMPARE(win.w.logic().tables().F1().ParaArray[0].PR_DATA, QStringLiteral("3.00"));
    }

    // An edit or a tick marks the page tab; closing the window, closing the file or saving asks or
    // clears the mark; a table discarded once is not asked about again at the same state.
    void unsavedChangesAreMarkedAndAsked() {
        using A = TfmParaMag::ChangesAnswer;
        Window win;
        QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR));  // the template is found from here
        win.open("a.xml", fourGroups());
        win.open("b.xml", table({1, 1}));
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1"));
        win.w.PageControl->setCurrentIndex(0);
        win.inputs = {QStringLiteral("3")};
        win.doubleClickRow(win.grid(0), 2);
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1 *"));
        QCOMPARE(win.w.PageControl->tabText(1), QStringLiteral("File2"));
        win.w.PageControl->setCurrentIndex(1);
        win.clickCell(win.grid(1), 2, COL_CHK);
        QCOMPARE(win.w.PageControl->tabText(1), QStringLiteral("File2 *"));

        // Escape: Cancel keeps the window open, nothing else is asked.
        QTest::keyClick(&win.w, Qt::Key_Escape);
        QVERIFY(win.w.isVisible());
        QCOMPARE(win.asked.size(), 1);
        QVERIFY(win.asked.first().startsWith(QStringLiteral("File1 has changes")));
        QCOMPARE(win.w.PageControl->currentIndex(), 0);  // the page in question is shown

        // Save File1 (the name is asked), discard File2: the window closes.
        win.answers = {A::Save, A::Discard};
        win.files.push_back(win.dir.filePath("kept"));
        win.w.close();
        QVERIFY(!win.w.isVisible());
        QCOMPARE(win.asked.size(), 3);
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1"));
        QCOMPARE(readParaFile(win.dir.filePath("kept.xml")).table.ParaArray[0].PR_DATA,
                 win.w.logic().tables().F1().ParaArray[0].PR_DATA);
        // The program's end does not ask again about the table just discarded.
        QVERIFY(win.w.mayClose());
        QCOMPARE(win.asked.size(), 3);

        // Closing a changed file asks too; Cancel keeps it.
        win.w.show();
        win.choices = {1};
        win.w.btnCloseFile->click();  // File2's discarded state: not asked again
        QVERIFY(!win.w.logic().readFlag(TABLE_F2));
        win.w.PageControl->setCurrentIndex(0);
        win.clickCell(win.grid(0), 2, COL_CHK);
        QCOMPARE(win.w.PageControl->tabText(0), QStringLiteral("File1 *"));
        win.choices = {0};
        win.w.btnCloseFile->click();
        QCOMPARE(win.asked.size(), 4);
        QVERIFY(win.w.logic().readFlag(TABLE_F1));
        QVERIFY(!win.w.mayClose());
    }
};

QTEST_MAIN(TestParaMagFiles)
#include "tst_paramag_files.moc"
