// INI rules and the loading of config.ini into the settings record.
#include <QtTest>

#include "core/inifile.h"
#include "core/settings.h"

namespace {
void writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

  private slots:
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
        writeFile(path("baud.ini"), "[COMMUNICATION]\nBaudRate=3\n[SCOPE]\nDirectory=\n");
        const TStSwPr s = loadSettings(path("baud.ini"), QStringLiteral("/start"));
        QCOMPARE(s.ENBAUDRATE, BDRT_38400);
        QCOMPARE(s.ENPARITY, 0);
        QCOMPARE(s.ENDATABITS, 0);
        QCOMPARE(s.ENSTOPBITS, 1);
        QCOMPARE(s.STRCOMPORT, cfg::DEFAULT_COM_PORT);
        QCOMPARE(s.STRDIR, QStringLiteral("/start"));  // empty Directory
    }

    void valueRules_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<bool>("modErr");
        QTest::newRow("case-insensitive keys")
            << QByteArray("[communication]\nbaudrate=5\nPARITY=2\n") << 5 << 2 << false;
        QTest::newRow("unparsable gives default")
            << QByteArray("[COMMUNICATION]\nBaudRate=fast\nParity=1x\n") << 1 << 0 << false;
        QTest::newRow("out of range gives default")
            << QByteArray("[COMMUNICATION]\nBaudRate=9\nParity=7\n") << 1 << 0 << false;
        QTest::newRow("hex integer") << QByteArray("[COMMUNICATION]\nBaudRate=$4\n") << 4 << 0 << false;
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

    void saveKeepsOtherEntriesAndReadsBackSpellings() {
        const QString p = path("save.ini");
        writeFile(p, "[COMMUNICATION]\nComPort=/dev/ttyUSB0\nExtra=keep me\n[MINE]\nA=1\n");
        TStSwPr s = loadSettings(p, QString());
        s.ENDATABITS = 1;
        s.ENSTOPBITS = 0;
        s.BLCRCERREN = true;
        {
            IniFile f(p);
            SavePara(f, s, QStringLiteral("75"));
            QVERIFY(f.save());
        }
        const QByteArray text = readFile(p);
        QVERIFY(text.contains("Extra=keep me"));
        QVERIFY(text.contains("[MINE]\nA=1"));
        QVERIFY(text.contains("Databits=1"));
        QVERIFY(text.contains("Stopbits=0"));
        QVERIFY(text.contains("CrcErrEn=1"));
        QVERIFY(!text.contains(" = "));
        const TStSwPr back = loadSettings(p, QString());
        QCOMPARE(back.STRCOMPORT, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(back.ENDATABITS, 1);
        QCOMPARE(back.ENSTOPBITS, 0);
        QCOMPARE(back.BLCRCERREN, true);
        QCOMPARE(back.SLCOMMINTERVAL, 75);
    }

    void sectionKeysInFileOrder() {
        writeFile(path("keys.ini"), "[Strings]\nConstStr[1]=b\nConstStr[0]=a\nNote=x\n");
        const IniFile f(path("keys.ini"));
        QCOMPARE(f.sectionKeys("strings"), QStringList({"ConstStr[1]", "ConstStr[0]", "Note"}));
        QVERIFY(f.sectionKeys("Messages").isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
