// The names the Parameters Manage window offers: the save dialog's suggestion and the recent-files
// list with its limit, order, duplicates, dropped entries and its place in ui.ini.
#include <QTemporaryDir>
#include <QtTest>

#include "files/inifile.h"
#include "parafixture.h"
#include "params/parafilenames.h"

using namespace fixture;

// Each test builds its own tables or list, so the tests share no state and can run in any order.
// The naming test takes its cases from rows and passes in a fixed day, which keeps the expected
// names independent of the clock. The list tests work in memory first, then through an ini file in
// a temporary directory.
class TestParaFileNames : public QObject {
    Q_OBJECT
  private slots:
    void suggestedName_data() {
        // Qt Test checks a row's value against the exact column type, hence the UBYTE casts on the
        // slot constants below.
        QTest::addColumn<UBYTE>("slot");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A path decides the name: only its last part is kept, and the model, though set, plays no
        // part.
        QTest::newRow("file: its own name") << UBYTE(TABLE_F1) << "VEL-B-40075"
                                            << "/data/site A/pump.xml"
                                            << "pump.xml";
        QTest::newRow("drive: model and day") << UBYTE(TABLE_DR) << "VEL-B-40075"
                                              << ""
                                              << "VEL-B-40075_2026-12-16.xml";
        // The space, the slash and the colon each become an underscore, while letters and digits
        // stay.
        QTest::newRow("drive: unfit characters") << UBYTE(TABLE_DR) << "VEL B/40:75"
                                                 << ""
                                                 << "VEL_B_40_75_2026-12-16.xml";
        QTest::newRow("drive: unknown model") << UBYTE(TABLE_DR) << ""
                                              << ""
                                              << "Drive_2026-12-16.xml";
    }
    void suggestedName() {
        QFETCH(UBYTE, slot);
        QFETCH(QString, model);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ParaTable t = table({1, 2});
        t.DrInfo.MODEL = model;
        t.FileDir = path;
        ParaTables tables;
        tables.load(slot, t);
        QCOMPARE(suggestedSaveName(tables, slot, QDate(2026, 12, 16)), expected);
    }

    void newestFirstAtMostEightEachOnce() {
        RecentFiles recent;
        // Ten adds into a list of eight: 10 down to 3 remain, and 1 and 2, the oldest, drop off
        // the end.
        for (int i = 1; i <= 10; ++i) recent.add(QStringLiteral("/p/%1.xml").arg(i));
        QCOMPARE(recent.files().size(), RecentFiles::kMaxRecentFiles);
        QCOMPARE(recent.files().first(), QStringLiteral("/p/10.xml"));
        QCOMPARE(recent.files().last(), QStringLiteral("/p/3.xml"));
        // Opening one again moves it to the front instead of listing it twice, also when spelled
        // differently.
        recent.add(QStringLiteral("/p/x/../5.xml"));
        // The path is compared in its cleaned form, so "/p/x/../5.xml" matches the listed
        // "/p/5.xml" and the full list loses no entry.
        QCOMPARE(recent.files().first(), QStringLiteral("/p/5.xml"));
        QCOMPARE(recent.files().count(QStringLiteral("/p/5.xml")), 1);
        QCOMPARE(recent.files().size(), RecentFiles::kMaxRecentFiles);
        recent.remove(QStringLiteral("/p/10.xml"));
        QVERIFY(!recent.files().contains(QStringLiteral("/p/10.xml")));
        QCOMPARE(recent.files().size(), RecentFiles::kMaxRecentFiles - 1);
    }

    // The list lives in [RecentFiles] of ui.ini beside the window layout, which it leaves alone; a
    // shorter list leaves no stale keys behind.
    void keptInUiIni() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("ui.ini");
        {
            // The inner scopes end each object before the next one opens the same file, so data
            // passes between them only through the disk.
            IniFile f(ini);
            f.writeString("Windows", "fmParaMag", QStringLiteral("abc"));
            QVERIFY(f.save());
        }
        {
            RecentFiles recent(ini);
            recent.add(QStringLiteral("/p/a.xml"));
            recent.add(QStringLiteral("/p/b.xml"));
            // Saving both entries first matters: the second save then has one key too many to
            // delete.
            QVERIFY(recent.save());
            recent.remove(QStringLiteral("/p/a.xml"));
            QVERIFY(recent.save());
        }
        const RecentFiles again(ini);
        QCOMPARE(again.files(), QStringList{QStringLiteral("/p/b.xml")});
        const IniFile f(ini);
        QCOMPARE(f.readString("Windows", "fmParaMag"), QStringLiteral("abc"));
        // Comparing the whole key list, not just File1, is what exposes a leftover second key.
        QCOMPARE(f.sectionKeys("RecentFiles"), QStringList{QStringLiteral("File1")});
    }
};

QTEST_GUILESS_MAIN(TestParaFileNames)
#include "tst_parafilenames.moc"
