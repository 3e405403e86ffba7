// The example parameter files: examples/drive_params.xml equals the simulator's parameter set as
// the drive link reads it, and examples/drive_params_changed.xml differs from it in a few values.
// With VELMORA_WRITE_EXAMPLES=1 in the environment the test writes both files from the simulator's
// set instead (after a change of sim/data/drive_params.tsv).
#include <QtTest>

#include "params/paracompare.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "simtable.h"

namespace {

// The paths are joined at compile time, so VELMORA_SOURCE_DIR has to expand to a string literal.
// The tests then find the files from any working directory, and the write mode overwrites them in
// the source tree.
const QString kExample = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml");
const QString kChanged = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params_changed.xml");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");

// The changes of the second file: Pr.No and new value; an edited row is also selected for writing.
const QList<std::pair<QString, QString>> kChanges = {
    {"01-04", "10.0"}, {"01-05", "8.0"}, {"05-04", "60.00"}, {"08-02", "65.0"}, {"09-00", "3"}};

// qFatal ends the program, so the set is dereferenced only when it was built.
ParaTable simTable() {
    QString error;
    const auto set = sim::ParamSet::builtIn(&error);
    if (!set) qFatal("%s", qPrintable(error));
    return simtable::driveTable(*set);
}

// Works on its own copy, so the caller's table keeps its values. Each entry of kChanges must parse
// as a Pr.No and exist in the table, because the row found is used as an index unchecked.
ParaTable changed(ParaTable t) {
    for (const auto &[prNo, value] : kChanges) {
        const auto no = parsePrNo(prNo);
        ParaRecord &p = t.ParaArray[size_t(t.rowOf(no->first, no->second))];
        p.PR_DATA = value;
        p.PR_CHK = kChecked;
    }
    return t;
}

}  // namespace

class TestExamples : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this before the other slots, so freshly written files are read back and checked
    // in the same run. An unset or non-numeric variable counts as 0 and writes nothing.
    void initTestCase() {
        if (qEnvironmentVariableIntValue("VELMORA_WRITE_EXAMPLES") != 1) return;
        const ParaTable t = simTable();
        for (const auto &[path, table] : {std::pair{kExample, t}, std::pair{kChanged, changed(t)}}) {
            const ParaFileSave s = saveParaFile(table, path, kTemplate);
            QVERIFY2(s.ok, qPrintable(s.error));
        }
    }

    void exampleEqualsSimulator() {
        const ParaTable expected = simTable();
        const ParaFileRead r = readParaFile(kExample);
        QVERIFY2(r.status == ParaFileRead::Status::Ok, qPrintable(r.error));
        // Checked first because the loop indexes both arrays up to the expected count.
        QCOMPARE(r.table.rowCount(), expected.rowCount());
        for (int i = 0; i < expected.rowCount(); ++i)
            QCOMPARE(r.table.ParaArray[size_t(i)], expected.ParaArray[size_t(i)]);
        QCOMPARE(int(r.table.GpsNum), int(expected.GpsNum));
        QCOMPARE(r.table.FuncNum, expected.FuncNum);
        QCOMPARE(r.table.GpDespRowIdx, expected.GpDespRowIdx);
        QCOMPARE(r.table.DrInfo, expected.DrInfo);
        QCOMPARE(int(r.table.DriveType), int(expected.DriveType));
        QCOMPARE(int(r.table.DriveModel), int(expected.DriveModel));
    }

    void changedExampleDiffersInTheListedRows() {
        ParaTables tables;
        for (const auto &[slot, path] : {std::pair{TABLE_F1, kExample}, std::pair{TABLE_F2, kChanged}}) {
            const ParaFileRead r = readParaFile(path);
            QVERIFY2(r.status == ParaFileRead::Status::Ok, qPrintable(r.error));
            tables.load(slot, r.table);
        }
        const auto diff = ParaCompare(tables, CPMD_F1_F2);
        QVERIFY(diff);
        QStringList prNos;
        // A changed row gives a File1 line, a File2 line and a separator; taking only File2's data
        // lines counts each Pr.No once.
        for (const CompareRow &row : diff->rows)
            if (row.table == TABLE_F2 && row.kind == CompareRow::Kind::Data) prNos << row.cells[COL_PRNO];
        QStringList expected;
        for (const auto &c : kChanges) expected << c.first;
        // The order counts too: results come in parameter order, so kChanges must stay sorted by
        // Pr.No.
        QCOMPARE(prNos, expected);
        // Holds only while every new value differs from its default as a number and all other rows
        // are at their defaults.
        QCOMPARE(ParaCompare(tables, CPMD_F2_DEF)->rows.size(), size_t(kChanges.size()));
        QVERIFY(!ParaCompare(tables, CPMD_F1_DEF)->differs());
    }
};

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
