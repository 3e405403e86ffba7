// Start-up of the whole program: the creation order of the 18 windows, the splash, the stored
// language, the shipped language files against the live windows, and the port of a simulated run.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include "files/filetexts.h"
#include "files/inifile.h"
#include "files/languagefile.h"
#include "link/linktexts.h"
#include "link/modbus.h"
#include "link/tfmpublic.h"
#include "params/choicedialogs.h"
#include "params/fmparamag.h"
#include "params/paragridview.h"
#include "params/paramstexts.h"
#include "scope/fmscope.h"
#include "scope/scopetexts.h"
#include "shell/app.h"
#include "shell/comportcombo.h"
#include "shell/fmcomset.h"
#include "shell/fmcover.h"
#include "shell/fmmain.h"
#include "shell/fmoption.h"
#include "shell/mainstatus.h"
#include "shell/shellsettings.h"
#include "shell/shelltexts.h"
#include "sim/drivesim.h"
#include "sim/portline.h"
#include "sim/tcpfront.h"
#include "tests/params/parafixture.h"
#include "tests/shell/shelltestfiles.h"
#include "tools/cmdsequence_controller.h"
#include "tools/fmcmdsequence.h"
#include "tools/toolstexts.h"
#include "widgets/dialogparts.h"
#include "widgets/languageservice.h"
#include "widgets/radiogroup.h"
#include "widgets/translator.h"
#include "widgets/uistate.h"
#include "widgets/widgettexts.h"

namespace {

// One hour in milliseconds, handed to App as the splash time, so the splash cannot run out and
// show the main window in the middle of a test. splashShowsMainOnce, which needs it to run out,
// restarts the timer with 30 ms instead.
constexpr int kLongSplash = 3600 * 1000;

// Every window's translatable texts, "section/key=text".
QStringList snapshot(const App &app) {
    // The entries keep the order of translatedWindows() and of translationEntries(), so two
    // snapshots can be compared with == and a changed text, a missing key or a changed order makes
    // them differ. The window's object name goes in front because keys are looked up per window.
    QStringList out;
    for (QWidget *w : app.translatedWindows())
        for (const TranslationEntry &e : translationEntries(w))
            out << w->objectName() + '/' + e.key + '=' + e.text;
    return out;
}

// The placeholders of a text, sorted: "%2 of %1" gives {"%1", "%2"}.
// The texts of every catalogue, in the order of the catalogues.
std::vector<UiTextEntry> allCatalogueTexts() {
    // Joins the seven catalogues into one list, so that languageFilesComplete can check every key
    // against one section of the file and notice a key that two catalogues share.
    std::vector<UiTextEntry> all;
    for (std::span<const UiTextEntry> c :
         {textCatalogue(FilesTx{}), textCatalogue(LinkTx{}), textCatalogue(WidgetsTx{}),
          textCatalogue(ShellTx{}), textCatalogue(ToolsTx{}), textCatalogue(ScopeTx{}),
          textCatalogue(ParamsTx{})})
        all.insert(all.end(), c.begin(), c.end());
    return all;
}

// Sorting lets a translation use the placeholders in another order than the English. Repeats are
// kept: a text with "%1" twice gives two entries, so its translation has to use it twice as well.
// The pattern takes one digit, so "%12" counts as "%1".
QStringList placeholders(const QString &text) {
    QStringList out;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text))
        out << m.captured();
    out.sort();
    return out;
}

// A caption as the user reads it, without its mnemonic: "&Scope" and "示波器(&S)" give "Scope", "示波器".
QString shownCaption(QString text) {
    // The bracketed suffix has to go before the general replacement: otherwise "示波器(&S)" would
    // become "示波器(S)" and keep its brackets. The pattern is tied to the end of the text, so
    // brackets elsewhere in a caption stay.
    text.remove(QRegularExpression(QStringLiteral("\\(&[^&]\\)$")));
    // Drops the ampersand and keeps the character behind it, which also turns "&&", Qt's way of
    // writing a visible ampersand, into a single "&".
    return text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// Counts the form's translation entries whose key starts with the prefix. Passing a prefix that
// ends in "[" counts the indexed entries of one list, whatever their index.
int countKeys(QWidget *form, const QString &prefix) {
    int n = 0;
    for (const TranslationEntry &e : translationEntries(form)) n += e.key.startsWith(prefix) ? 1 : 0;
    return n;
}

}  // namespace

// Each test builds its own Globals and then an App on it, inside a fresh temporary folder that is
// also the current directory. Settings are therefore written to that folder before the App is
// created, and read back from it afterwards. Globals is declared before App so that it outlives
// it. Dialogs and messages are answered through replaceable hooks such as showMessage, askFile and
// execDialog, which a test sets before the action that would use them.
class TstApp : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void createsEveryWindowInOrder();
    void splashShowsMainOnce();
    void languageRestoredAndStored_data();
    void languageRestoredAndStored();
    void menuChoiceStoredOnClose();
    void unreadableSettingsToldOnce();
    void fileMenuExitClosesOpenSaveDisabled();
    void switchingLanguagesTwiceGivesSameTexts();
    void treeAndGridKeyCounts();
    void languageFilesComplete_data();
    void languageFilesComplete();
    void programTextsFollowTheLanguage();
    void openFileCaptionFromConstStr();
    void simulatedPortStaysForTheRun();
    void simulatedDriveAnswersOnTheSharedPort();
    void closingParaMagStoresComSetup();
    void statusBarFollowsTheLink();
    void statusBarNamesTheNetworkLink();
    void windowLayoutsRemembered();
    void mainToolbarFollowsToolMenu();
    void paraMagOptionMenuIsTheMainWindows();

  private:
    // Built from dir_ at the time of the call, so the path belongs to the folder of the running
    // test or data row.
    QString config2() const { return config2Path(dir_->path()); }
    // Owns the folder of the current test. Assigning a new one in init() destroys the previous
    // object, which removes its folder with everything the last test wrote.
    std::unique_ptr<QTemporaryDir> dir_;
    // The directory the test program was started in, kept so that cleanup() can go back to it.
    QString startDir_;
};

// Qt Test runs this before every test function and again for every data row, so no row sees
// settings stored by another. The start directory is saved before it is changed, and the language
// files are in place before a test can create an App.
void TstApp::init() {
    startDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    copyLanguageFiles(dir_->path());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

// Runs after failed tests too. Leaving the temporary folder here means it is no longer the current
// directory when it is removed, which some systems would refuse.
void TstApp::cleanup() {
    QDir::setCurrent(startDir_);
}

// Two orders are pinned: the one the windows are created in, and the one translatedWindows()
// returns. The second has 15 names, since fmCover, fmPublic and fmScope are not in it.
// treeAndGridKeyCounts relies on its positions.
void TstApp::createsEveryWindowInOrder() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    const QStringList expected = {"fmCover",     "fmPublic", "fmMain",    "fmOption", "fmCmdSequence",
                                  "fmCmdSingle", "fmScope",  "fmParaMag", "FmAbout",  "FmClsFl",
                                  "FmComSet",    "FmCpMd",   "FmInput",   "FmWrSel",  "FmSave",
                                  "FmWrFin",     "FmWrSet",  "FmProgress"};
    QCOMPARE(app.creationOrder(), expected);
    QStringList translated;
    for (QWidget *w : app.translatedWindows()) translated << w->objectName();
    QCOMPARE(translated, (QStringList{"FmAbout", "FmClsFl", "FmComSet", "FmCpMd", "FmInput", "fmParaMag",
                                      "FmSave", "FmWrFin", "FmWrSel", "FmWrSet", "fmCmdSingle",
                                      "fmCmdSequence", "fmMain", "fmOption", "FmProgress"}));
    // init() made the temporary folder the current directory, and the program takes its working
    // folder from there. This is why the tests can steer it with files written below dir_.
    QCOMPARE(g.CurDir, QDir::currentPath());
    // The Option dialog's creation loaded the settings (no config.ini: the defaults).
    QCOMPARE(g.StSwPr.STRDIR, g.CurDir);
    QVERIFY(app.fmCmdSequence()->controller().sequenceOn());  // from the window's creation
    // Creating the App shows none of these windows; a window appears only through a later start(),
    // show() or menu action.
    for (QWidget *w : app.translatedWindows()) QVERIFY(!w->isVisible());
}

// Follows the splash through its timer: already active after creation, splash visible after
// start(), then main window maximized, splash hidden and timer stopped once it fires.
void TstApp::splashShowsMainOnce() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    QVERIFY(app.fmCover()->tmDelay.isActive());  // enabled at creation
    app.start();
    QVERIFY(app.fmCover()->isVisible());
    QVERIFY(!app.fmMain()->isVisible());
    QCOMPARE(app.fmCover()->size(), QSize(425, 281));
    // Starting an active QTimer again replaces its remaining time, so the hour given at creation
    // shrinks to 30 ms.
    app.fmCover()->tmDelay.start(30);
    QTRY_VERIFY_WITH_TIMEOUT(app.fmMain()->isVisible(), 5000);
    QVERIFY(!app.fmCover()->isVisible());
    QVERIFY(!app.fmCover()->tmDelay.isActive());
    QVERIFY(app.fmMain()->windowState() & Qt::WindowMaximized);
    app.start();  // too late: the splash does not come back
    QVERIFY(!app.fmCover()->isVisible());
}

void TstApp::languageRestoredAndStored_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lang");
    QTest::newRow("id=1") << QByteArray("[Language]\nid=1\n") << 1;
    QTest::newRow("id=0") << QByteArray("[Language]\nid=0\n") << 0;
    // An id that is neither 0 nor 1: the program is expected to come up in English and, as the
    // test body checks, to store 1 rather than the 5 it read.
    QTest::newRow("id=5") << QByteArray("[Language]\nid=5\n") << 1;
    QTest::newRow("key missing") << QByteArray("[Serial]\nBaudrate=9600\n") << 0;
    // Empty content stands for no file at all: the test body then writes nothing. Like a missing
    // key, this gives language 0, Chinese.
    QTest::newRow("file missing") << QByteArray() << 0;
}

// Runs one data row from the settings file to the live window and back: the id read decides the
// language, the checked menu item and the captions, and closing the main window ends the program
// and writes the id.
void TstApp::languageRestoredAndStored() {
    QFETCH(QByteArray, content);
    QFETCH(int, lang);
    if (!content.isEmpty()) writeFile(config2(), content);
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    QSignalSpy ended(&app, &App::programEnd);
    // The window is shown before anything is checked, because showing it is part of bringing the
    // stored language into effect; the load count below is taken after it.
    app.fmMain()->show();
    QCOMPARE(int(g.UbLangId), lang);
    QCOMPARE(app.fmMain()->mnLv3Eng->isChecked(), lang == 1);
    QCOMPARE(app.fmMain()->mnLv3SpCn->isChecked(), lang == 0);
    QCOMPARE(app.fmMain()->windowTitle(),
             lang == 1 ? QStringLiteral("Velmora - Main") : QStringLiteral("Velmora - 主界面"));
    QCOMPARE(app.fmMain()->mnLv2Scope->text(),
             lang == 1 ? QStringLiteral("&Scope") : QStringLiteral("示波器(&S)"));
    // One load is enough for start-up and showing the window; a second would mean that the same
    // texts were applied twice.
    QCOMPARE(app.language().loadCount(), 1);
    QVERIFY(app.fmMain()->close());
    QCOMPARE(ended.count(), 1);
    // The default of -1 is no language id, so a key that was not stored cannot pass for language
    // 0.
    QCOMPARE(IniFile(config2()).readInteger("Language", "id", -1), long(lang));
    // Storing the language must leave other sections alone. Only the "key missing" row has a
    // Serial section, so only that row can check it.
    if (content.contains("Serial"))
        QCOMPARE(IniFile(config2()).readString("Serial", "Baudrate"), QStringLiteral("9600"));
}

void TstApp::unreadableSettingsToldOnce() {
    // A byte order mark followed by "[Language]" in UTF-16, two bytes per character: 2 + 10 * 2 =
    // 22. The length is passed explicitly because the text contains zero bytes, at the first of
    // which a plain C string would end.
    const QByteArray utf16("\xFF\xFE[\0L\0a\0n\0g\0u\0a\0g\0e\0]\0", 22);
    writeFile(config2(), utf16);
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    QStringList told;
    // Set after the App exists and before start(), which is the call that reports the unreadable
    // file. The list keeps the messages in order, so both their number and their wording can be
    // checked.
    app.showMessage = [&told](const QString &text) { told << text; };
    app.start();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("config2.ini")), qPrintable(told.first()));
    app.start();
    QCOMPARE(told.size(), 1);  // once
    app.fmMain()->show();
    QVERIFY(app.fmMain()->close());  // stores the language: the old file is kept aside first
    QCOMPARE(told.size(), 2);
    QVERIFY2(told.last().contains(QStringLiteral("config2.ini.unreadable")), qPrintable(told.last()));
    // The copy set aside has to match byte for byte: the user's old settings stay recoverable
    // although a new config2.ini takes their place. That new file gets id 0, the language used
    // when none could be read.
    QCOMPARE(readFile(config2() + QStringLiteral(".unreadable")), utf16);
    QCOMPARE(IniFile(config2()).readInteger("Language", "id", -1), 0L);
}

// Covers the way from a menu item to the file: the file starts with id 0, the action switches
// language, captions and loaded file at once, and the stored id is read back after the close.
void TstApp::menuChoiceStoredOnClose() {
    writeFile(config2(), "[Language]\nid=0\n");
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    app.fmMain()->show();
    app.fmMain()->mnLv3Eng->trigger();
    QCOMPARE(int(g.UbLangId), 1);
    QCOMPARE(app.fmMain()->windowTitle(), QStringLiteral("Velmora - Main"));
    QVERIFY(app.language().lastFile().endsWith(QStringLiteral("english.ini")));
    app.fmMain()->close();
    QCOMPARE(IniFile(config2()).readInteger("Language", "id", -1), 1L);
}

void TstApp::fileMenuExitClosesOpenSaveDisabled() {
    writeFile(config2(), "[Language]\nid=0\n");
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    QSignalSpy ended(&app, &App::programEnd);
    TfmMain *main = app.fmMain();
    main->show();
    QVERIFY(!main->mnLv2Open->isEnabled() && !main->mnLv2Save->isEnabled());
    // Triggering a disabled action must have no effect; the checks after it look for a closed main
    // window, a programEnd signal or another window opening.
    for (QAction *a : {main->mnLv2Open, main->mnLv2Save}) a->trigger();
    QVERIFY(main->isVisible());
    QCOMPARE(ended.count(), 0);
    for (QWidget *w : app.translatedWindows())
        if (w != main) QVERIFY(!w->isVisible());
    QVERIFY(main->mnLv2Divider1->isSeparator());
    // Changes the language away from the stored 0 first, so that the 1 found at the end proves
    // that Exit wrote the file.
    main->mnLv3Eng->trigger();
    main->mnLv2Exit->trigger();  // as the close box: the program ends and the language is stored
    QVERIFY(!main->isVisible());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(IniFile(config2()).readInteger("Language", "id", -1), 1L);
}

// Goes through 1, 1, 0, 0, 1 and compares all texts after each step. Choosing the current language
// again must change nothing, and English after Chinese must equal the first English, so no text
// may depend on the language shown before it.
void TstApp::switchingLanguagesTwiceGivesSameTexts() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *main = app.fmMain();
    main->prcMnSetLang(1);
    const QStringList english = snapshot(app);
    const LangTables englishTables = app.tables();
    main->prcMnSetLang(1);
    QCOMPARE(snapshot(app), english);
    main->prcMnSetLang(0);
    const QStringList chinese = snapshot(app);
    QVERIFY(chinese != english);
    main->prcMnSetLang(0);
    QCOMPARE(snapshot(app), chinese);
    main->prcMnSetLang(1);
    QCOMPARE(snapshot(app), english);
    // The code tables are not part of the snapshot, which covers window texts only, so they are
    // compared separately.
    QCOMPARE(app.tables().ConstStr, englishTables.ConstStr);
    QCOMPARE(app.tables().Msg, englishTables.Msg);
    // Five calls, five loads: a repeated choice reads its file again, and creating the App without
    // showing the main window adds no load.
    QCOMPARE(app.language().loadCount(), 5);
}

void TstApp::treeAndGridKeyCounts() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmParaMag *pm = app.fmParaMag();
    const QString tree = QStringLiteral("tvGpDesp.Items.TopLvlItems[");
    QCOMPARE(countKeys(pm, tree), 3);
    // An item added at run time has no key in the language files, so the count has to stay at the
    // 3 top level items that do. The tree takes ownership of the new item.
    pm->tvGpDesp->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Extra")}));
    QCOMPARE(countKeys(pm, tree), 3);
    QCOMPARE(countKeys(pm, QStringLiteral("StrGridF1.Columns.Items[")), 10);
    QCOMPARE(countKeys(pm, QStringLiteral("StrGridDr.Columns.Items[")), 13);
    QCOMPARE(countKeys(pm, QStringLiteral("StrGridComp.Columns.Items[")), 11);
    // Position 10, counted from 0, in the order that createsEveryWindowInOrder pins. The name
    // check that follows catches a shifted order before the column count could mislead.
    QWidget *single = app.translatedWindows().at(10);
    QCOMPARE(single->objectName(), QStringLiteral("fmCmdSingle"));
    QCOMPARE(countKeys(single, QStringLiteral("strgdValue.Columns.Items[")), 4);
}

void TstApp::languageFilesComplete_data() {
    QTest::addColumn<int>("lang");
    QTest::newRow("english") << 1;
    QTest::newRow("simple chinese") << 0;
}

// Every translatable component of the 15 live windows has its keys in the shipped file, and the
// file holds the code tables the program uses.
void TstApp::languageFilesComplete() {
    QFETCH(int, lang);
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    // Reads the file in the source tree, not the copy in the temporary folder, with the codec that
    // belongs to the language.
    const LanguageFile file(
        QStringLiteral(VELMORA_SOURCE_DIR "/config/") + languageName(UBYTE(lang)) + ".ini",
        languageCodec(UBYTE(lang)));
    QVERIFY(file.exists());
    // Passed as the default for lookups, so that a key the file lacks can be told from a key with
    // an empty text.
    const QString absent = QStringLiteral("\x01absent");
    QStringList missing;
    for (QWidget *w : app.translatedWindows())
        for (const TranslationEntry &e : translationEntries(w))
            if (file.text(w->objectName(), e.key, absent) == absent)
                missing << w->objectName() + '/' + e.key + '=' + e.text;
    if (!missing.isEmpty()) qWarning().noquote() << "missing keys:\n" + missing.join('\n');
    QVERIFY(missing.isEmpty());
    const QStringList constStr = file.table(QStringLiteral("Strings"), QStringLiteral("ConstStr"));
    const QStringList msg = file.table(QStringLiteral("Messages"), QStringLiteral("Msg"));
    // The two entries are the captions of the Open File button for File1 and File2, which
    // openFileCaptionFromConstStr reads by way of the window.
    QCOMPARE(constStr.size(), 2);
    QCOMPARE(msg.size(), 7);
    for (const QString &t : constStr + msg) QVERIFY(!t.isEmpty());
    // Every text the program looks up beyond the captions, with the placeholders its English has: a
    // key the file lacks would show English in a Chinese window.
    QStringList badTexts;
    const std::vector<UiTextEntry> texts = allCatalogueTexts();
    QSet<QString> keys;
    for (const UiTextEntry &e : texts) {
        // The catalogues share the section: a key two of them gave would show one text for both.
        QVERIFY2(!keys.contains(QLatin1String(e.key)), e.key);
        keys.insert(QLatin1String(e.key));
        const QString t = file.text(QLatin1String(kUiTextSection), QLatin1String(e.key), absent);
        // A text is wrong if it is missing, empty or has other placeholders than the English. For
        // "%1 of %2", a translation with "%2" before "%1" passes, and one without "%2" is
        // reported.
        if (t == absent || t.isEmpty() || placeholders(t) != placeholders(QString::fromUtf8(e.english)))
            badTexts << QLatin1String(e.key) + '=' + (t == absent ? QStringLiteral("<missing>") : t);
    }
    if (!badTexts.isEmpty()) qWarning().noquote() << "missing or wrong texts:\n" + badTexts.join('\n');
    QVERIFY(badTexts.isEmpty());
    if (lang == 0) {
        // Decoded as GBK: real Chinese characters, no replacement characters.
        QCOMPARE(constStr.at(0), QStringLiteral("打开文件1"));
        for (const QString &t : msg) QVERIFY(!t.contains(QChar::ReplacementCharacter));
        // The default is empty here: missing keys have already failed the test above, so only the
        // decoded characters matter.
        for (const UiTextEntry &e : texts)
            QVERIFY(!file.text(QLatin1String(kUiTextSection), QLatin1String(e.key), QString())
                         .contains(QChar::ReplacementCharacter));
    }
}

// The texts the program adds (compare count, hide box, status bars, tree, attribute words,
// messages) follow the language chosen in the main window's menu, and come back to English.
void TstApp::programTextsFollowTheLanguage() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmParaMag *pm = app.fmParaMag();
    QStringList messages;
    // With these hooks no message box or input box opens to wait for a user; messages are
    // collected in order, and each later step checks the next index.
    pm->showMessage = [&](const QString &text) { messages << text; };
    pm->askFind = [] { return QStringLiteral("xyz"); };
    ParaTable f1 = fixture::table({3});
    // Gives one parameter of File1 a value that differs from its default, which is the single
    // difference the count label is expected to show.
    f1.ParaArray[1].PR_DATA = QStringLiteral("3.00");
    pm->logic().loadTable(TABLE_F1, f1);
    pm->logic().setCompareMode(0);  // File1 vs Default
    pm->logic().ParaCompare(0);
    pm->sync();
    const auto *staLink = app.fmMain()->findChild<QLabel *>(QStringLiteral("staLink"));
    QVERIFY(staLink);
    // Reads the widgets anew on every call, so the same seven places can be compared after the
    // switch to Chinese and after the switch back.
    const auto shown = [&] {
        return QStringList{pm->lblCompCount->text(),
                           pm->ckbHideReadOnly->text(),
                           staLink->text(),
                           pm->StatusPanel0->text(),
                           pm->tvGpDesp->topLevelItem(0)->child(0)->text(0),
                           pm->StrGridF1->model()->index(1, COL_ATT).data().toString(),
                           pm->StrGridComp->model()->index(0, COL_CHK).data(kCheckLabelRole).toString()};
    };
    app.fmMain()->prcMnSetLang(0);
    QCOMPARE(shown(),
             (QStringList{QStringLiteral("差异：1"), QStringLiteral("隐藏只读参数(&I)"),
                          QStringLiteral("串口已关闭"), QStringLiteral("未连接"), QStringLiteral("全部参数"),
                          QStringLiteral("可写"), QStringLiteral("文件1")}));
    pm->logic().setPage(TABLE_F1);  // Ctrl+F looks in the table on screen
    pm->sync();
    pm->findClick();
    QCOMPARE(messages, QStringList{QStringLiteral("没有与“xyz”匹配的参数。")});
    // A parameter file that cannot be saved (its folder is missing) is named in the language too.
    pm->askFile = [&](bool, const QString &) { return dir_->filePath(QStringLiteral("gone/p.xml")); };
    // Answers the dialogs of the save: a choice dialog gets its first entry and Ok, any other
    // dialog is cancelled. The hook stays in place for the second save below.
    pm->execDialog = [](QDialog *d) {
        auto *choice = qobject_cast<ChoiceDialog *>(d);
        if (!choice) return kMrCancel;
        choice->group()->setItemIndex(0);  // File1
        return kMrOk;
    };
    pm->btnSaveFileClick();
    QCOMPARE(messages.size(), 2);
    // The message shows paths with the platform's separators, so the expected text is built with
    // them too.
    const QString gone = QDir::toNativeSeparators(dir_->filePath("gone/p.xml"));
    QCOMPARE(messages.at(1),
             QStringLiteral("参数文件 %1 未保存：\n无法写入 %1：文件夹 %2 不存在。未写入任何内容。")
                 .arg(gone, QDir::toNativeSeparators(dir_->filePath("gone"))));
    // ... and so is the reason when the name chosen is a folder.
    const QString folder = dir_->filePath(QStringLiteral("folder.xml"));
    QVERIFY(QDir().mkpath(folder));
    pm->askFile = [&](bool, const QString &) { return folder; };
    pm->btnSaveFileClick();
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages.at(2),
             QStringLiteral("参数文件 %1 未保存：\n%1 是文件夹，不是普通文件；已保持原样，未写入任何内容。")
                 .arg(QDir::toNativeSeparators(folder)));
    // A parameter file refused names sheet, row and cell in the language too.
    const QString bad = dir_->filePath(QStringLiteral("bad.xml"));
    // A well-formed workbook whose only row has one cell, "Model", and no second cell for its
    // value. The refusal should therefore point to sheet 1, row 1, cell 2.
    writeFile(
        bad,
        "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Info\"><Table>"
        "<Row><Cell><Data ss:Type=\"String\">Model</Data></Cell></Row></Table></Worksheet></Workbook>\n");
    pm->askFile = [&](bool, const QString &) { return bad; };
    pm->btnOpenFile->click();
    QCOMPARE(messages.size(), 4);
    QVERIFY2(messages.at(3).endsWith(
                 bad + QStringLiteral("：工作表“Info”（第 1 个工作表），第 1 行：缺少第 2 个单元格（型号）")),
             qPrintable(messages.at(3)));
    // The Scope's refusals as well: Run before Connect, and a file too short for scope data.
    TfmScope *scope = app.fmScope();
    QStringList scopeMessages;
    scope->showMessage = [&](const QString &text) { scopeMessages << text; };
    scope->btnRunClick();
    const QString dat = dir_->filePath(QStringLiteral("short.dat"));
    // Four bytes against the 48 of the file header; both numbers appear in the expected message.
    writeFile(dat, "0123");
    QVERIFY(!scope->loadFile(dat));
    QCOMPARE(scopeMessages.size(), 2);
    QCOMPARE(scopeMessages.at(0), QStringLiteral("请先连接驱动器。"));
    QVERIFY2(scopeMessages.at(1).endsWith(
                 QStringLiteral("该文件太短，不是示波器数据文件（4 字节，仅文件头就需 48 字节）。")),
             qPrintable(scopeMessages.at(1)));
    // Back to English without loading or comparing again: what was computed earlier, such as the
    // difference count of 1, has to be worded anew by the language switch alone.
    app.fmMain()->prcMnSetLang(1);
    QCOMPARE(shown(), (QStringList{QStringLiteral("Differences: 1"),
                                   QStringLiteral("H&ide read-only parameters"), QStringLiteral("Port closed"),
                                   QStringLiteral("Not connected"), QStringLiteral("All Parameters"),
                                   QStringLiteral("Writable"), QStringLiteral("File1")}));
}

// The caption names the next table to fill: entry 0 of ConstStr while File1 is empty, entry 1 once
// File1 is loaded, and no text when both are. SetBtnCap() is called after each load because the
// tables are loaded through logic() and not through the button.
void TstApp::openFileCaptionFromConstStr() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    app.fmMain()->prcMnSetLang(0);
    QCOMPARE(app.fmParaMag()->btnOpenFile->text(), QStringLiteral("打开文件1"));
    app.fmParaMag()->logic().loadTable(TABLE_F1, ParaTable{});
    app.fmParaMag()->SetBtnCap();
    QCOMPARE(app.fmParaMag()->btnOpenFile->text(), QStringLiteral("打开文件2"));
    app.fmParaMag()->logic().loadTable(TABLE_F2, ParaTable{});
    app.fmParaMag()->SetBtnCap();
    QCOMPARE(app.fmParaMag()->btnOpenFile->text(), QString());
}

// The port given in AppOptions applies to this run only. The settings in use take it, while the
// Option dialog keeps showing the port from config.ini; pressing Ok must neither replace the run's
// port nor write it to the file.
void TstApp::simulatedPortStaysForTheRun() {
    writeFile(configPath(dir_->path()), "[COMMUNICATION]\nComPort=/dev/ttyUSB9\n");
    Globals g;
    App app(g, AppOptions{kLongSplash, QStringLiteral("/dev/pts/42")});
    QCOMPARE(g.StSwPr.STRCOMPORT, QStringLiteral("/dev/pts/42"));
    TfmOption *option = app.fmOption();
    QCOMPARE(option->cbbComPort->currentText(), QStringLiteral("/dev/ttyUSB9"));
    option->freeSpace = [](const QString &) { return qint64(-1); };
    option->btnOkClick();
    QCOMPARE(g.StSwPr.STRCOMPORT, QStringLiteral("/dev/pts/42"));
    QCOMPARE(IniFile(configPath(dir_->path())).readString("COMMUNICATION", "ComPort"),
             QStringLiteral("/dev/ttyUSB9"));
}

// The run's port points at the in-process simulator: the shared port opens on it and the drive
// answers a read of the group count (0x2111).
void TstApp::simulatedDriveAnswersOnTheSharedPort() {
    // Declared before the App, so the simulator is still there when the App is destroyed. It must
    // be started first, since slavePath() is passed to the App as its port.
    sim::DriveSim drive;
    QString error;
    QVERIFY2(drive.start(&error), qPrintable(error));
    Globals g;
    App app(g, AppOptions{kLongSplash, drive.slavePath()});
    // Only after the App is created does g hold the loaded settings, so the simulator's line is
    // matched to them here, before the port is opened.
    drive.setLine(sim::lineOptionsOf(g.StSwPr));
    TfmPublic *pub = app.fmPublic();
    std::atomic<SLONG> result{-1};
    std::atomic<UWORD> groups{0};
    const PortError e = pub->OpenComPort();
    QVERIFY2(e.ok(), qPrintable(e.message()));
    // As a window does on activation.
    const LinkSession session =
        pub->link().activate(TASK_SCOPE, UBYTE(1), [&](SLONG cls, const LinkAnswer &answer) {
            // In a Modbus answer to function 3 the station, function and byte count come first, so
            // the register starts at byte 3, high byte first: 0x01 and 0x02 give 0x0102. It is
            // stored before result, because the test waits for result and then reads groups.
            groups = UWORD(answer.RxBuf[3] << 8 | answer.RxBuf[4]);
            result = cls;
        });
    // Station 1, function 3 (read holding registers), register 0x2111, one register.
    const TAByte frame = buildRequest(1, 3, 0x2111, 1);
    QCOMPARE(session.sendIfIdle(frame), SendError::None);
    QTRY_COMPARE_WITH_TIMEOUT(result.load(), RX_CHK_PASS, 5000);
    QCOMPARE(groups.load(), drive.reg(0x2111));
    QVERIFY(groups.load() > 0);
    pub->CloseComPort();
    // Checked after the port is closed, so that it covers the whole exchange.
    QCOMPARE(drive.violations(), quint64(0));
}

// Closing Parameters Manage writes the COM setup shown in FmComSet to the Serial section. The
// Language section already in the file has to survive this.
void TstApp::closingParaMagStoresComSetup() {
    writeFile(config2(), "[Language]\nid=1\n");
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    app.FmComSet()->cbbBaudRate->setCurrentText(QStringLiteral("19200"));
    TfmParaMag *pm = app.fmParaMag();
    pm->show();
    pm->close();
    const IniFile ini(config2());
    QCOMPARE(ini.readString("Serial", "Baudrate"), QStringLiteral("19200"));
    QCOMPARE(ini.readString("Serial", "StopBits"), app.FmComSet()->texts().StopBits);
    QCOMPARE(ini.readString("Language", "id"), QStringLiteral("1"));
}

// The status bar names the shared port with its line settings and the link state: open when a
// window opens it, lost (naming the device) when the adapter goes, open again on the settings that
// Option Ok stores. A real port shows no "simulated drive"; the simulator's port does.
void TstApp::statusBarFollowsTheLink() {
    sim::DriveSim first, second;
    QString error;
    QVERIFY2(first.start(&error), qPrintable(error));
    QVERIFY2(second.start(&error), qPrintable(error));
    // The numbers are positions in the choice lists, not values: together 5, 2, 0 and 1 make the
    // "115200 8E2" expected in the status bar, that is 115200 baud, 8 data bits, even parity and 2
    // stop bits.
    writeFile(configPath(dir_->path()), "[COMMUNICATION]\nComPort=" + first.slavePath().toUtf8() +
                                            "\nBaudRate=5\nParity=2\nDataBits=0\nStopBits=1\n");
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    app.fmMain()->show();
    QString shown;
    app.showMessage = [&](const QString &text) { shown = text; };
    // A missing label gives a text such as "<no staPort>", so the comparison fails with its name
    // and no null pointer is followed.
    const auto panel = [&](const char *name) {
        const auto *label = app.fmMain()->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
    };
    const auto *staLink = app.fmMain()->findChild<QLabel *>(QStringLiteral("staLink"));
    QVERIFY(staLink);
    QCOMPARE(panel("staPort"), first.slavePath() + QStringLiteral(" 115200 8E2"));
    // isHidden() tells whether the label itself was hidden, whatever the state of its window. That
    // matters further down, where the second main window is not shown.
    QVERIFY(app.fmMain()->findChild<QLabel *>(QStringLiteral("staDrive"))->isHidden());
    QCOMPARE(app.status().link(), MainStatus::Link::Closed);

    QVERIFY(app.fmPublic()->OpenComPort().ok());  // as Command Single's activation does
    QCOMPARE(app.status().link(), MainStatus::Link::Open);
    QCOMPARE(staLink->text(), app.status().linkText());

    first.stop();  // the adapter goes
    // The loss is noticed some time after the device goes, so the state is polled for up to 5
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(app.status().link(), MainStatus::Link::Lost, 5000);
    QCOMPARE(staLink->text(), app.status().linkText());
    QVERIFY2(staLink->toolTip().contains(first.slavePath()), qPrintable(staLink->toolTip()));
    // Closing must not turn Lost into Closed, or the bar would hide that the device is missing.
    // With a working device, the same call at the end of this part gives Closed.
    app.fmPublic()->CloseComPort();  // the Scope hiding: the device is still gone
    QCOMPARE(app.status().link(), MainStatus::Link::Lost);

    TfmOption *option = app.fmOption();
    option->freeSpace = [](const QString &) { return qint64(-1); };
    // The simulator's path is typed into the combo box, as a user would enter a port that the list
    // does not offer.
    option->findChild<QComboBox *>(QStringLiteral("cbbComPort"))->setEditText(second.slavePath());
    option->findChild<QComboBox *>(QStringLiteral("cbbBaudRate"))->setCurrentIndex(BDRT_9600);
    option->btnOkClick();
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QCOMPARE(panel("staPort"), second.slavePath() + QStringLiteral(" 9600 8E2"));
    // Ok alone reopens the port on the new device, with no OpenComPort() call here. Only the baud
    // rate was changed, so 8E2 stays, and the tooltip about the lost device has to go.
    QCOMPARE(app.status().link(), MainStatus::Link::Open);
    QVERIFY(app.fmPublic()->isOpen());
    QCOMPARE(staLink->text(), app.status().linkText());
    QVERIFY(staLink->toolTip().isEmpty());
    app.fmPublic()->CloseComPort();
    QCOMPARE(app.status().link(), MainStatus::Link::Closed);

    Globals simulated;
    // The third option marks the port as the simulator's. The first App was created without it and
    // kept staDrive hidden, although its port was simulated as well.
    App simApp(simulated, AppOptions{kLongSplash, second.slavePath(), true});
    const auto *staDrive = simApp.fmMain()->findChild<QLabel *>(QStringLiteral("staDrive"));
    QVERIFY(!staDrive->isHidden());
    QCOMPARE(staDrive->text(), simApp.status().driveText());
    QVERIFY(!staDrive->text().isEmpty());
}

// A network link is named by its address in the status bar, opens and is lost like a port; the
// simulated drive's pseudo-terminal runs as serial whatever link the settings choose.
void TstApp::statusBarNamesTheNetworkLink() {
    sim::DriveSim drive;
    sim::TcpFront front(drive, sim::NetProtocol::ModbusTcp);
    // Port 0 lets the system pick a free one; the number chosen goes into both the settings file
    // and the expected address.
    QVERIFY(front.listen(QStringLiteral("127.0.0.1"), 0));
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(front.port());
    writeFile(configPath(dir_->path()), "[NETWORK]\nLink=1\nHost=127.0.0.1\nPort=" +
                                            QByteArray::number(front.port()) + "\nProtocol=0\n");
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    app.fmMain()->show();
    QString shown;
    app.showMessage = [&](const QString &text) { shown = text; };
    const auto *staPort = app.fmMain()->findChild<QLabel *>(QStringLiteral("staPort"));
    const auto *staLink = app.fmMain()->findChild<QLabel *>(QStringLiteral("staLink"));
    QVERIFY(staPort && staLink);
    QCOMPARE(staPort->text(), address);
    QVERIFY(app.fmPublic()->OpenComPort().ok());
    QCOMPARE(app.status().link(), MainStatus::Link::Open);
    QCOMPARE(staLink->text(), app.status().linkText());
    // Stopping the other end is not noticed by itself, so a request is sent to make the link find
    // out. The send is still accepted, and Lost follows while the test polls.
    front.stop();  // the gateway is switched off: found at the next request
    const LinkSession session = app.fmPublic()->link().activate(TASK_CMD_SINGLE, kStationPerRequest, nullptr);
    QCOMPARE(session.sendIfIdle(buildRequest(1, 3, 0x2111, 1)), SendError::None);
    QTRY_COMPARE_WITH_TIMEOUT(app.status().link(), MainStatus::Link::Lost, 5000);
    QVERIFY2(staLink->toolTip().contains(address), qPrintable(staLink->toolTip()));
    app.fmPublic()->CloseComPort();

    QString error;
    QVERIFY2(drive.start(&error), qPrintable(error));
    Globals simulated;
    // The settings file still asks for the network link. Starting with the simulator's port has to
    // override that for this run: ENLINK becomes 0 and the status bar shows the pseudo-terminal.
    App simApp(simulated, AppOptions{kLongSplash, drive.slavePath(), true});
    QCOMPARE(simulated.StSwPr.ENLINK, 0);
    QVERIFY(simApp.status().portText().startsWith(drive.slavePath()));
}

// Parameters Manage's Option menu does what the main window's does: its language items switch the
// program's language, checked in both windows, and Setting shows the Option dialog, also while the
// main window holds its own items for the open tool window.
void TstApp::paraMagOptionMenuIsTheMainWindows() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmParaMag *pm = app.fmParaMag();
    app.fmMain()->prcMnSetLang(0);
    app.fmMain()->show();
    app.fmMain()->mnLv2ParaMan->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(pm));
    pm->mnLv3Eng->trigger();
    QCOMPARE(g.UbLangId, UBYTE(1));
    QVERIFY(app.fmMain()->mnLv3Eng->isChecked());
    QVERIFY(pm->mnLv3Eng->isChecked());
    QCOMPARE(pm->btnRdDr->text(), QStringLiteral("&Read Drive"));
    pm->mnLv3SpCn->trigger();
    QCOMPARE(g.UbLangId, UBYTE(0));
    QVERIFY(app.fmMain()->mnLv3SpCn->isChecked() && pm->mnLv3SpCn->isChecked());
    QCOMPARE(pm->btnRdDr->text(), QStringLiteral("读取驱动器(&R)"));
    bool optionShown = false;
    // Queued before the action because Setting does not return until the dialog is closed. The
    // timer fires while the dialog is open, notes that it is visible and rejects it; without this
    // the test would wait there.
    QTimer::singleShot(0, app.fmOption(), [&] {
        optionShown = app.fmOption()->isVisible();
        app.fmOption()->reject();
    });
    pm->mnLv2Setting->trigger();
    QVERIFY(optionShown);
    pm->hide();
}

// The moc output is included because the Q_OBJECT class is defined in this source file. The test
// functions below belong to the run as well, since their slots are declared in the class.
QTEST_MAIN(TstApp)
#include "tst_app.moc"

// Window sizes and the folders of the file dialogs come back at the next start, from config/ui.ini;
// the settings files get no key of it, and what else ui.ini holds stays.
void TstApp::windowLayoutsRemembered() {
    const QString ui = dir_->filePath(kUiStateFile);
    {
        // The config folder already exists, as init() put the language files there. The file is
        // closed at the end of the block, before an App reads it.
        QFile f(ui);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[RecentFiles]\nFile1=/tmp/a.txt\n");
    }
    const QString folder = dir_->filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(folder));
    {
        // The first run. Its App is destroyed at the end of the block, so the checks on ui.ini and
        // the second App see what a finished run leaves behind.
        Globals g;
        App app(g, AppOptions{kLongSplash, {}});
        QCOMPARE(UiState::shared(), &app.uiState());
        app.fmParaMag()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.fmParaMag()));
        app.fmParaMag()->resize(730, 540);
        app.fmParaMag()->hide();
        // Reports a file picked in a dialog of kind "dat"; the second run gets its folder back,
        // without the file name.
        UiState::shared()->chosen(QStringLiteral("dat"), folder + QStringLiteral("/run1.dat"));
    }
    {
        QFile settings(config2());  // hiding Parameters Manage stores its COM setup there, nothing of ui.ini
        // The file is checked only if it can be opened; its contents must not include the window's
        // layout key.
        if (settings.open(QIODevice::ReadOnly)) QVERIFY(!settings.readAll().contains("fmParaMag="));
    }
    QFile f(ui);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY2(text.contains("[RecentFiles]") && text.contains("File1=/tmp/a.txt"), text.constData());
    QVERIFY2(text.contains("fmParaMag="), text.constData());
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    QCOMPARE(app.uiState().lastFolder(QStringLiteral("dat")), folder);
    app.fmParaMag()->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.fmParaMag()));
    QCOMPARE(app.fmParaMag()->size(), QSize(730, 540));
    app.fmParaMag()->hide();
}

// The main toolbar's buttons open the Tool menu's windows in the menu's order, and each names its window
// in a tooltip, in the chosen language.
void TstApp::mainToolbarFollowsToolMenu() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *m = app.fmMain();
    m->show();
    // Waits until the window is on screen, so that the toolbar is laid out and the x positions
    // compared below are final.
    QVERIFY(QTest::qWaitForWindowExposed(m));
    const QList<QAction *> tools = {m->mnLv2CmdSeq, m->mnLv2CmdSgl, m->mnLv2Scope, m->mnLv2ParaMan};
    // Compares the whole action list, so an extra entry, a separator or another order in the menu
    // fails as well as a missing one.
    QCOMPARE(m->findChild<QMenu *>(QStringLiteral("mnLv1Tool"))->actions(), tools);
    const QList<QToolButton *> buttons = {m->ToolButton1, m->ToolButton3, m->ToolButton5, m->ToolButton7};
    for (int i = 0; i < buttons.size(); ++i) {
        QToolButton *b = buttons.at(i);
        if (i > 0) QVERIFY(b->x() > buttons.at(i - 1)->x());
        QCOMPARE(b->text(), shownCaption(tools.at(i)->text()));
        // Sends the tooltip event directly, with no need to move the mouse and wait. With no
        // stored language the captions are Chinese, so the Scope button is expected to show "示波器",
        // made from "示波器(&S)".
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), b->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(b, &help);
        QCOMPARE(QToolTip::text(), shownCaption(tools.at(i)->text()));
    }
    m->hide();
}
