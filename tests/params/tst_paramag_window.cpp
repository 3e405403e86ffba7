// The Parameters Manage window driven through its real widgets, offscreen: files opened through
// "Open File", the tree and page rules, the grids' colours, editing a value through the input
// dialog, check boxes of rows and groups, "Select All", Close File, and the compare page. Dialogs
// and message boxes are answered through the window's execDialog/askFile/showMessage hooks.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <deque>
#include <memory>

#include "core/tfmpublic.h"
#include "parafixture.h"
#include "paramagfixture.h"
#include "params/choicedialogs.h"
#include "params/fminput.h"
#include "params/fmparamag.h"
#include "params/paragridview.h"
#include "params/parafile_reader.h"
#include "params/parafilenames.h"
#include "widgets/uistate.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

using namespace fixture;

namespace {

// The window with its dialogs, a language table whose entries name their index, and queues that
// answer the dialogs: each execDialog of the input dialog takes the next input (Cancel when none
// is left), the choice dialogs take the next item index.
struct Window : ParaMagParts {
    TfmParaMag w{g, pub, texts};
    QTemporaryDir dir;
    std::deque<QString> inputs;
    std::deque<int> choices;
    std::deque<QString> files;
    QStringList messages;
    QStringList suggestions;  // what each file dialog offered
    // Answers to "save the changes?" (Cancel when none is left) and the questions asked.
    std::deque<TfmParaMag::ChangesAnswer> answers;
    QStringList asked;
    int inputShown = 0;

    Window() {
        w.setDialogs(&input, &closeFile, &compareMode, &save);
        w.askFile = [this](bool, const QString &suggested) {
            suggestions << suggested;
            if (files.empty()) return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        };
        w.showMessage = [this](const QString &text) { messages << text; };
        w.askSaveChanges = [this](const QString &text) {
            asked << text;
            if (answers.empty()) return TfmParaMag::ChangesAnswer::Cancel;
            const TfmParaMag::ChangesAnswer a = answers.front();
            answers.pop_front();
            return a;
        };
        w.execDialog = [this](QDialog *d) {
            if (d == &input) {
                ++inputShown;
                if (inputs.empty()) return kMrCancel;
                input.edValue->setText(inputs.front());
                inputs.pop_front();
                return kMrOk;
            }
            auto *choice = qobject_cast<ChoiceDialog *>(d);
            if (!choice || choices.empty()) return kMrCancel;
            choice->group()->setItemIndex(choices.front());
            choices.pop_front();
            return kMrOk;
        };
        w.setWindowState(Qt::WindowNoState);
        w.resize(1100, 720);
        w.show();
    }

    QString write(const QString &name, const ParaTable &t) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes(t)) < 0) qFatal("cannot write fixture");
        return path;
    }
    void open(const QString &name, const ParaTable &t) {
        files.push_back(write(name, t));
        w.btnOpenFile->click();
    }
    QTableView *grid(int t) const {
        return w.findChild<QTableView *>(QStringList{"StrGridF1", "StrGridF2", "StrGridDr"}.at(t));
    }
    // Cell text of grid row r (title row 0) of a grid.
    static QString cell(QTableView *view, int r, int c) {
        return view->model()->index(r - 1, c).data().toString();
    }
    static int rows(QTableView *view) { return view->model()->rowCount() + 1; }
    QTreeWidgetItem *node(int top, int child = -1) const {
        QTreeWidgetItem *item = w.tvGpDesp->topLevelItem(top);
        return child < 0 ? item : item->child(child);
    }
    void clickCell(QTableView *view, int r, int c) {
        const QModelIndex index = view->model()->index(r - 1, c);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    void doubleClickRow(QTableView *view, int r) {
        const QModelIndex index = view->model()->index(r - 1, COL_DESP);
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

// Four groups of 3, 2, 4 and 2 parameters; parameter 01-01 hidden, 00-01 read-only.
ParaTable fourGroups(UBYTE driveType = 0x32) {
    ParaTable t = table({2, 1, 3, 1}, driveType);
    t.ParaArray[1].PR_ATT2 = QStringLiteral("0x0208");
    t.ParaArray[1].PR_ATT = kReadOnly;
    t.ParaArray[4].PR_ATT2 = QStringLiteral("0x8200");
    t.computeHeaderRows();
    return t;
}

}  // namespace

class TestParaMagWindow : public QObject {
    Q_OBJECT
  private slots:
    void openFilesFillTreePanelsAndGrids() {
        Window win;
        QVERIFY(!win.grid(0)->isVisible());
        win.open("a.xml", fourGroups());
        QCOMPARE(win.w.PageControl->currentIndex(), 0);
        QVERIFY(win.grid(0)->isVisible());
        QCOMPARE(win.node(0)->childCount(), 5);
        QCOMPARE(win.node(0, 0)->text(0), QStringLiteral("All Parameters"));
        QVERIFY(win.node(0, 0)->isSelected());
        // Title, four headers, eleven parameters of which one is hidden.
        QCOMPARE(Window::rows(win.grid(0)), 1 + 4 + 10);
        QCOMPARE(Window::cell(win.grid(0), 1, COL_DESP), groupName(0));
        QCOMPARE(Window::cell(win.grid(0), 2, COL_PRNO), QStringLiteral("00-00"));
        QCOMPARE(Window::cell(win.grid(0), 5, COL_DESP), groupName(1));
        QCOMPARE(Window::cell(win.grid(0), 6, COL_PRNO), QStringLiteral("01-00"));  // 01-01 hidden
        QCOMPARE(Window::cell(win.grid(0), 7, COL_DESP), groupName(2));
        QCOMPARE(win.grid(0)->columnWidth(COL_CHK), 32);
        QVERIFY(win.grid(0)->columnWidth(COL_DESP) >= 128);
        QCOMPARE(win.grid(2)->model()->columnCount(), 13);
        QCOMPARE(win.grid(2)->columnWidth(11), 24);
        QCOMPARE(win.w.findChild<QLabel *>("lblF1B1")->text(), QStringLiteral("VEL-B-40075"));
        QCOMPARE(win.w.findChild<QLabel *>("lblF1B6")->text(), win.dir.filePath("a.xml"));
        QCOMPARE(win.w.btnOpenFile->text(), QStringLiteral("Open File2"));
        QVERIFY(win.w.btnCloseFile->isEnabled());
        QVERIFY(win.w.btnCompare->isEnabled());
        QVERIFY(win.w.ckbSelAllF1->isVisible());
        QVERIFY(!win.w.ckbSelAllF2->isVisible());

        // The same path for File 2: Msg[6]; a name not ending in ".xml": nothing at all.
        win.files.push_back(win.dir.filePath("a.xml"));
        win.w.btnOpenFile->click();
        win.files.push_back(win.write("b.xm", fourGroups()));
        win.w.btnOpenFile->click();
        QCOMPARE(win.messages, QStringList{"Msg6"});
        QVERIFY(!win.w.logic().readFlag(TABLE_F2));

        win.open("B.XML", table({1}));
        QCOMPARE(win.w.PageControl->currentIndex(), 1);
        QCOMPARE(Window::rows(win.grid(1)), 1 + 1 + 2);
        QCOMPARE(win.w.btnOpenFile->text(), QString());
        QVERIFY(!win.w.btnOpenFile->isEnabled());
        win.w.btnOpenFileClick();
        QCOMPARE(win.messages.last(), QStringLiteral("Msg5"));
    }

    // Description and Max are as wide as their widest text, whatever the file holds; the last
    // column takes the rest of the window's width and follows it when the window grows.
    void columnsFitTheirTexts() {
        Window win;
        ParaTable t = fourGroups();
        const QString longDesp = QStringLiteral("Acceleration time of the second ramp for jogging");
        const QString longMax = QStringLiteral("6553500.000");
        t.ParaArray[7].PR_DESP = longDesp;
        t.ParaArray[8].PR_MAX = longMax;
        win.open("a.xml", t);
        QTableView *view = win.grid(0);
        const auto textFits = [view](int col, const QString &text) {
            const int row = view->model()->match(view->model()->index(0, col), Qt::DisplayRole, text, 1,
                                                 Qt::MatchExactly)
                                .value(0)
                                .row();
            const QModelIndex at = view->model()->index(row, col);
            QVERIFY(at.data().toString() == text);
            QVERIFY2(view->columnWidth(col) >= view->fontMetrics().horizontalAdvance(text),
                     qPrintable(QStringLiteral("column %1 is %2 wide").arg(col).arg(view->columnWidth(col))));
        };
        textFits(COL_DESP, longDesp);
        textFits(COL_MAX, longMax);

        const auto lastColumnReachesTheRightEdge = [view] {
            const QHeaderView *h = view->horizontalHeader();
            const int last = view->model()->columnCount() - 1;
            return h->sectionViewportPosition(last) + h->sectionSize(last) >= view->viewport()->width();
        };
        QVERIFY(lastColumnReachesTheRightEdge());
        // Wide enough that the columns leave room to the right.
        win.w.resize(1800, win.w.height());
        QTRY_VERIFY(view->viewport()->width() > view->columnViewportPosition(COL_ATT) + 100);
        const int lastWidth = view->columnWidth(COL_ATT);
        win.w.resize(win.w.width() + 300, win.w.height());
        QTRY_VERIFY(view->columnWidth(COL_ATT) > lastWidth);
        QVERIFY(lastColumnReachesTheRightEdge());
    }

    // A group whose parameters are all hidden shows only its header, ticked; the next group's
    // header follows directly.
    void allHiddenGroupShowsOnlyItsHeader() {
        Window win;
        ParaTable t = table({1, 1, 0});
        t.ParaArray[2].PR_ATT2 = t.ParaArray[3].PR_ATT2 = QStringLiteral("0x8200");
        t.computeHeaderRows();
        win.open("a.xml", t);
        QTableView *view = win.grid(0);
        QCOMPARE(Window::rows(view), 1 + 3 + 3);
        QCOMPARE(Window::cell(view, 4, COL_DESP), groupName(1));
        QCOMPARE(Window::cell(view, 4, COL_CHK), kChecked);
        QCOMPARE(Window::cell(view, 5, COL_DESP), groupName(2));
        QCOMPARE(Window::cell(view, 1, COL_CHK), kUnchecked);
        QCOMPARE(view->model()->index(4, COL_PRNO).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(0, 128, 128));
    }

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

    void treeAndPageRules() {
        Window win;
        win.open("a.xml", fourGroups());
        win.w.PageControl->setCurrentIndex(2);  // Drive: not read, the page rule does nothing
        QCOMPARE(win.w.PageControl->currentIndex(), 2);

        // Group 3 of File 1 while the Drive page shows: the page rule runs inside the tree rule and
        // selects "All Parameters", so all groups are shown. A real click, so that the tree's own
        // mouse handling runs around the rule that moves its selection.
        const QRect item = win.w.tvGpDesp->visualItemRect(win.node(0, 3));
        QTest::mouseClick(win.w.tvGpDesp->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(win.w.PageControl->currentIndex(), 0);
        QVERIFY(win.node(0, 0)->isSelected());
        QCOMPARE(Window::rows(win.grid(0)), 15);
        // Selecting group 3 again shows that group alone, its header on row 1.
        win.w.tvGpDesp->setCurrentItem(win.node(0, 3));
        QVERIFY(win.node(0, 3)->isSelected());
        QCOMPARE(Window::rows(win.grid(0)), 1 + 1 + 4);
        QCOMPARE(Window::cell(win.grid(0), 1, COL_DESP), groupName(2));
        QCOMPARE(Window::cell(win.grid(0), 2, COL_PRNO), QStringLiteral("02-00"));

        // The top-level "Drive" node before any read-all: nothing, the page stays.
        win.w.tvGpDesp->setCurrentItem(win.node(2));
        QCOMPARE(win.w.PageControl->currentIndex(), 0);
        QCOMPARE(Window::rows(win.grid(0)), 6);
        // The top-level "File1" node shows all groups.
        win.w.tvGpDesp->setCurrentItem(win.node(0));
        QCOMPARE(Window::rows(win.grid(0)), 15);
        // Switching to the File1 page from another selects its "All Parameters".
        win.w.PageControl->setCurrentIndex(3);
        win.w.PageControl->setCurrentIndex(0);
        QVERIFY(win.node(0, 0)->isSelected());
    }

    void cellColours_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QColor>("colour");
        const QColor tooltip = QApplication::palette().color(QPalette::ToolTipBase);
        QTest::newRow("header row") << 1 << COL_PRNO << QColor(0, 128, 128);
        QTest::newRow("header row, Data") << 1 << COL_DATA << QColor(0, 128, 128);
        QTest::newRow("even row") << 2 << COL_PRNO << QColor(Qt::white);
        QTest::newRow("odd row") << 3 << COL_PRNO << tooltip;
        QTest::newRow("Data equal to Default") << 2 << COL_DATA << QColor(Qt::white);
        QTest::newRow("Data differs from Default") << 3 << COL_DATA << QColor(166, 202, 240);
        QTest::newRow("Data the same value as Default") << 4 << COL_DATA << QColor(Qt::white);
        QTest::newRow("second group header") << 5 << COL_DESP << QColor(0, 128, 128);
    }

    void cellColours() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QColor, colour);
        Window win;
        ParaTable t = fourGroups();
        t.ParaArray[1].PR_DATA = QStringLiteral("2.00");
        t.ParaArray[2].PR_DATA = QStringLiteral("1.0");  // Default "1.00", two decimals
        win.open("a.xml", t);
        const QModelIndex index = win.grid(0)->model()->index(row - 1, col);
        QCOMPARE(index.data(Qt::BackgroundRole).value<QColor>(), colour);
    }

    // What the user sees: a selected row is pale green, whatever its own colour; a changed value
    // turns its Data cell sky blue at the next drawing.
    void selectionAndChangedValueOnScreen() {
        Window win;
        win.inputs = {QStringLiteral("7.5")};
        win.open("a.xml", fourGroups());
        QTableView *view = win.grid(0);
        win.doubleClickRow(view, 2);  // 00-00
        QCOMPARE(Window::cell(view, 2, COL_DATA), QStringLiteral("7.50"));
        const auto pixel = [view](int r, int c) {
            const QRect rect = view->visualRect(view->model()->index(r - 1, c));
            return view->viewport()->grab().toImage().pixelColor(rect.topLeft() + QPoint(2, 2));
        };
        QCOMPARE(pixel(2, COL_PRNO), QColor(192, 220, 192));
        view->setCurrentIndex(view->model()->index(6, 0));
        QApplication::processEvents();
        QCOMPARE(pixel(2, COL_DATA), QColor(166, 202, 240));
        QCOMPARE(pixel(1, COL_PRNO), QColor(0, 128, 128));
    }

    void editValue_data() {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("att2");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("messages");
        const QString range = QStringLiteral("Value input is out of range!");
        const QString format = QStringLiteral("Please input value in correct format");
        QTest::newRow("rounded into range") << "0.00"
                                            << "50.00"
                                            << "0x0200" << QStringList{"50.004"} << "50.00" << QStringList{};
        QTest::newRow("rounded out of range, then cancelled")
            << "0.00"
            << "50.00"
            << "0x0200" << QStringList{"50.006"} << "1.00" << QStringList{range};
        QTest::newRow("negative truncated") << "-10.0"
                                            << "10.0"
                                            << "0x0180" << QStringList{"-10.04"} << "-10.0" << QStringList{};
        // The value stored is the one checked: -10.06 passes as -100 and is stored so, not as -10.1.
        QTest::newRow("negative stored as checked")
            << "-10.0"
            << "10.0"
            << "0x0180" << QStringList{"-10.06"} << "-10.0" << QStringList{};
        QTest::newRow("negative hundredths") << "-1.00"
                                             << "1.00"
                                             << "0x0280" << QStringList{"-0.29"} << "-0.29" << QStringList{};
        QTest::newRow("decimals filled") << "0.00"
                                         << "50.00"
                                         << "0x0200" << QStringList{"12.3"} << "12.30" << QStringList{};
        QTest::newRow("one decimal") << "0.0"
                                     << "50.0"
                                     << "0x0100" << QStringList{"5"} << "5.0" << QStringList{};
        QTest::newRow("not a number, then a number")
            << "0.00"
            << "50.00"
            << "0x0200" << QStringList{"abc", "2"} << "2.00" << QStringList{format};
        QTest::newRow("non-finite") << "0.00"
                                    << "50.00"
                                    << "0x0200" << QStringList{"inf", "nan"} << "1.00"
                                    << QStringList{format, format};
        QTest::newRow("beyond 16 bits")
            << "0"
            << "99999"
            << "0x0000" << QStringList{"65536", "65535"} << "65535" << QStringList{range};
        // Limits wider than the register: the register's sign decides, as the write does.
        QTest::newRow("signed register ends at 32767")
            << "-40000"
            << "40000"
            << "0x0080" << QStringList{"40000", "32767"} << "32767" << QStringList{range};
        QTest::newRow("unsigned register holds no negative value")
            << "-10"
            << "10"
            << "0x0000" << QStringList{"-5", "5"} << "5" << QStringList{range};
    }

    void editValue() {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, att2);
        QFETCH(QStringList, inputs);
        QFETCH(QString, stored);
        QFETCH(QStringList, messages);
        Window win;
        ParaTable t = table({1});
        ParaRecord &p = t.ParaArray[0];
        p.PR_MIN = min;
        p.PR_MAX = max;
        p.PR_ATT2 = att2;
        p.PR_DOT = QString::number(ValueFormat::ofAttribute(attributeWord(att2).value()).decimals);
        win.open("a.xml", t);
        for (const QString &in : inputs) win.inputs.push_back(in);
        QTableView *view = win.grid(0);
        win.doubleClickRow(view, 2);
        QCOMPARE(win.input.lblParaInfo->text(),
                 QStringLiteral("00-00:  %1(%2~%3)Hz").arg(p.PR_DESP, min, max));
        QCOMPARE(win.messages, messages);
        const ParaRecord &row = win.w.logic().tables().F1().ParaArray[0];
        QCOMPARE(row.PR_DATA, stored);
        QCOMPARE(Window::cell(view, 2, COL_DATA), stored);
        // A successful edit ticks the row; a cancelled one leaves it as it was.
        const bool accepted = stored != QStringLiteral("1.00");
        QCOMPARE(row.PR_CHK, accepted ? kChecked : kUnchecked);
        QCOMPARE(Window::cell(view, 2, COL_CHK), accepted ? kChecked : kUnchecked);
        // After a refused input the old text is back in the box.
        if (!messages.isEmpty() && !accepted) QCOMPARE(win.input.edValue->text(), QStringLiteral("1.00"));
    }

    void rowsThatCannotBeEdited() {
        Window win;
        ParaTable t = fourGroups();
        t.ParaArray[2].PR_MAX = QStringLiteral("high");
        win.open("a.xml", t);
        QTableView *view = win.grid(0);
        win.doubleClickRow(view, 1);  // group header
        win.doubleClickRow(view, 3);  // 00-01 read-only
        QCOMPARE(win.inputShown, 0);
        QVERIFY(win.messages.isEmpty());
        win.doubleClickRow(view, 4);  // 00-02 with Max "high"
        QCOMPARE(win.inputShown, 0);
        QCOMPARE(win.messages.size(), 1);
        QVERIFY(win.messages.first().contains("00-02"));
        QVERIFY(win.messages.first().contains("Max \"high\""));
    }

    void rowAndGroupCheckBoxes() {
        Window win;
        win.open("a.xml", fourGroups());
        QTableView *view = win.grid(0);
        const ParaTable &t = win.w.logic().tables().F1();
        // The column is drawn as boxes; a read-only row's box is disabled, says why, and a click
        // leaves it as it is.
        const QModelIndex readOnly = view->model()->index(2, COL_CHK);
        QVERIFY(readOnly.data(kCheckDisabledRole).toBool());
        QVERIFY(!readOnly.data(Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(!view->model()->index(1, COL_CHK).data(kCheckDisabledRole).toBool());
        QVERIFY(!view->model()->index(0, COL_CHK).data(kCheckDisabledRole).toBool());  // group header
        win.clickCell(view, 3, COL_CHK);
        QCOMPARE(Window::cell(view, 3, COL_CHK), kUnchecked);
        QCOMPARE(readOnly.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(t.ParaArray[1].PR_CHK, kUnchecked);
        win.clickCell(view, 2, COL_CHK);
        QCOMPARE(t.ParaArray[0].PR_CHK, kChecked);
        QCOMPARE(Window::cell(view, 2, COL_CHK), kChecked);
        QCOMPARE(view->model()->index(1, COL_CHK).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        win.clickCell(view, 2, COL_CHK);
        QCOMPARE(t.ParaArray[0].PR_CHK, kUnchecked);

        // Group 0 (one read-only among three): the writable ones are selected, the header keeps
        // its "V" until the next redraw shows "X".
        win.clickCell(view, 1, COL_CHK);
        QCOMPARE(Window::cell(view, 1, COL_CHK), kChecked);
        QCOMPARE(Window::cell(view, 2, COL_CHK), kChecked);
        QCOMPARE(Window::cell(view, 3, COL_CHK), kUnchecked);
        QCOMPARE(Window::cell(view, 4, COL_CHK), kChecked);
        // Group 1 holds the hidden 01-01: selected with its group it is not, and its box stays "X".
        win.w.logic().setTick(TABLE_F1, 4, true);
        win.clickCell(view, 5, COL_CHK);
        QCOMPARE(t.ParaArray[3].PR_CHK, kChecked);
        QCOMPARE(t.ParaArray[4].PR_CHK, kUnchecked);
        win.w.tvGpDesp->setCurrentItem(win.node(0));  // redraw
        QCOMPARE(Window::cell(view, 1, COL_CHK), kUnchecked);
        QCOMPARE(Window::cell(view, 5, COL_CHK), kChecked);

        // In the single-group view row 1 is the group's header.
        win.w.tvGpDesp->setCurrentItem(win.node(0, 3));
        win.clickCell(view, 1, COL_CHK);
        for (int f = 0; f < 4; ++f) QCOMPARE(t.ParaArray[size_t(5 + f)].PR_CHK, kChecked);
        win.clickCell(view, 1, COL_CHK);
        for (int f = 0; f < 4; ++f) QCOMPARE(t.ParaArray[size_t(5 + f)].PR_CHK, kUnchecked);
    }

    void selectAllByAttributeBits() {
        Window win;
        ParaTable t = fourGroups();
        t.ParaArray[2].PR_ATT2 = QStringLiteral("0x0208");  // read-only bit with a "Writable" text
        t.ParaArray[1].PR_CHK = kChecked;                   // read-only: left as it is
        win.open("a.xml", t);
        win.w.tvGpDesp->setCurrentItem(win.node(0, 1));
        win.w.tvGpDesp->setCurrentItem(win.node(0, 1));
        QCOMPARE(Window::rows(win.grid(0)), 5);
        win.w.ckbSelAllF1->click();
        const ParaTable &now = win.w.logic().tables().F1();
        const QStringList expect = {"V", "V", "X", "V", "X", "V", "V", "V", "V", "V", "V"};
        for (int i = 0; i < now.rowCount(); ++i) QCOMPARE(now.ParaArray[size_t(i)].PR_CHK, expect.at(i));
        // The current view (group 0 alone) is redrawn from the table.
        QCOMPARE(Window::rows(win.grid(0)), 5);
        QCOMPARE(Window::cell(win.grid(0), 1, COL_CHK), kUnchecked);  // 00-02 is not selected
        QCOMPARE(Window::cell(win.grid(0), 2, COL_CHK), kChecked);
        win.w.ckbSelAllF1->click();
        QCOMPARE(now.ParaArray[0].PR_CHK, kUnchecked);
        QCOMPARE(now.ParaArray[1].PR_CHK, kChecked);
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

    // Write Drive needs a connected drive, whatever is loaded.
    void writeDriveNeedsADrive() {
        Window win;
        QVERIFY(!win.w.btnWrDr->isEnabled());
        win.open("a.xml", fourGroups());
        QVERIFY(!win.w.btnWrDr->isEnabled());
        QCOMPARE(win.w.StatusPanel0->text(), QStringLiteral("Not connected"));
        win.w.logic().setDriveConnected(true);
        win.w.sync();
        QVERIFY(win.w.btnWrDr->isEnabled());
    }

    // Every button of the column says what it does, starting with its caption.
    void buttonTooltips() {
        Window win;
        for (QPushButton *b : {win.w.btnOpenFile, win.w.btnCloseFile, win.w.btnSaveFile, win.w.btnConnDrv,
                               win.w.btnCloseCom, win.w.btnRdDr, win.w.btnCompare, win.w.btnWrDr})
            QVERIFY2(b->toolTip().startsWith(b->text() + QStringLiteral(": ")), qPrintable(b->objectName()));
    }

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
            QCOMPARE(win.w.lblCompCount->text(), hidden ? QStringLiteral("Differences: 1 shown, 1 read-only hidden")
                                                        : QStringLiteral("Differences: 2"));
            QStringList labels;
            for (int r = 0; r < m->rowCount(); ++r) labels << m->index(r, COL_CHK).data(kCheckLabelRole).toString();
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
        QCOMPARE(win.w.logic().tables().table(mode == 4 ? TABLE_DR : TABLE_F2)->ParaArray[1].PR_CHK, kChecked);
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

QTEST_MAIN(TestParaMagWindow)
#include "tst_paramag_window.moc"
