// The Parameters Manage rules hold their tables behind routines: every change of a table's rows,
// whichever control makes it, moves that table's version and no other, and what only shows the
// tables (tree, pages, a compare run, a refused edit) moves none. A later "changed since loaded or
// saved" mark relies on exactly this.
#include <QtTest>

#include "parafixture.h"
#include "params/paramag_logic.h"

namespace {

enum class Action {
    GridTick,
    GroupTick,
    SelectAll,
    WriteSelectionTick,
    EditAccepted,
    EditRefused,
    EditOfAnotherTable,
    CompareTick,
    CloseFile,
    LoadDrive,
    SelectNode,
    SetPage,
    RunCompare,
};

// File 1 and File 2 of one group of three rows; File 1's 00-01 differs from File 2's.
void loadTwoFiles(ParaMagLogic &logic) {
    ParaTable f1 = fixture::table({2});
    f1.ParaArray[1].PR_DATA = QStringLiteral("3.00");
    logic.loadTable(TABLE_F2, fixture::table({2}));
    logic.loadTable(TABLE_F1, f1);  // File 1's "All Parameters" shown: grid row 2 is 00-00
}

void act(ParaMagLogic &logic, Action action) {
    switch (action) {
        case Action::GridTick:
            QCOMPARE(logic.StringGrid1CheckboxToggled(TABLE_F1, 2, true), kChecked);
            break;
        case Action::GroupTick:
            QCOMPARE(logic.StringGrid1CheckboxToggled(TABLE_F1, 1, true), kChecked);
            break;
        case Action::SelectAll:
            logic.ckbSelAllChange(TABLE_F1, true);
            break;
        case Action::WriteSelectionTick:
            logic.setTick(TABLE_F2, 2, true);
            break;
        case Action::EditAccepted:
        case Action::EditRefused:
        case Action::EditOfAnotherTable: {
            EditStart start = logic.beginEdit(TABLE_F1, 2);
            QCOMPARE(int(start.status), int(EditStart::Status::Ready));
            if (action == Action::EditOfAnotherTable) start.rec.GRIDIDX = TABLE_F2;
            const QString input =
                action == Action::EditRefused ? QStringLiteral("99") : QStringLiteral("2.5");
            const bool accepted = action == Action::EditAccepted;
            QCOMPARE(logic.applyEdit(start.rec, input).status == EditOutcome::Status::Accepted, accepted);
            QCOMPARE(logic.tables().F1().ParaArray[0].PR_DATA,
                     accepted ? QStringLiteral("2.50") : QStringLiteral("1.00"));
            break;
        }
        case Action::CompareTick:
            QVERIFY(logic.ParaCompare(CPMD_F1_F2));
            QCOMPARE(logic.StrGridCompCheckboxToggled(1, true), std::optional<QString>(kChecked));
            break;
        case Action::CloseFile:
            logic.CloseFile(TABLE_F1);
            break;
        case Action::LoadDrive:
            logic.loadTable(TABLE_DR, fixture::table({1}));
            break;
        case Action::SelectNode:
            logic.selectNode({TABLE_F2, 1});
            break;
        case Action::SetPage:
            logic.setPage(TABLE_F2);
            break;
        case Action::RunCompare:
            QVERIFY(logic.ParaCompare(CPMD_F1_F2));
            break;
    }
}

}  // namespace

Q_DECLARE_METATYPE(Action)

class TestParaMagLogic : public QObject {
    Q_OBJECT
  private slots:
    void tableVersionMovesWithTheRows_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("changed");  // table whose version moves; -1 none
        QTest::newRow("a row's box") << Action::GridTick << int(TABLE_F1);
        QTest::newRow("a group's box") << Action::GroupTick << int(TABLE_F1);
        QTest::newRow("Select All") << Action::SelectAll << int(TABLE_F1);
        QTest::newRow("write selection") << Action::WriteSelectionTick << int(TABLE_F2);
        QTest::newRow("edit accepted") << Action::EditAccepted << int(TABLE_F1);
        QTest::newRow("edit out of range") << Action::EditRefused << -1;
        QTest::newRow("edit record of another table") << Action::EditOfAnotherTable << -1;
        QTest::newRow("compare grid's box") << Action::CompareTick << int(TABLE_F1);
        QTest::newRow("Close File") << Action::CloseFile << int(TABLE_F1);
        QTest::newRow("Drive table read") << Action::LoadDrive << int(TABLE_DR);
        QTest::newRow("tree node") << Action::SelectNode << -1;
        QTest::newRow("page") << Action::SetPage << -1;
        QTest::newRow("compare run") << Action::RunCompare << -1;
    }
    void tableVersionMovesWithTheRows() {
        QFETCH(Action, action);
        QFETCH(int, changed);
        ParaMagLogic logic;
        loadTwoFiles(logic);
        std::array<quint64, 3> before{};
        for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t) before[t] = logic.tableVersion(t);
        act(logic, action);
        if (QTest::currentTestFailed()) return;
        for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t)
            QVERIFY2((logic.tableVersion(t) != before[t]) == (t == changed), qPrintable(tableName(t)));
    }

    // The write selection takes a tick as given, read-only rows too (they are listed, never sent);
    // the grids read it from the table.
    void writeSelectionTick() {
        ParaMagLogic logic;
        ParaTable t = fixture::table({1});
        t.ParaArray[1] = fixture::para(0, 1, "1.00", "1.00", "0x0208");
        logic.loadTable(TABLE_F1, t);
        logic.setTick(TABLE_F1, 1, true);
        QCOMPARE(logic.tables().F1().ParaArray[1].PR_CHK, kChecked);
        QCOMPARE(logic.cellText(TABLE_F1, 3, COL_CHK), kChecked);
        logic.setTick(TABLE_F1, 1, false);
        QCOMPARE(logic.cellText(TABLE_F1, 3, COL_CHK), kUnchecked);
        const quint64 v = logic.tableVersion(TABLE_F1);
        logic.setTick(TABLE_F1, 2, true);  // no such row
        logic.setTick(TABLE_F2, 0, true);  // nothing loaded there
        QCOMPARE(logic.tableVersion(TABLE_F1), v);
        QVERIFY(logic.tables().F2().ParaArray.empty());
    }
};

QTEST_APPLESS_MAIN(TestParaMagLogic)
#include "tst_paramag_logic.moc"
