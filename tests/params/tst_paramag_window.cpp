// The Parameters Manage window driven through its real widgets, offscreen: files opened through
// "Open File", the tree and page rules, the grids' colours, editing a value through the input
// dialog, check boxes of rows and groups and "Select All".
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

#include "paramagwindow.h"
#include "params/fmwrsel.h"
#include "params/paragridview.h"
#include "widgets/fixedcolours.h"

using namespace paramagwindow;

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
            const int row =
                view->model()
                    ->match(view->model()->index(0, col), Qt::DisplayRole, text, 1, Qt::MatchExactly)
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
        QTest::newRow("header row") << 1 << COL_PRNO << QColor(0, 128, 128);
        QTest::newRow("header row, Data") << 1 << COL_DATA << QColor(0, 128, 128);
        QTest::newRow("even row") << 2 << COL_PRNO << QColor(Qt::white);
        QTest::newRow("odd row") << 3 << COL_PRNO << kInfoBackground;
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

    // In a dark desktop palette every background the program fixes (white and info rows, teal
    // headers, the sky-blue and the compare page's differing cells, the refused rows of the write
    // selection) carries a text colour that reads on it; what the palette paints keeps its text.
    void fixedBackgroundsReadInADarkPalette() {
        const QPalette before = QApplication::palette();
        QPalette dark(QColor(53, 53, 53));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::ToolTipBase, QColor(40, 40, 40));
        QApplication::setPalette(dark);
        const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
        // WCAG's contrast ratio; 4.5 is its least for body text.
        const auto contrast = [](const QColor &a, const QColor &b) {
            const auto lum = [](const QColor &c) {
                const auto ch = [](double v) {
                    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
            };
            const double x = lum(a), y = lum(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        const auto readable = [&](const QModelIndex &index, const char *where) {
            const QVariant bg = index.data(Qt::BackgroundRole), fg = index.data(Qt::ForegroundRole);
            if (!bg.isValid()) {  // the palette's base and text
                QVERIFY2(!fg.isValid(), where);
                return;
            }
            QVERIFY2(fg.isValid(), where);
            QVERIFY2(contrast(bg.value<QColor>(), fg.value<QColor>()) >= 4.5, where);
        };

        Window win;
        ParaTable t = fourGroups();
        t.ParaArray[2].PR_DATA = QStringLiteral("3.00");  // differs from its default
        win.open("a.xml", t);
        QAbstractItemModel *m = win.grid(0)->model();
        QSet<QRgb> backgrounds;
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex index = m->index(r, c);
                readable(index, qPrintable(QStringLiteral("grid row %1, column %2").arg(r + 1).arg(c)));
                backgrounds << index.data(Qt::BackgroundRole).value<QColor>().rgb();
            }
        QCOMPARE(backgrounds, (QSet<QRgb>{QColor(0, 128, 128).rgb(), QColor(Qt::white).rgb(),
                                          kInfoBackground.rgb(), QColor(166, 202, 240).rgb()}));
        // A check box on a white row is drawn in the row's light, not as the dark palette's black square.
        win.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win.w));
        QTableView *view = win.grid(0);
        int whiteRow = -1;
        for (int r = 0; r < m->rowCount() && whiteRow < 0; ++r)
            if (m->index(r, COL_CHK).data(Qt::BackgroundRole).value<QColor>() == QColor(Qt::white))
                whiteRow = r;
        QVERIFY(whiteRow >= 0);
        view->scrollTo(m->index(whiteRow, COL_CHK));
        const QRect cell = view->visualRect(m->index(whiteRow, COL_CHK));
        const QImage box = view->viewport()->grab(cell).toImage();
        QVERIFY2(QColor(box.pixel(box.rect().center())).lightness() > 200,
                 qPrintable(QColor(box.pixel(box.rect().center())).name()));
        win.w.hide();

        win.open("b.xml", t);
        win.choices = {3};  // File1 vs File2
        win.w.logic().setTick(TABLE_F2, 0, true);
        win.w.logic().applyEdit(win.w.logic().beginEdit(TABLE_F2, 2).rec, QStringLiteral("5"));
        win.w.btnCompare->click();
        QAbstractItemModel *cm = win.w.StrGridComp->model();
        QVERIFY(cm->index(0, COL_DATA).data(Qt::BackgroundRole).isValid());
        for (int r = 0; r < cm->rowCount(); ++r)
            for (int c = 0; c < cm->columnCount(); ++c) readable(cm->index(r, c), "compare grid");

        TFmWrSel sel;
        sel.StrGdWrChk->setRowCount(2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < sel.StrGdWrChk->columnCount(); ++c)
                sel.StrGdWrChk->setItem(r, c, new QTableWidgetItem(QStringLiteral("x")));
        sel.markProblems({0, 1}, {WriteProblem{1, "00-01", "x", "refused", {}}}, false, nullptr);
        QVERIFY(sel.StrGdWrChk->model()->index(1, COL_DATA).data(Qt::BackgroundRole).isValid());
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < sel.StrGdWrChk->columnCount(); ++c)
                readable(sel.StrGdWrChk->model()->index(r, c), "write selection");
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

    // The value editor's refusals and the fields it names are the language's, as every other text.
    void editorMessagesInTheLanguage() {
        Window win;
        win.texts.Texts = {{"Edit.BadFormat", "格式不对"},
                           {"Edit.OutOfRange", "超出范围"},
                           {"Edit.FieldMax", "最大值"},
                           {"Edit.NotNumeric", "参数 %1 无法编辑：%2 不是数字。"}};
        ParaTable t = fourGroups();
        t.ParaArray[2].PR_MAX = QStringLiteral("high");
        win.open("a.xml", t);
        win.inputs = {QStringLiteral("abc"), QStringLiteral("99"), QStringLiteral("2")};
        win.doubleClickRow(win.grid(0), 2);
        win.doubleClickRow(win.grid(0), 4);  // 00-02 with Max "high"
        QCOMPARE(win.messages,
                 (QStringList{QStringLiteral("格式不对"), QStringLiteral("超出范围"),
                              QStringLiteral("参数 00-02 无法编辑：最大值 \"high\" 不是数字。")}));
        QCOMPARE(win.w.logic().tables().F1().ParaArray[0].PR_DATA, QStringLiteral("2.00"));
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

    // Every button of the column says what it does, starting with its caption as shown (without
    // the mnemonic's mark).
    void buttonTooltips() {
        Window win;
        for (QPushButton *b : {win.w.btnOpenFile, win.w.btnCloseFile, win.w.btnSaveFile, win.w.btnConnDrv,
                               win.w.btnCloseCom, win.w.btnRdDr, win.w.btnCompare, win.w.btnWrDr})
            QVERIFY2(b->toolTip().startsWith(QString(b->text()).remove(u'&') + QStringLiteral(": ")),
                     qPrintable(b->objectName()));
    }
};

QTEST_MAIN(TestParaMagWindow)
#include "tst_paramag_window.moc"
