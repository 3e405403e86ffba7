// Settings files and the shell's dialogs: config.ini through LoadPara and the Option dialog,
// config2.ini, the port list, COM Setup and About.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "files/inifile.h"
#include "link/linktransport.h"
#include "link/portsettings.h"
#include "link/settings.h"
#include "shell/comportcombo.h"
#include "shell/fmabout.h"
#include "shell/fmcomset.h"
#include "shell/fmoption.h"
#include "shell/linkfields.h"
#include "shell/mainstatus.h"
#include "shell/portlist.h"
#include "shell/shellsettings.h"
#include "shell/stationspin.h"
#include "tests/core/fullvolume.h"
#include "tests/shell/shelltestfiles.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

// Runs the settings code and the shell's dialogs against real files in a temporary directory,
// without a serial device or a network. A typical test writes config.ini or config2.ini,
// constructs a dialog (which loads the file), changes its widgets, presses Ok or Cancel, and then
// checks the bytes on disk, the loaded settings and what a second dialog shows. The dialogs' hooks
// showMessage and freeSpace are replaced before Ok, so no message box waits for a user and the
// disk's real free space does not decide the result. The tests share one object, so init() must
// give each run an empty directory and default settings.
class TstOptions : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void loadEdgeCases_data();
    void loadEdgeCases();
    void outOfRangeCodesShowDefaults();
    void okWritesEveryKeyAndReloads();
    void writtenSpellingsReadBack();
    void echoSavedAndShown();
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
    void networkChosenSavedAndReadBack();
    void protocolsAreTheTablesNetworkTransports();
    void networkFieldsChecked_data();
    void networkFieldsChecked();
    void badHostRefusedByOk();
    void comSetupWritesTheLinkChoice();
    void statusNamesTheNetworkLink();
    void paraStationSavedAndReloaded();

  private:
    // Worked out on each call, since init() changes CurDir for each test. A path kept from an
    // earlier test would point into a directory already deleted.
    QString cfg() const { return configPath(g_.CurDir); }
    // Owns the directory the settings files live in. Replacing the pointer deletes the directory
    // of the previous test with its contents, so there is no cleanup() here.
    std::unique_ptr<QTemporaryDir> dir_;
    // Lives as long as the test object, so what one test loads into it is still there when the
    // next begins. Dialogs built on it write through to StSwPr, which is why tests of reloading
    // use a fresh Globals or reset StSwPr first.
    Globals g_;
};

// Runs before each test and before each data row, so rows never see one another's files. Only
// StSwPr and CurDir are reset in g_; a test that comes to depend on another field of Globals has
// to have it reset here too.
void TstOptions::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    g_.StSwPr = TStSwPr{};
    g_.CurDir = dir_->path();
}

// Each row gives the bytes of config.ini and the settings expected from them. The baud column is
// the real rate, while the other three are stored codes: parity 0 is NONE and 2 is EVEN, data bits
// 0 means 8 and 1 means 7, stop bits 0 means one and 1 means two. The defaults are therefore 9600
// 8N2, written here as 9600, 0, 0, 1.
void TstOptions::loadEdgeCases_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("port");
    // A placeholder is needed because Qt Test calls the _data function before init() runs for the
    // rows, so the temporary directory a row will use does not exist yet.
    QTest::addColumn<QString>("dir");  // "<cur>" for the start-up directory
    QTest::newRow("no file") << QByteArray() << 9600 << 0 << 0 << 1 << cfg::DEFAULT_COM_PORT << "<cur>";
    // One key alone must not disturb the others: code 3 gives 38400, and parity, data bits, stop
    // bits and port keep their defaults.
    QTest::newRow("only BaudRate=3") << QByteArray("[COMMUNICATION]\nBaudRate=3\n") << 38400 << 0 << 0 << 1
                                     << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("empty Directory") << QByteArray("[SCOPE]\nDirectory=\n") << 9600 << 0 << 0 << 1
                                     << cfg::DEFAULT_COM_PORT << "<cur>";
    // These are the spellings the Option dialog writes, Databits and Stopbits, where the
    // out-of-range row uses DataBits and StopBits. Both have to be read, or a saved file would
    // lose its line settings at the next start.
    QTest::newRow("written spellings") << QByteArray("[COMMUNICATION]\nDatabits=1\nStopbits=0\n") << 9600 << 0
                                       << 1 << 0 << cfg::DEFAULT_COM_PORT << "<cur>";
    // Section and key names match in any case: BAUDRATE=5 gives 115200 and parity=2 gives EVEN.
    // The data and stop bits are not in the file and stay at 0 and 1.
    QTest::newRow("any case") << QByteArray("[communication]\ncomport=/dev/ttyUSB3\nBAUDRATE=5\nparity=2\n")
                              << 115200 << 2 << 0 << 1 << "/dev/ttyUSB3"
                              << "<cur>";
    QTest::newRow("not a number") << QByteArray("[COMMUNICATION]\nBaudRate=fast\nParity=\n") << 9600 << 0 << 0
                                  << 1 << cfg::DEFAULT_COM_PORT << "<cur>";
    // A code outside its range falls back to the default of its own key and is not moved to the
    // nearest valid one. Clamping would turn Parity=7 into 2 and StopBits=-1 into 0, but the row
    // expects 0 and 1.
    QTest::newRow("out of range") << QByteArray(
                                         "[COMMUNICATION]\nBaudRate=9\nParity=7\nDataBits=2\nStopBits=-1\n")
                                  << 9600 << 0 << 0 << 1 << cfg::DEFAULT_COM_PORT << "<cur>";
    QTest::newRow("directory kept") << QByteArray("[SCOPE]\nDirectory=/tmp\n") << 9600 << 0 << 0 << 1
                                    << cfg::DEFAULT_COM_PORT << "/tmp";
}

// Follows one file through both stages, first into StSwPr and then into the dialog's widgets, so a
// failure tells whether loading or displaying went wrong.
void TstOptions::loadEdgeCases() {
    QFETCH(QByteArray, file);
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(QString, port);
    QFETCH(QString, dir);
    // Empty bytes mean that config.ini is not created at all, which is the start of a new
    // installation. An existing but empty file is not covered by these rows.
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
    // The combo box shows the number of bits while the setting holds a code, so the two run
    // opposite ways: code 0 reads "8" and code 1 reads "7".
    QCOMPARE(option.cbbDatabits->currentText(), dataBits == 0 ? QStringLiteral("8") : QStringLiteral("7"));
    QCOMPARE(option.cbbStopbits->currentText(), stopBits == 0 ? QStringLiteral("1") : QStringLiteral("2"));
}

// The same fallback for the fields of the other pages, where the default is often far from the
// value in the file: RetryTime=9 shows 3, FileSize=0 shows 5 and DiskSpace=-5 shows 2097152.
// CommInterval=20 is valid and must come through unchanged, which proves the file was read and not
// dropped as a whole.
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

// Changes some fields, leaves others alone and presses Ok, then looks at three things: the file,
// the settings in g_ and the settingsReloaded signal, which must come exactly once. Untouched
// fields matter as much as edited ones, since Ok writes them too.
void TstOptions::okWritesEveryKeyAndReloads() {
    // FastRead belongs to Parameters Manage, not to this dialog: Ok keeps it.
    writeFile(cfg(), "[OTHER]\nKeep=me\n[SCOPE]\nCommInterval=75\n[PARAMETERS]\nFastRead=1\n");
    TfmOption option(g_);
    // Any message fails the test. QFAIL inside the lambda only leaves the lambda, so the test body
    // runs on after it, but the failure stays recorded.
    option.showMessage = [](const QString &text) { QFAIL(qPrintable(text)); };
    // With -1 as the answer Ok raises no free-space warning, so the outcome does not depend on the
    // disk the tests run on.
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
    // The fallback -1 is not a code the dialog can store, so a key missing from the file cannot
    // pass for a written one.
    QCOMPARE(ini.readInteger("COMMUNICATION", "BaudRate", -1), 4L);
    QCOMPARE(ini.readString("COMMAND SINGLE", "CrcErrEn"), QStringLiteral("1"));
    // An unchecked box is written as 0 and not left out, so the file states the choice and does
    // not lean on a default.
    QCOMPARE(ini.readString("COMMAND SINGLE", "ModErrEn"), QStringLiteral("0"));
    QCOMPARE(ini.readString("SCOPE", "CommInterval"), QStringLiteral("75"));
    // The file named no Directory, so loading put the start-up directory in the field and Ok wrote
    // that out.
    QCOMPARE(ini.readString("SCOPE", "Directory"), g_.CurDir);
    QCOMPARE(ini.readString("PARAMETERS", "FastRead"), QStringLiteral("1"));
    // The flag came from the file when the dialog was created and has no widget here. It has to
    // survive both the write and the reload that follows.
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

// Looks at the raw bytes because reading through IniFile would hide the difference: key names
// match in any case there. Index 1 of the data bits is 7 and index 0 of the stop bits is 1, so
// both stored codes differ from the defaults and cannot be mistaken for them.
void TstOptions::writtenSpellingsReadBack() {
    TfmOption option(g_);
    option.freeSpace = [](const QString &) { return qint64(-1); };
    option.cbbDatabits->setCurrentIndex(1);
    option.cbbStopbits->setCurrentIndex(0);
    option.btnOkClick();
    const QByteArray text = readFile(cfg());
    // The line breaks on both sides pin the whole line, so neither a longer key nor a longer value
    // can match.
    QVERIFY(text.contains("\nDatabits=1\n"));
    QVERIFY(text.contains("\nStopbits=0\n"));
    QVERIFY(!text.contains("DataBits"));
    const TStSwPr s = loadSettings(cfg(), g_.CurDir);
    QCOMPARE(s.ENDATABITS, 1);
    QCOMPARE(s.ENSTOPBITS, 0);
}

// The serial box's Echo: saved to config.ini, shown again, and disabled with the serial fields.
void TstOptions::echoSavedAndShown() {
    TfmOption option(g_);
    option.freeSpace = [](const QString &) { return qint64(-1); };
    QVERIFY(!option.ckbEcho->isChecked());
    option.ckbEcho->setChecked(true);
    option.btnOkClick();
    QVERIFY(readFile(cfg()).contains("\nEcho=1\n"));
    QVERIFY(loadSettings(cfg(), g_.CurDir).BLECHO);
    // A second dialog has to take the box from config.ini, since its creation loads the file
    // again; the first dialog's widgets play no part.
    TfmOption again(g_);
    QVERIFY(again.ckbEcho->isChecked());
    again.linkFields->rdgpLink->setItemIndex(1);  // a network has no serial settings
    // isEnabledTo() asks whether anything from the box up to the dialog has been disabled,
    // whatever the state of the dialog itself. Disabling the surrounding group is therefore enough
    // for this check.
    QVERIFY(!again.ckbEcho->isEnabledTo(&again));
}

void TstOptions::cancelKeepsFileAndSettings() {
    writeFile(cfg(), "[COMMUNICATION]\nBaudRate=2\n");
    const QByteArray before = readFile(cfg());
    TfmOption option(g_);
    // Copied after the dialog is created, since creating it loads BaudRate=2 into g_. A copy taken
    // earlier would hold the default rate, and the comparison after Cancel would fail.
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
    // The directory has to exist before Ok, which refuses a missing one. The name mixes accented
    // Latin, a space and Chinese characters, so a conversion through a narrower encoding anywhere
    // on the way would change it.
    QVERIFY(QDir().mkpath(dir));
    TfmOption option(g_);
    option.freeSpace = [](const QString &) { return qint64(-1); };
    option.dedDatSave->setText(dir);
    option.btnOkClick();
    QCOMPARE(option.result(), kMrOk);
    QCOMPARE(g_.StSwPr.STRDIR, dir);
}

// Loading keeps a directory that does not exist as it was written; only Ok checks it. Comparing
// the whole list also proves that one message was shown and that nothing was saved after it.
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

// Unlike a missing directory, too little space is only a warning: the message appears and the file
// is still written. The free space is given in bytes and the file size in megabytes, so 4 * 1024 *
// 1024 = 4194304 bytes lie below the default file of 5 MB.
void TstOptions::tooLittleFreeSpaceWarnsAndSaves() {
    TfmOption option(g_);
    QStringList messages;
    option.showMessage = [&messages](const QString &text) { messages << text; };
    option.freeSpace = [](const QString &) { return qint64(4) * 1024 * 1024; };  // below one 5 MB file
    option.btnOkClick();
    QCOMPARE(messages, QStringList{SETERRDESP[SET_ERR_TB_SCOPE_2] + TfmOption::kFreeSpaceWarningTail});
    QVERIFY(QFile::exists(cfg()));
    OptionFields f = option.fields();
    // The limit itself is enough: 5242880 free bytes hold one file of exactly 5 MB, so the check
    // returns 0. With SLFILESIZE at 6 the same space is too small and the check returns the scope
    // error.
    QCOMPARE(optionPageChecks(f, [](const QString &) { return qint64(5) * 1024 * 1024; }), 0);
    f.s.SLFILESIZE = 6;
    QCOMPARE(optionPageChecks(f, [](const QString &) { return qint64(5) * 1024 * 1024; }),
             SET_ERR_TB_SCOPE_2);
}

// The hidden pages stay in the tab widget and their fields are still loaded and saved, as other
// tests here rely on. They are disabled as well as hidden, and count() includes them, hence 5.
void TstOptions::firstPageOnlyVisible() {
    TfmOption option(g_);
    QCOMPARE(option.pgOption->count(), 5);
    QVERIFY(option.pgOption->isTabVisible(0));
    for (int i = 1; i < 5; ++i) {
        QVERIFY(!option.pgOption->isTabVisible(i));
        QVERIFY(!option.pgOption->widget(i)->isEnabled());
    }
    // Selecting a hidden page before show() stands for a page left over from earlier use; showing
    // the dialog must return to page 0.
    option.pgOption->setCurrentIndex(3);
    option.show();
    QCOMPARE(option.pgOption->currentIndex(), 0);
    // At least the classic size; wider, as the network fields sit beside the serial ones.
    QVERIFY(option.width() >= 497 && option.height() >= 359);
    QVERIFY(option.width() >= option.minimumSizeHint().width());
}

// Plain files stand in for the devices, as only names and links matter. The three inputs cover a
// device with a by-id link, one without and one that does not exist. Only the first is renamed,
// and the result keeps the length and order of the input.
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
    // A system without a by-id directory has to give the plain device names, not an empty list.
    QCOMPARE(portDisplayNames({dev}, dir_->filePath(QStringLiteral("missing"))), QStringList{dev});
}

// Refilling the list must neither replace the text in the edit field nor add it as an item. The
// count is compared with a second scan of the ports, so a device plugged in between the two calls
// would upset it.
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
    // An id that is neither 0 nor 1 reads as 1 here, not as the default 0 that a missing key
    // gives. This differs from config.ini, where a bad code falls back to the default.
    QTest::newRow("id=5") << QByteArray("[Language]\nid=5\n") << 1;
    QTest::newRow("key missing") << QByteArray("[Language]\nname=x\n") << 0;
    QTest::newRow("file missing") << QByteArray() << 0;
}

// Reads the id, writes the opposite one and reads again. The row with 5 in the file reads 1,
// writes 0 and must then read 0. Writing also has to work where no file exists yet and must leave
// the [Serial] section alone where there is one.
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

// COM Setup keeps its serial values as plain text in config2.ini, not as the codes of config.ini.
// The first dialog finds no file and shows the defaults, one stop bit among them where
// config.ini's default is two.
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

// The enter and leave events are sent straight to the label, so the test does not depend on where
// the mouse pointer really is. Leaving must undo both the underline and the colour, and the colour
// returns to the dialog's own, not to a fixed one.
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
    // With no config2.ini in the directory the built-in home page is returned.
    QCOMPARE(readHomePage(config2Path(g_.CurDir)), kDefaultHomePage);
}

// Storing the language on a full disk must fail loudly and keep every entry of the old config2.ini.
void TstOptions::config2OnFullDiskLeftWhole_data() {
    // Two ways to make a write fail. The first needs the right to mount a file system and is
    // skipped where that is refused; the second works without mounting, so the rule is still
    // tested there.
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("full tmpfs") << true;
    QTest::newRow("write error (file size limit)") << false;
}

void TstOptions::config2OnFullDiskLeftWhole() {
    QFETCH(bool, tmpfs);
    const QString config = dir_->filePath(QStringLiteral("config"));
    std::unique_ptr<FullVolume> volume;
    if (tmpfs) {
        // Mounted before the old file is written: a mount laid over the directory later would hide
        // what is already in it.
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
        // The old file has 105 bytes, so the limit is 52. The new content differs only in the id
        // digit and is about as long, so writing it must break off half-way. The limit is declared
        // inside this branch so that its life ends before the file is read back and compared.
        const FileSizeLimit limit(old.size() / 2);
        QVERIFY(limit.ok());
        r = writeLanguageId(path, 1);
    }
    QVERIFY(!r.ok());
    QVERIFY2(r.message.contains(QStringLiteral("config2.ini")), qPrintable(r.message));
    // Byte for byte the old content: a failed write must not leave a shortened or empty file
    // behind. Writing straight over the old file would fail here.
    QCOMPARE(readFile(path), old);
}

// A config2.ini that cannot be read is not replaced by a one-line file: it is kept beside the new one.
void TstOptions::unreadableConfig2Kept_data() {
    // The lengths are given explicitly because both contents hold zero bytes, at which a plain C
    // string would end.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0S\0e\0r\0i\0a\0l\0]\0\r\0\n\0", 20);
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
}

// Follows the file through its stages: reported, read as empty, set aside by the first write, then
// replaced. The order matters, since the report must come while the unreadable file is still in
// place; after the write there is nothing left to report.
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
    // The write succeeds and still carries a message, naming the copy that was kept. A caller that
    // looks only at ok() would never tell the user about it.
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
    // mkfifo() creates no directories, so the one for config.ini has to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(cfg()).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(cfg()).constData(), 0600), 0);
    TfmOption dialog(g_);  // loads config.ini at creation
    // Nothing could be read, so the default rate stands. If loading opened the FIFO and waited,
    // the test would hang here and not fail with a message.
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
    // The first column is a rate code and the others are the stored codes. 0, 0, 1 gives 8N2, and
    // the second row's 1, 0, 0 gives odd parity, 8 data bits and one stop bit, hence 8O1.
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

namespace {

// Clicks item `j` of a radio group where the user clicks it.
void chooseItem(RadioGroup *group, int j) {
    // The buttons are found in the order they were created, so j matches the group's item index
    // only while the group creates them in item order. A failing QVERIFY returns from this helper
    // alone; the calling test goes on.
    const QList<QRadioButton *> items = group->findChildren<QRadioButton *>();
    QVERIFY(j < items.size());
    // A radio button takes clicks only on its indicator and label. The default click at the centre
    // may miss a wide button with a short text, so the click goes 6 pixels from the left edge.
    QTest::mouseClick(items.at(j), Qt::LeftButton, {}, QPoint(6, items.at(j)->height() / 2));
}

// Uses real key events, so the field's own input handling and signals run as they do for a user,
// which setText() would partly bypass. The old text is deleted first; otherwise the new text would
// be added to it.
void typeInto(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace

// A file without the network keys loads as the serial port; choosing Network enables only its
// fields (the unit id only for Modbus TCP), and Ok stores them in [NETWORK], keeps every other entry,
// and a new dialog shows them again.
void TstOptions::networkChosenSavedAndReadBack() {
    writeFile(cfg(), "[COMMUNICATION]\nComPort=/dev/ttyUSB0\nBaudRate=3\n[OTHER]\nKeep=me\n");
    TfmOption option(g_);
    option.showMessage = [](const QString &text) { QFAIL(qPrintable(text)); };
    option.freeSpace = [](const QString &) { return qint64(-1); };
    LinkFields *link = option.linkFields;
    QCOMPARE(g_.StSwPr.ENLINK, 0);
    option.open();
    QCOMPARE(link->rdgpLink->itemIndex(), 0);
    QVERIFY(option.gbSerial->isEnabled());
    QVERIFY(!link->gbNetwork->isEnabled());

    chooseItem(link->rdgpLink, 1);
    QCOMPARE(link->rdgpLink->itemIndex(), 1);
    QVERIFY(!option.gbSerial->isEnabled());
    QVERIFY(!option.cbbBaudRate->isEnabled());
    QVERIFY(link->gbNetwork->isEnabled());
    QVERIFY(link->edNetHost->isEnabled());
    typeInto(link->edNetHost, QStringLiteral("192.168.7.20"));
    link->spedNetPort->setValue(5020);
    link->cbbNetProtocol->setCurrentIndex(1);  // RTU over TCP carries station 255 as it is
    QVERIFY(!link->spedNetUnit->isEnabled());
    // Back to Modbus TCP, so that the unit id is enabled again and the value set further down is
    // one that this link uses.
    link->cbbNetProtocol->setCurrentIndex(0);
    QVERIFY(link->spedNetUnit->isEnabled());
    QCOMPARE(link->spedNetUnit->value(), 1);
    // Beside the host, on its row.
    const QRect unit = link->spedNetUnit->geometry();
    // Compares the host's middle line with the top and bottom of the unit field, so the two may
    // differ in height and still count as one row.
    QVERIFY(unit.top() <= link->edNetHost->geometry().center().y() &&
            link->edNetHost->geometry().center().y() <= unit.bottom());
    QVERIFY(unit.left() > link->edNetHost->geometry().right());
    link->spedNetUnit->setValue(3);
    link->spedNetTimeout->setValue(1500);
    link->spedNetParaTimeout->setValue(2500);
    QSignalSpy reloaded(&option, &TfmOption::settingsReloaded);
    QTest::mouseClick(option.btnOk, Qt::LeftButton);
    QCOMPARE(option.result(), kMrOk);
    QCOMPARE(reloaded.count(), 1);

    const IniFile ini(cfg());
    QCOMPARE(ini.readString("OTHER", "Keep"), QStringLiteral("me"));
    QCOMPARE(ini.readInteger("NETWORK", "Link", -1), 1L);
    QCOMPARE(ini.readString("NETWORK", "Host"), QStringLiteral("192.168.7.20"));
    QCOMPARE(ini.readInteger("NETWORK", "Port", -1), 5020L);
    QCOMPARE(ini.readInteger("NETWORK", "Protocol", -1), 0L);
    QCOMPARE(ini.readInteger("NETWORK", "UnitId", -1), 3L);
    QCOMPARE(ini.readInteger("NETWORK", "Timeout", -1), 1500L);
    QCOMPARE(ini.readInteger("NETWORK", "ParamsTimeout", -1), 2500L);
    // The serial fields keep what they held.
    QCOMPARE(ini.readString("COMMUNICATION", "ComPort"), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(ini.readInteger("COMMUNICATION", "BaudRate", -1), 3L);
    QCOMPARE(g_.StSwPr.ENLINK, 1);
    QCOMPARE(g_.StSwPr.STRNETHOST, QStringLiteral("192.168.7.20"));
    QCOMPARE(g_.StSwPr.SLNETPORT, 5020);
    QCOMPARE(g_.StSwPr.SLNETUNIT, 3);

    // A fresh Globals with only the directory copied, so the values the second dialog shows must
    // come from config.ini and not from settings left in memory.
    Globals again;
    again.CurDir = g_.CurDir;
    TfmOption second(again);
    QCOMPARE(second.linkFields->rdgpLink->itemIndex(), 1);
    QCOMPARE(second.linkFields->edNetHost->text(), QStringLiteral("192.168.7.20"));
    QCOMPARE(second.linkFields->spedNetPort->value(), 5020);
    QCOMPARE(second.linkFields->spedNetUnit->value(), 3);
    QCOMPARE(second.linkFields->spedNetParaTimeout->value(), 2500);
    QVERIFY(!second.gbSerial->isEnabled());
    second.open();
    chooseItem(second.linkFields->rdgpLink, 0);
    QVERIFY(second.gbSerial->isEnabled());
    QVERIFY(!second.linkFields->gbNetwork->isEnabled());
}

// The protocol list holds the network transports of the table, each by its title; choosing one
// enables the unit id where it takes one. RTU over UDP is stored as the next protocol value and
// shown again by a new dialog.
void TstOptions::protocolsAreTheTablesNetworkTransports() {
    writeFile(cfg(), "[COMMUNICATION]\nComPort=/dev/ttyUSB0\n");
    TfmOption option(g_);
    option.showMessage = [](const QString &text) { QFAIL(qPrintable(text)); };
    option.freeSpace = [](const QString &) { return qint64(-1); };
    LinkFields *link = option.linkFields;
    option.open();
    chooseItem(link->rdgpLink, 1);
    typeInto(link->edNetHost, QStringLiteral("10.0.0.7"));
    // Counts only the transports that have a host, so it runs in step with the combo box, which
    // leaves out the serial entry. After the loop it equals the number of network transports, and
    // the comparison with count() catches an extra item in the list.
    int item = 0;
    for (const TransportKind *k : transportTable()) {
        if (!k->fields.host) continue;
        QCOMPARE(link->cbbNetProtocol->itemText(item), QLatin1String(k->title));
        link->cbbNetProtocol->setCurrentIndex(item++);
        QCOMPARE(link->spedNetUnit->isEnabled(), k->fields.unitId);
        QVERIFY(!option.gbSerial->isEnabled());
    }
    QCOMPARE(link->cbbNetProtocol->count(), item);

    // Looked up by its title, so the test fixes the stored value 2 separately from the item's
    // place in the list.
    link->cbbNetProtocol->setCurrentIndex(link->cbbNetProtocol->findText(QStringLiteral("RTU over UDP")));
    QTest::mouseClick(option.btnOk, Qt::LeftButton);
    QCOMPARE(option.result(), kMrOk);
    QCOMPARE(IniFile(cfg()).readInteger("NETWORK", "Protocol", -1), 2L);
    QCOMPARE(describeLink(g_.StSwPr), QStringLiteral("rtu-udp://10.0.0.7:502"));
    Globals again;
    again.CurDir = g_.CurDir;
    TfmOption second(again);
    QCOMPARE(second.linkFields->cbbNetProtocol->currentText(), QStringLiteral("RTU over UDP"));
    QVERIFY(!second.linkFields->spedNetUnit->isEnabled());
}

void TstOptions::networkFieldsChecked_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("refusal");  // a part of the message; empty: accepted
    QTest::newRow("IPv4") << "192.168.1.20" << 502 << "";
    QTest::newRow("IPv6") << "::1" << 502 << "";
    QTest::newRow("host name") << "gateway-3.plant.local" << 5020 << "";
    QTest::newRow("no host") << "" << 502 << "No host given";
    QTest::newRow("blank host") << "   " << 502 << "No host given";
    QTest::newRow("space in name") << "line 3" << 502
                                   << "\"line 3\" is neither an IP address nor a host name";
    QTest::newRow("octet above 255") << "192.168.1.300" << 502 << "is neither an IP address";
    QTest::newRow("underscore") << "gate_way" << 502 << "is neither an IP address";
    QTest::newRow("three parts") << "10.1.2" << 502 << "is neither an IP address";
    QTest::newRow("port 0") << "10.0.0.1" << 0 << "The TCP port 0 is outside 1 to 65535";
    QTest::newRow("port 65536") << "10.0.0.1" << 65536 << "outside 1 to 65535";
}

void TstOptions::networkFieldsChecked() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, refusal);
    // The settings are filled in directly, without a dialog, so that ports such as 0 and 65536
    // reach the check whatever the spin box would allow.
    TStSwPr s;
    s.ENLINK = 1;
    s.STRNETHOST = host;
    s.SLNETPORT = port;
    const QString got = communicationRefusal(s);
    if (refusal.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(
            got.startsWith(QStringLiteral("[TabSheet Communication Set Error]:")) && got.contains(refusal),
            qPrintable(got));
    s.ENLINK = 0;  // the serial port never looks at the network fields
    QCOMPARE(communicationRefusal(s), QString());
}

// Ok with a host that is no host: the message says so, the dialog stays open, nothing is written.
void TstOptions::badHostRefusedByOk() {
    writeFile(cfg(), "[COMMUNICATION]\nBaudRate=2\n");
    const QByteArray before = readFile(cfg());
    TfmOption option(g_);
    option.freeSpace = [](const QString &) { return qint64(-1); };
    QStringList messages;
    option.showMessage = [&messages](const QString &text) { messages << text; };
    option.open();
    chooseItem(option.linkFields->rdgpLink, 1);
    typeInto(option.linkFields->edNetHost, QStringLiteral("plc 7"));
    QTest::mouseClick(option.btnOk, Qt::LeftButton);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("\"plc 7\" is neither an IP address nor a host name")),
             qPrintable(messages[0]));
    QVERIFY(option.isVisible());
    QCOMPARE(readFile(cfg()), before);
    QCOMPARE(g_.StSwPr.ENLINK, 0);
}

// COM Setup shows config.ini's link choice beside its serial texts; its Ok writes the network keys
// only, refusing a bad host as the Option dialog does, and tells the program to read them again.
void TstOptions::comSetupWritesTheLinkChoice() {
    writeFile(cfg(),
              "[COMMUNICATION]\nBaudRate=4\n[NETWORK]\nLink=1\nHost=10.1.2.3\nPort=1502\nProtocol=1\n");
    // This dialog gets only the directory and no Globals, so its Ok cannot change the running
    // settings itself. The linkSaved signal is how the rest of the program learns of the new link,
    // and the test reads the result from the file.
    TFmComSet dialog(g_.CurDir);
    QStringList messages;
    dialog.showMessage = [&messages](const QString &text) { messages << text; };
    LinkFields *link = dialog.linkFields;
    QCOMPARE(link->rdgpLink->itemIndex(), 1);
    QCOMPARE(link->edNetHost->text(), QStringLiteral("10.1.2.3"));
    QCOMPARE(link->cbbNetProtocol->currentIndex(), 1);
    QVERIFY(!dialog.gbSerial->isEnabled());
    QSignalSpy saved(&dialog, &TFmComSet::linkSaved);
    dialog.open();
    // The refused attempt comes first, in the same dialog: it must stay open without sending
    // linkSaved, and correcting the host must then be enough for Ok to succeed.
    typeInto(link->edNetHost, QStringLiteral("10.1.2"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(messages.size(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(saved.count(), 0);

    typeInto(link->edNetHost, QStringLiteral("10.1.2.4"));
    link->spedNetPort->setValue(502);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(dialog.result(), kMrOk);
    QCOMPARE(saved.count(), 1);
    const TStSwPr s = loadSettings(cfg(), g_.CurDir);
    QCOMPARE(s.ENLINK, 1);
    QCOMPARE(s.STRNETHOST, QStringLiteral("10.1.2.4"));
    QCOMPARE(s.SLNETPORT, 502);
    QCOMPARE(s.ENNETPROTOCOL, 1);
    QCOMPARE(int(s.ENBAUDRATE), 4);
    QVERIFY(!readFile(cfg()).contains("Directory"));  // other sections are not written
}

// The status bar names a network link by its address, without line settings.
void TstOptions::statusNamesTheNetworkLink() {
    TStSwPr s;
    s.ENLINK = 1;
    s.STRNETHOST = QStringLiteral("127.0.0.1");
    s.SLNETPORT = 5020;
    MainStatus status;
    status.setSettings(s);
    QCOMPARE(status.portText(), QStringLiteral("tcp://127.0.0.1:5020"));
    s.ENNETPROTOCOL = 1;
    status.setSettings(s);
    QCOMPARE(status.portText(), QStringLiteral("rtu-tcp://127.0.0.1:5020"));
}

// The drive's station of Parameters Manage: stepped over the stations no drive takes on its own,
// saved by Ok and shown again by the next dialog.
void TstOptions::paraStationSavedAndReloaded() {
    TfmOption option(g_);
    option.showMessage = [](const QString &text) { QFAIL(qPrintable(text)); };
    option.freeSpace = [](const QString &) { return qint64(-1); };
    auto *station = option.findChild<StationSpinBox *>(QStringLiteral("spedParaStation"));
    QVERIFY(station);
    QCOMPARE(station->value(), 255);
    station->stepBy(-1);
    QCOMPARE(station->value(), 247);
    station->stepBy(1);
    QCOMPARE(station->value(), 255);
    // Typed: a station between 247 and 255 is not taken.
    QLineEdit *typed = station->findChild<QLineEdit *>();
    QVERIFY(typed);
    // Selects the old text so that the typed digits replace it. Without this, 250 would be typed
    // into the text already there and the check would say nothing about station 250.
    typed->selectAll();
    QTest::keyClicks(station, QStringLiteral("250"));
    // Makes the spin box evaluate its text now, as it would on Enter or when it loses the focus,
    // so that value() answers for the finished entry.
    station->interpretText();
    QVERIFY(station->value() != 250);
    typed->selectAll();
    QTest::keyClicks(station, QStringLiteral("17"));
    station->interpretText();
    QCOMPARE(station->value(), 17);
    option.open();
    QTest::mouseClick(option.btnOk, Qt::LeftButton);
    QCOMPARE(option.result(), kMrOk);
    QCOMPARE(IniFile(cfg()).readInteger("PARAMETERS", "ParaStation", -1), 17L);
    QCOMPARE(g_.StSwPr.SLPARASTATION, 17);
    // Clears the 17 that Ok left in memory. The next dialog can then only get it from config.ini,
    // which is what this part is meant to prove.
    g_.StSwPr = TStSwPr{};
    TfmOption again(g_);
    QCOMPARE(g_.StSwPr.SLPARASTATION, 17);
    QCOMPARE(again.findChild<QSpinBox *>(QStringLiteral("spedParaStation"))->value(), 17);
}

QTEST_MAIN(TstOptions)
#include "tst_options.moc"
