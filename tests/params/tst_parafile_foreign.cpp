// Parameter files the program did not write: one saved again by a spreadsheet program (rows and cells
// numbered as the spreadsheet shows them), files past the reader's bounds of size, nesting and
// element count, and external entities, which stay inert.
#include <QtTest>

#include "bench/params/benchfixture.h"  // the table the spreadsheet-saved fixture was made from
#include "parafixture.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"

using namespace fixture;

class TestParaFileForeign : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
    // A spreadsheet program leaves empty cells and rows out and numbers the next one with ss:Index,
    // writes columns of its own before the rows, and adds empty formatted cells at the end of rows:
    // rows and cells are read by the numbers it shows.
    void spreadsheetNumbering_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = bytes(threeGroups());
        QTest::newRow("as written") << good;
        QTest::newRow("empty unit cell left out") << edited(good, [](QDomDocument &d) {
            setCell(d, 1, 5, 4, "");
            cell(d, 1, 5, 5).toElement().setAttribute("ss:Index", "6");
            row(d, 1, 5).removeChild(cell(d, 1, 5, 4));
        });
        QTest::newRow("empty heading row left out") << edited(good, [](QDomDocument &d) {
            row(d, 2, 5).toElement().setAttribute("ss:Index", "4");
            row(d, 2, 4).parentNode().removeChild(row(d, 2, 4));
        });
        QTest::newRow("more columns before the rows") << edited(good, [](QDomDocument &d) {
            for (int w = 0; w < 4; ++w) {
                QDomNode table = sheet(d, w).firstChild();
                table.insertBefore(d.createElement("Column"), table.firstChild());
            }
        });
        QTest::newRow("empty formatted cells at the ends") << edited(good, [](QDomDocument &d) {
            for (const auto &[w, r, column] : {std::tuple{0, 1, 17}, {0, 9, 23}, {1, 5, 14}, {3, 6, 27}}) {
                QDomElement extra = d.createElement("Cell");
                extra.setAttribute("ss:Index", QString::number(column));
                row(d, w, r).appendChild(extra);
            }
        });
        QTest::newRow("numbers that repeat the position") << edited(good, [](QDomDocument &d) {
            row(d, 1, 6).toElement().setAttribute("ss:Index", "5");
            cell(d, 1, 6, 12).toElement().setAttribute("ss:Index", "13");
        });
    }
    void spreadsheetNumbering() {
        QFETCH(QByteArray, file);
        const ParaFileRead r = readParaFileBytes(file);
        QVERIFY2(r.status == ParaFileRead::Status::Ok, qPrintable(r.error));
        ParaTable expected = threeGroups();
        if (QByteArray(QTest::currentDataTag()).contains("unit")) expected.ParaArray[0].PR_UNIT.clear();
        QCOMPARE(r.table.ParaArray, expected.ParaArray);
        QCOMPARE(r.table.FuncNum, expected.FuncNum);
        QCOMPARE(r.table.DrInfo.MODEL, expected.DrInfo.MODEL);
    }

    // Numbers that go backwards are no spreadsheet's: refused, naming the row.
    void spreadsheetNumbersOutOfOrder() {
        const QByteArray file = edited(bytes(threeGroups()), [](QDomDocument &d) {
            row(d, 1, 6).toElement().setAttribute("ss:Index", "3");
        });
        const ParaFileRead r = readParaFileBytes(file);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::BadLayout));
        QVERIFY2(r.error.contains(QStringLiteral("row 3 follows row 4")), qPrintable(r.error));
    }

    // The largest valid file, opened and saved again by a spreadsheet program (its own styles,
    // column and window settings, empty cells left out): it loads into the rows it was made from.
    void fileResavedBySpreadsheetProgram() {
        const ParaFileRead r =
            readParaFile(QStringLiteral(VELMORA_SOURCE_DIR "/tests/params/data/params_700_resaved.xml"));
        QVERIFY2(r.status == ParaFileRead::Status::Ok, qPrintable(r.error));
        const ParaTable made = bench::largestTable();
        QCOMPARE(r.table.rowCount(), kMaxParaRows);
        QCOMPARE(r.table.GpsNum, made.GpsNum);
        QCOMPARE(r.table.FuncNum, made.FuncNum);
        QCOMPARE(r.table.DriveType, made.DriveType);
        for (int i = 0; i < made.rowCount(); ++i)
            QVERIFY2(r.table.ParaArray[size_t(i)] == made.ParaArray[size_t(i)],
                     qPrintable(made.ParaArray[size_t(i)].PR_NO));
    }

    // What no parameter file holds is refused as soon as it shows, saying which bound it passed; a
    // file just within the bounds is parsed.
    void boundsOfAParameterFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");  // empty: within the bounds (refused later, for its layout)
        const auto nested = [](int levels) {
            QByteArray open, close;
            for (int i = 0; i < levels; ++i) {
                open += "<N>";
                close.prepend("</N>");
            }
            return open + close;
        };
        const auto elements = [](int count) {
            QByteArray out = "<Workbook>";
            for (int i = 1; i < count; ++i) out += "<E/>";
            return out + "</Workbook>";
        };
        QTest::newRow("nesting at the bound") << nested(kParaFileLimits.depth) << QString();
        QTest::newRow("nested one deeper")
            << nested(kParaFileLimits.depth + 1)
            << QStringLiteral(
                   "line 1: elements nested more than %1 deep, deeper than a parameter file nests them")
                   .arg(kParaFileLimits.depth);
        QTest::newRow("elements at the bound") << elements(kParaFileLimits.markup) << QString();
        QTest::newRow("one element more")
            << elements(kParaFileLimits.markup + 1)
            << QStringLiteral(
                   "more than %1 elements, more than a parameter file of 21 groups and 700 "
                   "parameters holds")
                   .arg(kParaFileLimits.markup);
        QTest::newRow("comments count")
            << "<Workbook>" + QByteArray("<!---->").repeated(kParaFileLimits.markup) + "</Workbook>"
            << QStringLiteral("more than %1 elements").arg(kParaFileLimits.markup);
    }
    void boundsOfAParameterFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const ParaFileRead r = readParaFileBytes(file);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::BadLayout));
        if (message.isEmpty())
            QVERIFY2(r.error.contains(QStringLiteral("no worksheet")), qPrintable(r.error));
        else
            QVERIFY2(r.error.contains(message), qPrintable(r.error));
    }

    void tooLargeFileIsNotRead() {
        const QString path = dir_.filePath(QStringLiteral("large.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(kMaxParaFileBytes + 1));
        f.close();
        const ParaFileRead r = readParaFile(path);
        QCOMPARE(int(r.status), int(ParaFileRead::Status::BadLayout));
        QVERIFY2(r.error.contains(path) && r.error.contains(QStringLiteral("too large")),
                 qPrintable(r.error));
    }

    // An external entity in a parameter file or in the template is never fetched: it reads as
    // nothing, and nothing of the file it names reaches a table or a saved file.
    void externalEntitiesStayInert() {
        const QString secret = writeFile(dir_, QStringLiteral("secret.txt"), "TOPSECRET");
        const QByteArray doctype =
            "<!DOCTYPE Workbook [<!ENTITY leak SYSTEM \"file://" + secret.toUtf8() + "\">]>\n";
        const auto withEntity = [&](const QByteArray &xml, const QString &text) {
            QByteArray out = QString::fromUtf8(xml).replace(text, QStringLiteral("&leak;")).toUtf8();
            return out.insert(out.indexOf("<Workbook"), doctype);
        };
        const QByteArray file = withEntity(bytes(threeGroups()), QStringLiteral("参数 00-00"));
        QVERIFY(file.contains("&leak;"));
        const ParaFileRead r = readParaFileBytes(file);
        QVERIFY2(r.status == ParaFileRead::Status::Ok, qPrintable(r.error));
        QCOMPARE(r.table.ParaArray[0].PR_DESP, QString());
        const QString tmpl = writeFile(dir_, QStringLiteral("leaky-template.xml"),
                                       withEntity(templateBytes(), QStringLiteral("Chk")));
        for (const QString &templatePath : {templatePath(), tmpl}) {
            const QString out = dir_.filePath(QStringLiteral("from-entities.xml"));
            const ParaFileSave s = saveParaFile(r.table, out, templatePath);
            QVERIFY2(s.ok, qPrintable(s.error));
            const QByteArray saved = readAll(out);
            QVERIFY(!saved.contains("TOPSECRET"));
            QVERIFY(!saved.contains("leak"));
        }
    }
};

QTEST_GUILESS_MAIN(TestParaFileForeign)
#include "tst_parafile_foreign.moc"
