// INI rules and the loading of config.ini into the settings record.
#include <QtTest>

#include "files/inifile.h"
#include "link/settings.h"

namespace {
// Opening WriteOnly empties a file left by an earlier row. The handle closes on return, so the
// text is on disk before a test loads it. A failed QVERIFY returns from this helper alone by
// default: the test is marked as failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}
// A file that can't be opened reads as empty, which then fails the caller's checks for expected
// text.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// The tests share one temporary directory, so each uses file names of its own, and the data-driven
// ones rewrite a single file per row. Most follow one path: write INI text, load it into a record
// with loadSettings, compare fields. The two saving tests also go back through SavePara and
// IniFile.
class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

  private slots:
    // Nothing creates none.ini. The second argument of loadSettings is the directory STRDIR falls
    // back to.
    void missingFileGivesDefaults() {
        const TStSwPr s = loadSettings(path("none.ini"), QStringLiteral("/start"));
        QCOMPARE(s.STRCOMPORT, cfg::DEFAULT_COM_PORT);
        QCOMPARE(s.ENBAUDRATE, BDRT_9600);
        QCOMPARE(s.ENPARITY, 0);
        QCOMPARE(s.ENDATABITS, 0);
        QCOMPARE(s.ENSTOPBITS, 1);
        QCOMPARE(s.SLRETRYTIME, 3);
        QCOMPARE(s.STRDIR, QStringLiteral("/start"));
        QCOMPARE(s.SLDISKSPACE, 2097152);
        QCOMPARE(s.SLCOMMINTERVAL, 50);
    }

    void onlyBaudRate() {
        // The Directory key is present but has no value, which counts the same as a missing key:
        // STRDIR becomes the fallback passed below.
        writeFile(path("baud.ini"), "[COMMUNICATION]\nBaudRate=3\n[SCOPE]\nDirectory=\n");
        const TStSwPr s = loadSettings(path("baud.ini"), QStringLiteral("/start"));
        QCOMPARE(s.ENBAUDRATE, BDRT_38400);
        QCOMPARE(s.ENPARITY, 0);
        QCOMPARE(s.ENDATABITS, 0);
        QCOMPARE(s.ENSTOPBITS, 1);
        QCOMPARE(s.STRCOMPORT, cfg::DEFAULT_COM_PORT);
        QCOMPARE(s.STRDIR, QStringLiteral("/start"));  // empty Directory
    }

    // The expected values 1 for baud and 0 for parity are the defaults, so a row expecting them
    // shows that an entry was refused or absent.
    void valueRules_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<bool>("modErr");
        QTest::newRow("case-insensitive keys")
            << QByteArray("[communication]\nbaudrate=5\nPARITY=2\n") << 5 << 2 << false;
        // The whole value must be a number: 1x gives the default 0, not the leading 1.
        QTest::newRow("unparsable gives default")
            << QByteArray("[COMMUNICATION]\nBaudRate=fast\nParity=1x\n") << 1 << 0 << false;
        // A value outside the range is dropped, not clamped to the nearest bound: Parity=7 loads
        // as 0.
        QTest::newRow("out of range gives default")
            << QByteArray("[COMMUNICATION]\nBaudRate=9\nParity=7\n") << 1 << 0 << false;
        QTest::newRow("hex integer") << QByteArray("[COMMUNICATION]\nBaudRate=$4\n") << 4 << 0 << false;
        // The prefix works in either case, 0X or 0x, beside the $ form of the row above.
        QTest::newRow("0x hex integer")
            << QByteArray("[COMMUNICATION]\nBaudRate=0X3\nParity=0x2\n") << 3 << 2 << false;
        // A prefix needs digits after it, and a stray character spoils the number: 0x1g gives
        // parity 0, not 1.
        QTest::newRow("bad hex gives default")
            << QByteArray("[COMMUNICATION]\nBaudRate=$\nParity=0x1g\n") << 1 << 0 << false;
        // The first character decides, so 10 is true although it isn't 1.
        QTest::newRow("bool starts with 1")
            << QByteArray("[COMMAND SINGLE]\nModErrEn=10\n") << 1 << 0 << true;
        QTest::newRow("bool 'true' is false")
            << QByteArray("[COMMAND SINGLE]\nModErrEn=true\n") << 1 << 0 << false;
    }
    void valueRules() {
        QFETCH(QByteArray, entries);
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(bool, modErr);
        writeFile(path("rules.ini"), entries);
        const TStSwPr s = loadSettings(path("rules.ini"), QString());
        QCOMPARE(int(s.ENBAUDRATE), baud);
        QCOMPARE(s.ENPARITY, parity);
        QCOMPARE(s.BLMODERREN, modErr);
    }

    // The parameter link's station: 1 to 247 or 255; anything else loads as 255.
    void paraStation_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("station");
        // The section exists here and only the key is absent.
        QTest::newRow("missing") << QByteArray("[PARAMETERS]\nFastRead=1\n") << 255;
        QTest::newRow("1") << QByteArray("[PARAMETERS]\nParaStation=1\n") << 1;
        QTest::newRow("247") << QByteArray("[parameters]\nparastation=247\n") << 247;
        QTest::newRow("255") << QByteArray("[PARAMETERS]\nParaStation=255\n") << 255;
        QTest::newRow("0, the broadcast") << QByteArray("[PARAMETERS]\nParaStation=0\n") << 255;
        // 248 and 254 lie in the gap between the two allowed ranges, so a plain check for 1 to 255
        // would wrongly let them through.
        QTest::newRow("248") << QByteArray("[PARAMETERS]\nParaStation=248\n") << 255;
        QTest::newRow("254") << QByteArray("[PARAMETERS]\nParaStation=254\n") << 255;
        QTest::newRow("256") << QByteArray("[PARAMETERS]\nParaStation=256\n") << 255;
        QTest::newRow("not a number") << QByteArray("[PARAMETERS]\nParaStation=one\n") << 255;
    }
    void paraStation() {
        QFETCH(QByteArray, entries);
        QFETCH(int, station);
        writeFile(path("station.ini"), entries);
        QCOMPARE(loadSettings(path("station.ini"), QString()).SLPARASTATION, station);
    }

    void saveKeepsOtherEntriesAndReadsBackSpellings() {
        const QString p = path("save.ini");
        writeFile(p, "[COMMUNICATION]\nComPort=/dev/ttyUSB0\nExtra=keep me\n[MINE]\nA=1\n");
        // The record starts from the file, so the fields not changed below are saved with the
        // values they were loaded with.
        TStSwPr s = loadSettings(p, QString());
        s.ENDATABITS = 1;
        s.ENSTOPBITS = 0;
        s.BLCRCERREN = true;
        {
            IniFile f(p);
            // The interval is passed as text beside the record, and this text is what gets stored:
            // 75 is read back at the end, though s still holds the interval it was loaded with.
            SavePara(f, s, QStringLiteral("75"));
            QVERIFY(f.save());
        }
        const QByteArray text = readFile(p);
        QVERIFY(text.contains("Extra=keep me"));
        QVERIFY(text.contains("[MINE]\nA=1"));
        QVERIFY(text.contains("Databits=1"));
        QVERIFY(text.contains("Stopbits=0"));
        QVERIFY(text.contains("CrcErrEn=1"));
        // Entries are written as key=value with no blanks around the sign.
        QVERIFY(!text.contains(" = "));
        const TStSwPr back = loadSettings(p, QString());
        QCOMPARE(back.STRCOMPORT, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(back.ENDATABITS, 1);
        QCOMPARE(back.ENSTOPBITS, 0);
        QCOMPARE(back.BLCRCERREN, true);
        QCOMPARE(back.SLCOMMINTERVAL, 75);
    }

    // Loading and saving walk one table: a record with every field away from its default is written
    // under the writer's spellings and read back whole under the reader's.
    void everyStoredFieldRoundTrips() {
        // No other test writes all.ini, so whatever is read back from it comes from this save
        // alone.
        const QString p = path("all.ini");
        TStSwPr s;
        s.STRCOMPORT = QStringLiteral("/dev/ttyUSB3");
        s.ENBAUDRATE = BDRT_57600;
        s.ENPARITY = 2;
        s.ENDATABITS = 1;
        s.ENSTOPBITS = 0;
        s.SLTREATERR = 1;
        s.SLRETRYTIME = 5;
        s.BLMODERREN = s.BLCRCERREN = s.BLNORESERREN = true;
        s.STRDIR = QStringLiteral("/data/scope");
        s.SLFILESIZE = 9;
        s.SLDISKSPACE = 1234;
        s.SLSPACEFULL = 0;
        s.SLPARASTATION = 17;
        {
            IniFile f(p);
            SavePara(f, s, QStringLiteral("125"));
            QVERIFY(f.save());
        }
        // The fallback directory differs from the saved one, so the STRDIR check shows that a
        // stored directory wins over it.
        const TStSwPr back = loadSettings(p, QStringLiteral("/start"));
        QCOMPARE(back.STRCOMPORT, s.STRCOMPORT);
        QCOMPARE(back.ENBAUDRATE, s.ENBAUDRATE);
        QCOMPARE(back.ENPARITY, s.ENPARITY);
        QCOMPARE(back.ENDATABITS, s.ENDATABITS);
        QCOMPARE(back.ENSTOPBITS, s.ENSTOPBITS);
        QCOMPARE(back.SLTREATERR, s.SLTREATERR);
        QCOMPARE(back.SLRETRYTIME, s.SLRETRYTIME);
        QVERIFY(back.BLMODERREN && back.BLCRCERREN && back.BLNORESERREN);
        QCOMPARE(back.STRDIR, s.STRDIR);
        QCOMPARE(back.SLFILESIZE, s.SLFILESIZE);
        QCOMPARE(back.SLDISKSPACE, s.SLDISKSPACE);
        QCOMPARE(back.SLSPACEFULL, s.SLSPACEFULL);
        QCOMPARE(back.SLPARASTATION, s.SLPARASTATION);
        // Compared with the text given to SavePara, since s.SLCOMMINTERVAL was never set here.
        QCOMPARE(back.SLCOMMINTERVAL, 125);
        // Every key of the table is in the file, in the table's order.
        const IniFile f(p);
        // The key is passed as the failure message too, so a failure names the entry that is
        // missing.
        for (const SettingKey &k : settingKeys()) QVERIFY2(f.hasKey(k.section, k.writeKey), k.writeKey);
    }

    void unreadableFileGivesDefaultsAndSaysWhy() {
        const QString p = path("utf16.ini");
        // The explicit length of 12 is needed because the text holds zero bytes: without it the
        // array would end at the first one, after three bytes. The leading FF FE is the UTF-16
        // little-endian byte order mark.
        writeFile(p, QByteArray("\xFF\xFE[\0C\0O\0M\0]\0", 12));
        FileResult problem;
        const TStSwPr s = loadSettings(p, QStringLiteral("/start"), &problem);
        QCOMPARE(int(problem.error), int(FileError::NotText));
        QVERIFY2(problem.message.contains(QLatin1String("UTF-16")), qPrintable(problem.message));
        QCOMPARE(s.ENBAUDRATE, TStSwPr{}.ENBAUDRATE);
        FileResult none;
        loadSettings(path("absent.ini"), QString(), &none);
        QVERIFY(none.ok());  // a missing file is no problem: the defaults apply
    }

    void sectionKeysInFileOrder() {
        // Index 1 stands before index 0, so a sorted list would fail the comparison.
        writeFile(path("keys.ini"), "[Strings]\nConstStr[1]=b\nConstStr[0]=a\nNote=x\n");
        const IniFile f(path("keys.ini"));
        // The section is found whatever its case, while the keys come back spelled as in the file.
        QCOMPARE(f.sectionKeys("strings"), QStringList({"ConstStr[1]", "ConstStr[0]", "Note"}));
        QVERIFY(f.sectionKeys("Messages").isEmpty());
    }
};

// This main creates no application object, so a test added here can't rely on an event loop.
QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
