// Settings files and the shell's dialogs: config.ini through LoadPara and the Option dialog,
// config2.ini, the port list, COM Setup and About.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "core/inifile.h"
#include "core/portsettings.h"
#include "core/settings.h"
#include "shell/comportcombo.h"
#include "shell/fmabout.h"
#include "shell/fmcomset.h"
#include "shell/fmoption.h"
#include "shell/mainstatus.h"
#include "shell/portlist.h"
#include "shell/shellsettings.h"
#include "tests/core/fullvolume.h"
#include "tests/shell/shelltestfiles.h"
#include "widgets/dialogparts.h"

class TstOptions : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void loadEdgeCases_data();
    void loadEdgeCases();
    void outOfRangeCodesShowDefaults();
    void okWritesEveryKeyAndReloads();
    void writtenSpellingsReadBack();
    void cancelKeepsFileAndSettings();
    void nonAsciiDirectoryRoundTrips();
    void missingDirectoryRefusesOk();
    void tooLittleFreeSpaceWarnsAndSaves();
    void firstPageOnlyVisible();
    void portDisplayNamesPreferById();
    void dropDownKeepsTypedPort();
    void languageIdReadAndWritten_data();
    void languageIdReadAndWritten();
    void comSetupHoldsSerialTexts();
    void config2OnFullDiskLeftWhole_data();
    void config2OnFullDiskLeftWhole();
    void unreadableConfig2Kept_data();
    void unreadableConfig2Kept();
    void fifoConfigRefusedWithoutBlocking();
    void aboutVersionAndLink();
    void lineSettingsShown_data();
    void lineSettingsShown();

  private:
    QString cfg() const { return configPath(g_.CurDir); }
    std::unique_ptr<QTemporaryDir> dir_;
    Globals g_;
};

void TstOptions::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    g_.StSwPr = TStSwPr{};
    g_.CurDir = dir_->path();
}

void TstOptions::loadEdgeCases_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("dir");  // "<cur>" for the start-up directory
    QTest::newRow("no file") << QByteArray() << 9600 << 0 << 0 << 1 << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("only BaudRate=3") << QByteArray("[COMMUNICATION]\nBaudRate=3\n") << 38400 << 0 << 0 << 1
                                     << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("empty Directory") << QByteArray("[SCOPE]\nDirectory=\n") << 9600 << 0 << 0 << 1
                                     << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("written spellings") << QByteArray("[COMMUNICATION]\nDatabits=1\nStopbits=0\n") << 9600 << 0
                                       << 1 << 0 << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("any case") << QByteArray("[communication]\ncomport=/dev/ttyUSB3\nBAUDRATE=5\nparity=2\n")
                              << 115200 << 2 << 0 << 1 << "/dev/ttyUSB3"
                              << "<cur>";
    QTest::newRow("not a number") << QByteArray("[COMMUNICATION]\nBaudRate=fast\nParity=\n") << 9600 << 0 << 0
                                  << 1 << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("out of range") << QByteArray(
                                         "[COMMUNICATION]\nBaudRate=9\nParity=7\nDataBits=2\nStopBits=-1\n")
                                  << 9600 << 0 << 0 << 1 << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("directory kept") << QByteArray("[SCOPE]\nDirectory=/tmp\n") << 9600 << 0 << 0 << 1
                                    << cfg::DEFAULT_COM_PORT << "/tmp";
}

void TstOptions::loadEdgeCases() {
    QFETCH(QByteArray, file);
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(QString, port);
    QFETCH(QString, dir);
    if (!file.isEmpty()) writeFile(cfg(), file);
    TfmOption option(g_);  // its creation loads config.ini into StSwPr
    const TStSwPr &s = g_.StSwPr;
    QCOMPARE(baudRateOf(s.ENBAUDRATE), baud);
    QCOMPARE(s.ENPARITY, parity);
    QCOMPARE(s.ENDATABITS, dataBits);
    QCOMPARE(s.ENSTOPBITS, stopBits);
    QCOMPARE(s.STRCOMPORT, port);
    QCOMPARE(s.STRDIR, dir == QLatin1String("<cur>") ? g_.CurDir : dir);
    // The dialog shows what StSwPr holds.
    QCOMPARE(option.cbbComPort->currentText(), port);
    QCOMPARE(option.cbbBaudRate->currentText().toInt(), baud);
    QCOMPARE(option.cbbParity->currentIndex(), parity);
    QCOMPARE(option.cbbDatabits->currentText(), dataBits == 0 ? QStringLiteral("8") : QStringLiteral("7"));
    QCOMPARE(option.cbbStopbits->currentText(), stopBits == 0 ? QStringLiteral("1") : QStringLiteral("2"));
}

void TstOptions::outOfRangeCodesShowDefaults() {
    writeFile(cfg(),
              "[COMMAND SINGLE]\nTreatErr=4\nRetryTime=9\n[SCOPE]\nFileSize=0\nDiskSpace=-5\nSpaceFull=3\n"
              "CommInterval=20\n");
    TfmOption option(g_);
    QCOMPARE(option.cbbTreatErr->currentIndex(), 0);
    QCOMPARE(option.spedRetryTime->value(), 3);
    QCOMPARE(option.spedFileSize->value(), 5);
    QCOMPARE(option.spedDiskSpace->value(), 2097152);
    QCOMPARE(option.cbbSpaceFull->currentIndex(), 1);
    QCOMPARE(option.edCommInterval->text(), QStringLiteral("20"));
    QCOMPARE(option.cbbParity->count(), 3);
    QCOMPARE(option.cbbParity->itemText(0), QStringLiteral("NONE"));
    QCOMPARE(option.cbbParity->itemText(2), QStringLiteral("EVEN"));
}

void TstOptions::okWritesEveryKeyAndReloads() {
    // FastRead belongs to Parameters Manage, not to this dialog: Ok keeps it.
    writeFile(cfg(), "[OTHER]\nKeep=me\n[SCOPE]\nCommInterval=75\n[PARAMETERS]\nFastRead=1\n");
    TfmOption option(g_);
    option.showMessage = [](const QString &text) { QFAIL(qPrintable(text)); };
    option.freeSpace = [](const QString &) { return qint64(-1); };
    option.cbbComPort->setEditText(QStringLiteral("/dev/ttyUSB1"));
    option.cbbBaudRate->setCurrentIndex(4);
    option.cbbParity->setCurrentIndex(2);
    option.cbbTreatErr->setCurrentIndex(1);
    option.spedRetryTime->setValue(5);
    option.cbbCrcErrEn->setChecked(true);
    option.spedFileSize->setValue(7);
    QSignalSpy reloaded(&option, &TfmOption::settingsReloaded);
    option.open();
    QTest::mouseClick(option.btnOk, Qt::LeftButton);
    QCOMPARE(option.result(), kMrOk);
    QCOMPARE(reloaded.count(), 1);
    const IniFile ini(cfg());
    QCOMPARE(ini.readString("OTHER", "Keep"), QStringLiteral("me"));
    QCOMPARE(ini.readString("COMMUNICATION", "ComPort"), QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(ini.readInteger("COMMUNICATION", "BaudRate", -1), 4L);
    QCOMPARE(ini.readString("COMMAND SINGLE", "CrcErrEn"), QStringLiteral("1"));
    QCOMPARE(ini.readString("COMMAND SINGLE", "ModErrEn"), QStringLiteral("0"));
    QCOMPARE(ini.readString("SCOPE", "CommInterval"), QStringLiteral("75"));
    QCOMPARE(ini.readString("SCOPE", "Directory"), g_.CurDir);
    QCOMPARE(ini.readString("PARAMETERS", "FastRead"), QStringLiteral("1"));
    QVERIFY(g_.StSwPr.BLFASTREAD);
    QCOMPARE(g_.StSwPr.STRCOMPORT, QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(int(g_.StSwPr.ENBAUDRATE), 4);
    QCOMPARE(g_.StSwPr.ENPARITY, 2);
    QCOMPARE(g_.StSwPr.SLTREATERR, 1);
    QCOMPARE(g_.StSwPr.SLRETRYTIME, 5);
    QVERIFY(g_.StSwPr.BLCRCERREN);
    QCOMPARE(g_.StSwPr.SLFILESIZE, 7);
    QCOMPARE(g_.StSwPr.SLCOMMINTERVAL, 75);
}

void TstOptions::writtenSpellingsReadBack() {
    TfmOption option(g_);
    option.freeSpace = [](const QString &) { return qint64(-1); };
    option.cbbDatabits->setCurrentIndex(1);
    option.cbbStopbits->setCurrentIndex(0);
    option.btnOkClick();
    const QByteArray text = readFile(cfg());
    QVERIFY(text.contains("\nDatabits=1\n"));
    QVERIFY(text.contains("\nStopbits=0\n"));
    QVERIFY(!text.contains("DataBits"));
    const TStSwPr s = loadSettings(cfg(), g_.CurDir);
    QCOMPARE(s.ENDATABITS, 1);
    QCOMPARE(s.ENSTOPBITS, 0);
}

void TstOptions::cancelKeepsFileAndSettings() {
    writeFile(cfg(), "[COMMUNICATION]\nBaudRate=2\n");
    const QByteArray before = readFile(cfg());
    TfmOption option(g_);
    const TStSwPr settings = g_.StSwPr;
    option.open();
    option.cbbBaudRate->setCurrentIndex(5);
    QTest::mouseClick(option.btnCancel, Qt::LeftButton);
    QCOMPARE(option.result(), kMrCancel);
    QVERIFY(!option.isVisible());
    QCOMPARE(readFile(cfg()), before);
    QCOMPARE(int(g_.StSwPr.ENBAUDRATE), int(settings.ENBAUDRATE));
    // The edited value stays in the field for the next opening.
    QCOMPARE(option.cbbBaudRate->currentIndex(), 5);
}

void TstOptions::nonAsciiDirectoryRoundTrips() {
    const QString dir = dir_->filePath(QStringLiteral("Données 数据"));
    QVERIFY(QDir().mkpath(dir));
    TfmOption option(g_);
    option.freeSpace = [](const QString &) { return qint64(-1); };
    option.dedDatSave->setText(dir);
    option.btnOkClick();
    QCOMPARE(option.result(), kMrOk);
    QCOMPARE(g_.StSwPr.STRDIR, dir);
}

void TstOptions::missingDirectoryRefusesOk() {
    writeFile(cfg(), "[SCOPE]\nDirectory=/nonexistent/velmora\n");
    const QByteArray before = readFile(cfg());
    TfmOption option(g_);
    QStringList messages;
    option.showMessage = [&messages](const QString &text) { messages << text; };
    option.open();
    QTest::mouseClick(option.btnOk, Qt::LeftButton);
    QCOMPARE(messages,
             QStringList{QStringLiteral("[TabSheet Scope Set Error]:Directory Specified Dose Not Exists.")});
    QVERIFY(option.isVisible());
    QCOMPARE(readFile(cfg()), before);
}

void TstOptions::tooLittleFreeSpaceWarnsAndSaves() {
    TfmOption option(g_);
    QStringList messages;
    option.showMessage = [&messages](const QString &text) { messages << text; };
    option.freeSpace = [](const QString &) { return qint64(4) * 1024 * 1024; };  // below one 5 MB file
    option.btnOkClick();
    QCOMPARE(messages, QStringList{SETERRDESP[SET_ERR_TB_SCOPE_2] + TfmOption::kFreeSpaceWarningTail});
    QVERIFY(QFile::exists(cfg()));
    OptionFields f = option.fields();
    QCOMPARE(optionPageChecks(f, [](const QString &) { return qint64(5) * 1024 * 1024; }), 0);
    f.s.SLFILESIZE = 6;
    QCOMPARE(optionPageChecks(f, [](const QString &) { return qint64(5) * 1024 * 1024; }),
             SET_ERR_TB_SCOPE_2);
}

void TstOptions::firstPageOnlyVisible() {
    TfmOption option(g_);
    QCOMPARE(option.pgOption->count(), 5);
    QVERIFY(option.pgOption->isTabVisible(0));
    for (int i = 1; i < 5; ++i) {
        QVERIFY(!option.pgOption->isTabVisible(i));
        QVERIFY(!option.pgOption->widget(i)->isEnabled());
    }
    option.pgOption->setCurrentIndex(3);
    option.show();
    QCOMPARE(option.pgOption->currentIndex(), 0);
    QCOMPARE(option.size(), QSize(497, 359));
}

void TstOptions::portDisplayNamesPreferById() {
    const QString dev = dir_->filePath(QStringLiteral("ttyFAKE0"));
    writeFile(dev, {});
    writeFile(dir_->filePath(QStringLiteral("ttyFAKE1")), {});
    QDir().mkpath(dir_->filePath(QStringLiteral("by-id")));
    const QString link = dir_->filePath(QStringLiteral("by-id/usb-Maker_Adapter_1234-if00-port0"));
    QVERIFY(QFile::link(dev, link));
    const QStringList names = portDisplayNames({dev, dir_->filePath(QStringLiteral("ttyFAKE1")), "/dev/none"},
                                               dir_->filePath(QStringLiteral("by-id")));
    QCOMPARE(names, (QStringList{link, dir_->filePath(QStringLiteral("ttyFAKE1")), "/dev/none"}));
    QCOMPARE(portDisplayNames({dev}, dir_->filePath(QStringLiteral("missing"))), QStringList{dev});
}

void TstOptions::dropDownKeepsTypedPort() {
    TfmOption option(g_);
    option.cbbComPort->setEditText(QStringLiteral("/dev/pts/7"));
    option.cbbComPort->refreshPorts();
    QCOMPARE(option.cbbComPort->currentText(), QStringLiteral("/dev/pts/7"));
    QCOMPARE(option.cbbComPort->count(), serialPortNames().size());
}

void TstOptions::languageIdReadAndWritten_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("id");
    QTest::newRow("id=1") << QByteArray("[Language]\nid=1\n") << 1;
    QTest::newRow("id=0") << QByteArray("[Language]\nid=0\n") << 0;
    QTest::newRow("id=5") << QByteArray("[Language]\nid=5\n") << 1;
    QTest::newRow("key missing") << QByteArray("[Language]\nname=x\n") << 0;
    QTest::newRow("file missing") << QByteArray() << 0;
}

void TstOptions::languageIdReadAndWritten() {
    QFETCH(QByteArray, file);
    QFETCH(int, id);
    const QString path = config2Path(g_.CurDir);
    if (!file.isEmpty()) writeFile(path, file + "[Serial]\nBaudrate=19200\n");
    QCOMPARE(int(readLanguageId(path)), id);
    QVERIFY(writeLanguageId(path, UBYTE(1 - id)));
    QCOMPARE(int(readLanguageId(path)), 1 - id);
    if (!file.isEmpty()) QCOMPARE(IniFile(path).readString("Serial", "Baudrate"), QStringLiteral("19200"));
}

void TstOptions::comSetupHoldsSerialTexts() {
    {
        TFmComSet missing(g_.CurDir);
        const SerialTexts t = missing.texts();
        QCOMPARE(t.ComPort, QString());
        QCOMPARE(t.Baudrate, QStringLiteral("9600"));
        QCOMPARE(t.Parity, QStringLiteral("None"));
        QCOMPARE(t.Databits, QStringLiteral("8"));
        QCOMPARE(t.StopBits, QStringLiteral("1"));
        QVERIFY(!missing.cbbParity->isEnabled());
        QVERIFY(missing.cbbBaudRate->isEnabled());
    }
    writeFile(config2Path(g_.CurDir),
              "[serial]\nComPort=/dev/ttyUSB0\nBAUDRATE=57600\nParity=Even\nDatabits=7\nStopBits=2\n");
    TFmComSet dialog(g_.CurDir);
    const SerialTexts t = dialog.texts();
    QCOMPARE(t.ComPort, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(t.Baudrate, QStringLiteral("57600"));
    QCOMPARE(t.Parity, QStringLiteral("Even"));
    QCOMPARE(t.Databits, QStringLiteral("7"));
    QCOMPARE(t.StopBits, QStringLiteral("2"));
    // Written back unchanged, other entries kept.
    writeFile(config2Path(g_.CurDir), "[Language]\nid=1\n");
    QVERIFY(writeSerialTexts(config2Path(g_.CurDir), t));
    SerialTexts back;
    readSerialTexts(config2Path(g_.CurDir), back);
    QCOMPARE(back.Parity, QStringLiteral("Even"));
    QCOMPARE(int(readLanguageId(config2Path(g_.CurDir))), 1);
}

void TstOptions::aboutVersionAndLink() {
    TFmAbout about(QStringLiteral("https://velmora.example.org/"));
    QCOMPARE(about.windowTitle(), QStringLiteral("Velmora - About"));
    QCOMPARE(about.lblConst1->text(), QStringLiteral("Velmora  Version: 0.25B 131119A"));
    QCOMPARE(about.lblProgramVersion->text(), QStringLiteral("(program " VELMORA_PROJECT_VERSION ")"));
    QCOMPARE(about.lblConst6->text(), QStringLiteral("https://velmora.example.org/"));
    QVERIFY(!about.lblConst6->font().underline());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(about.lblConst6, &enter);
    QVERIFY(about.lblConst6->font().underline());
    QCOMPARE(about.lblConst6->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about.lblConst6, &leave);
    QVERIFY(!about.lblConst6->font().underline());
    QCOMPARE(about.lblConst6->palette().color(QPalette::WindowText),
             about.palette().color(QPalette::WindowText));
    about.open();
    QTest::mouseClick(about.btnOk, Qt::LeftButton);
    QCOMPARE(about.result(), kMrOk);
    QCOMPARE(readHomePage(config2Path(g_.CurDir)), kDefaultHomePage);
}

// Storing the language on a full disk must fail loudly and keep every entry of the old config2.ini.
void TstOptions::config2OnFullDiskLeftWhole_data() {
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("full tmpfs") << true;
    QTest::newRow("write error (file size limit)") << false;
}

void TstOptions::config2OnFullDiskLeftWhole() {
    QFETCH(bool, tmpfs);
    const QString config = dir_->filePath(QStringLiteral("config"));
    std::unique_ptr<FullVolume> volume;
    if (tmpfs) {
        volume = std::make_unique<FullVolume>(config);
        if (!volume->mounted()) QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + volume->why()));
    }
    const QByteArray old =
        "[Language]\nid=0\n[Serial]\nComPort=/dev/ttyUSB0\nBaudrate=19200\n"
        "[About]\nHomePage=https://drive.example.net/\n";
    const QString path = config2Path(g_.CurDir);
    writeFile(path, old);
    FileResult r;
    if (tmpfs) {
        QVERIFY(volume->fill());
        r = writeLanguageId(path, 1);
    } else {
        const FileSizeLimit limit(old.size() / 2);
        QVERIFY(limit.ok());
        r = writeLanguageId(path, 1);
    }
    QVERIFY(!r.ok());
    QVERIFY2(r.message.contains(QStringLiteral("config2.ini")), qPrintable(r.message));
    QCOMPARE(readFile(path), old);
}

// A config2.ini that cannot be read is not replaced by a one-line file: it is kept beside the new one.
void TstOptions::unreadableConfig2Kept_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0S\0e\0r\0i\0a\0l\0]\0\r\0\n\0", 20);
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
}

void TstOptions::unreadableConfig2Kept() {
    QFETCH(QByteArray, content);
    const QString path = config2Path(g_.CurDir);
    writeFile(path, content);
    const QStringList told = unreadableSettingsFiles(g_.CurDir);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("config2.ini.unreadable")), qPrintable(told.first()));
    QCOMPARE(int(readLanguageId(path)), 0);  // read as empty: the default
    const FileResult r = writeLanguageId(path, 1);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QVERIFY2(r.message.contains(QStringLiteral("config2.ini.unreadable")), qPrintable(r.message));
    QCOMPARE(readFile(path + QStringLiteral(".unreadable")), content);
    QCOMPARE(int(readLanguageId(path)), 1);
    QVERIFY(unreadableSettingsFiles(g_.CurDir).isEmpty());
    // Written again: nothing more is kept aside.
    QVERIFY(writeLanguageId(path, 0).message.isEmpty());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unreadable.1")));
}

// A FIFO in place of config.ini used to block start-up for ever (opening it waits for a writer).
void TstOptions::fifoConfigRefusedWithoutBlocking() {
    QVERIFY(QDir().mkpath(QFileInfo(cfg()).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(cfg()).constData(), 0600), 0);
    TfmOption dialog(g_);  // loads config.ini at creation
    QCOMPARE(g_.StSwPr.ENBAUDRATE, TStSwPr{}.ENBAUDRATE);
    const QStringList told = unreadableSettingsFiles(g_.CurDir);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("FIFO")), qPrintable(told.first()));
}

// The line settings as the status bar shows them: baud, data bits, parity letter, stop bits.
void TstOptions::lineSettingsShown_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << int(BDRT_9600) << 0 << 0 << 1 << "9600 8N2";
    QTest::newRow("fastest odd") << int(BDRT_115200) << 1 << 0 << 0 << "115200 8O1";
    QTest::newRow("slowest even 7") << int(BDRT_4800) << 2 << 1 << 1 << "4800 7E2";
}

void TstOptions::lineSettingsShown() {
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    TStSwPr s;
    s.ENBAUDRATE = TSimpleBaudRate(baud);
    s.ENPARITY = parity;
    s.ENDATABITS = dataBits;
    s.ENSTOPBITS = stopBits;
    QTEST(lineSettingsText(s), "text");
}

QTEST_MAIN(TstOptions)
#include "tst_options.moc"
