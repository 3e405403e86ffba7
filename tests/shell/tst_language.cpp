// Language files: the code text tables, the decoding of the two code pages and the translation of
// a window by component kind.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "files/languagefile.h"
#include "link/linktexts.h"
#include "tests/shell/shelltestfiles.h"
#include "widgets/dialogparts.h"
#include "widgets/languageservice.h"
#include "widgets/radiogroup.h"
#include "widgets/translator.h"

namespace {

// A window with one component of every kind, and a few objects that are not components.
class KindsForm : public QWidget {
  public:
    // The expected list in keysOfEveryKind follows the order in which components are built here,
    // and missingKeysKeepText relies on the label's position in it. A component added or moved
    // here needs both tests looked at again.
    KindsForm() {
        // The object name doubles as the section name: the tests put this form's texts under
        // [fmKinds].
        setObjectName(QStringLiteral("fmKinds"));
        setWindowTitle(QStringLiteral("Kinds"));
        auto *lay = new QVBoxLayout(this);
        auto *bar = new QMenuBar(this);
        QMenu *menu = bar->addMenu(QStringLiteral("Menu"));
        // The name goes on the menu's action, not on the QMenu, because the caption belongs to the
        // action and the tests look it up there.
        menu->menuAction()->setObjectName(QStringLiteral("mnLv1Menu"));
        QAction *item = menu->addAction(QStringLiteral("Item"));
        item->setObjectName(QStringLiteral("mnLv2Item"));
        // The separator gets a name as well, so that its absence from the expected keys shows
        // separators are left out for what they are, not for lacking a name.
        menu->addSeparator()->setObjectName(QStringLiteral("mnLv2Divider1"));
        lay->setMenuBar(bar);
        label = named(new QLabel(QStringLiteral("Label"), this), "lblA");
        button = named(new QPushButton(QStringLiteral("Button"), this), "btnA");
        tool = named(new QToolButton(this), "tbtnA");
        tool->setText(QStringLiteral("Tool"));
        radio = named(new QRadioButton(QStringLiteral("Radio"), this), "rdbtnA");
        check = named(new QCheckBox(QStringLiteral("Check"), this), "ckbA");
        group = named(new QGroupBox(QStringLiteral("Group"), this), "gbA");
        radioGroup = named(
            new RadioGroup(QStringLiteral("Choose"),
                           {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, this),
            "rdgpA");
        // The tab widget itself stays unnamed; the page widgets carry the names, and a key such as
        // tbPage2.Caption sets the text of the tab that shows the page.
        tabs = new QTabWidget(this);
        tabs->addTab(named(new QWidget, "tbPage1"), QStringLiteral("Page 1"));
        tabs->addTab(named(new QWidget, "tbPage2"), QStringLiteral("Page 2"));
        tree = named(new QTreeWidget(this), "tvA");
        // Five nodes are more than the three that get keys, so the tests can see where the
        // numbering stops.
        for (int i = 0; i < 5; ++i)
            tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Node%1").arg(i)}));
        grid = makeStringGrid(
            QStringLiteral("sgA"),
            {QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}, 2,
            this);
        data = named(new QLabel(QStringLiteral("12.34"), this), "lblValue");
        // The label has a name like any other component, so this mark is what keeps it out of the
        // translation.
        markAsDataText(data);
        // No object name, hence no key could be formed for it; its text has to survive every
        // language change.
        unnamed = new QLabel(QStringLiteral("Unnamed"), this);
        // The dialog is a child of the form but a window of its own. Its label is named, so a
        // search that went down into child windows would wrongly pick up lblChild.
        child = named(new QDialog(this), "dlgChild");
        childLabel = named(new QLabel(QStringLiteral("Child"), child), "lblChild");
        // The dialog is not in this list: it is a separate window and takes no place in the form's
        // layout.
        for (QWidget *w : std::initializer_list<QWidget *>{label, button, tool, radio, check, group,
                                                           radioGroup, tabs, tree, grid, data, unnamed})
            lay->addWidget(w);
    }
    template <typename T>
    static T *named(T *o, const char *name) {
        // Returning the same pointer with its own type lets a component be created, named and
        // stored in one expression.
        o->setObjectName(QString::fromLatin1(name));
        return o;
    }
    // Plain pointers for the tests to read; the widgets belong to the form through Qt's parent
    // chain and are deleted with it.
    QLabel *label, *data, *unnamed, *childLabel;
    QPushButton *button;
    QToolButton *tool;
    QRadioButton *radio;
    QCheckBox *check;
    QGroupBox *group;
    RadioGroup *radioGroup;
    QTabWidget *tabs;
    QTreeWidget *tree;
    QTableWidget *grid;
    QDialog *child;
};

// Keys in the order translationEntries reports them, so a comparison checks the order as well as
// the set.
QStringList keysOf(QWidget *form) {
    QStringList keys;
    for (const TranslationEntry &e : translationEntries(form)) keys << e.key;
    return keys;
}

// A snapshot of the texts the form shows now, index for index with keysOf. Tests take one before
// and one after a language change and compare the two.
QStringList textsOf(QWidget *form) {
    QStringList texts;
    for (const TranslationEntry &e : translationEntries(form)) texts << e.text;
    return texts;
}

}  // namespace

class TstLanguage : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this before each test function and each data row, so no language file is left
    // over from an earlier one.
    void init();
    void tableSizes_data();
    void tableSizes();
    void missingFileEmptiesTablesKeepsTexts();
    void chineseFileIsGbk();
    void englishFileIsWindows1252();
    void programTextsFallBackToEnglish();
    void keysOfEveryKind();
    void appliesEveryKind();
    void missingKeysKeepText();
    void radioGroupKeysOnlyForRadioGroups();
    void switchingTwiceGivesSameTexts();
    void setBtnCapRunsBetweenTables();
    void languageFileNames();
    void standardButtonsFollowTheLanguage();

  private:
    // Id 0 gives the Chinese file, any other id the English one, so a test writes to the same path
    // the service will read.
    QString langFile(UBYTE id) const { return languageFilePath(dir_->path(), id); }
    // Replacing the pointer in init deletes the previous folder together with its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TstLanguage::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

// The rows show that a table's length is the number of keys in its section, not the highest index.
// In the first row [Strings] has three keys, so ConstStr has three entries, and the third is empty
// because there is no ConstStr[2].
void TstLanguage::tableSizes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("constStr");
    QTest::addColumn<QStringList>("msg");
    QTest::newRow("note key counts, its entry empty")
        << QByteArray("[Strings]\nConstStr[0]=A\nConstStr[1]=B\nNote=x\n[Messages]\nMsg[0]=M\n")
        << QStringList{"A", "B", ""} << QStringList{"M"};
    // One key makes a table of length 1, which holds only index 0. Msg[0] is absent, so that entry
    // is empty, and the text at index 2 falls outside the table.
    QTest::newRow("only Msg[2]") << QByteArray("[Messages]\nMsg[2]=late\n") << QStringList{}
                                 << QStringList{""};
    QTest::newRow("keys in any order")
        << QByteArray("[Strings]\nConstStr[1]=B\nConstStr[0]=A\n") << QStringList{"A", "B"} << QStringList{};
    QTest::newRow("case-insensitive section and keys")
        << QByteArray("[strings]\nconststr[0]=a\n[MESSAGES]\nMSG[0]=m\nmsg[1]=n\n") << QStringList{"a"}
        << QStringList{"m", "n"};
    // Without the sections both tables end up empty, including the entry the test puts in
    // beforehand.
    QTest::newRow("no sections") << QByteArray("[Other]\nX=1\n") << QStringList{} << QStringList{};
}

void TstLanguage::tableSizes() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, constStr);
    QFETCH(QStringList, msg);
    writeFile(langFile(1), file);
    LangTables tables;
    // A stale entry, to prove that loading replaces the table instead of adding to it.
    tables.ConstStr = QStringList{"old"};
    LanguageService service(dir_->path(), tables);
    service.prcSetLanguage(1);
    QCOMPARE(tables.ConstStr, constStr);
    QCOMPARE(tables.Msg, msg);
    // An index past the end or below zero yields an empty string, so callers may look up a code
    // that has no text.
    QCOMPARE(tables.msg(99), QString());
    QCOMPARE(tables.constStr(-1), QString());
}

// No file is written, so the load finds nothing: the code tables are cleared, while the form keeps
// the captions it had.
void TstLanguage::missingFileEmptiesTablesKeepsTexts() {
    KindsForm form;
    const QStringList before = textsOf(&form);
    LangTables tables{QStringList{"a", "b"}, QStringList{"m"}};
    LanguageService service(dir_->path(), tables);
    service.setForms({&form});
    service.prcSetLanguage(0);
    QVERIFY(tables.ConstStr.isEmpty());
    QVERIFY(tables.Msg.isEmpty());
    QCOMPARE(textsOf(&form), before);
}

void TstLanguage::chineseFileIsGbk() {
    const QString text = QStringLiteral("打开文件1");
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    // Four Chinese characters at two bytes plus the one-byte digit make 9. A missing GBK encoder
    // would show up here rather than as a puzzling mismatch further down.
    QCOMPARE(bytes.size(), 9);  // two bytes per Chinese character
    writeFile(langFile(0), "[Strings]\nConstStr[0]=" + bytes + "\n[fmKinds]\nlblA.Caption=" + bytes + "\n");
    KindsForm form;
    LangTables tables;
    LanguageService service(dir_->path(), tables);
    service.setForms({&form});
    service.prcSetLanguage(0);
    // The same bytes go through both readers, the code table and the form's caption, so both have
    // to use the file's code page.
    QCOMPARE(tables.ConstStr, QStringList{text});
    QCOMPARE(form.label->text(), text);
    QVERIFY(service.lastFile().endsWith(QStringLiteral("config/simple chinese.ini")));
}

// The program's own texts: the file's where it has a value for the key, the built-in English where
// it lacks the key or the file is missing. The applied handler sees the texts loaded.
void TstLanguage::programTextsFallBackToEnglish() {
    QStringEncoder gbk("GBK");
    // Port.Closed is present but empty and Port.Lost is absent; both have to fall back to the
    // built-in text.
    writeFile(langFile(0),
              "[Texts]\nPort.Open=" + gbk.encode(QStringLiteral("串口已打开")) + "\nPort.Closed=\n");
    LangTables tables;
    LanguageService service(dir_->path(), tables);
    QString seen;
    // The handler reads the table during the call to prcSetLanguage, so the value it stores shows
    // that the texts are in place before it runs.
    service.setAppliedHandler([&] { seen = tables.text(LinkTx::PortOpen); });
    service.prcSetLanguage(0);
    QCOMPARE(seen, QStringLiteral("串口已打开"));
    // An empty value counts as no value here, unlike a form caption, where an empty value is
    // applied (see missingKeysKeepText).
    QCOMPARE(tables.text(LinkTx::PortClosed), QStringLiteral("Port closed"));
    QCOMPARE(tables.text(LinkTx::PortLost), QStringLiteral("Port lost"));
    // Loading again without the file must also drop the Chinese text read before, not just leave
    // the table as it was.
    QVERIFY(QFile::remove(langFile(0)));
    service.prcSetLanguage(0);
    QCOMPARE(tables.text(LinkTx::PortOpen), QStringLiteral("Port open"));
}

void TstLanguage::englishFileIsWindows1252() {
    // Byte 0xE9 is é in Latin-1 too, but 0x80 is the euro sign only in Windows-1252, so it tells
    // the two code pages apart. Neither byte sequence is valid UTF-8.
    writeFile(langFile(1), QByteArray("[Strings]\nConstStr[0]=Caf\xe9 \x80\n"));
    LangTables tables;
    LanguageService service(dir_->path(), tables);
    service.prcSetLanguage(7);  // any id but 0 selects English
    QCOMPARE(tables.ConstStr, QStringList{QStringLiteral("Café €")});
    QVERIFY(service.lastFile().endsWith(QStringLiteral("config/english.ini")));
}

void TstLanguage::keysOfEveryKind() {
    KindsForm form;
    // The first key has nothing before the dot: it is the window's own title. The separator, the
    // data label, the unnamed label and the child dialog's label have no entry, and the tree stops
    // at index 2 although it has five nodes.
    const QStringList expected = {
        ".Caption",
        "mnLv1Menu.Caption",
        "mnLv2Item.Caption",
        "lblA.Caption",
        "btnA.Caption",
        "tbtnA.Caption",
        "rdbtnA.Caption",
        "ckbA.Caption",
        "gbA.Caption",
        "rdgpA.Caption",
        "rdgpA.Items[0]",
        "rdgpA.Items[1]",
        "rdgpA.Items[2]",
        "tbPage1.Caption",
        "tbPage2.Caption",
        "tvA.Items.TopLvlItems[0].Text",
        "tvA.Items.TopLvlItems[1].Text",
        "tvA.Items.TopLvlItems[2].Text",
        "sgA.Columns.Items[0].Title.Caption",
        "sgA.Columns.Items[1].Title.Caption",
        "sgA.Columns.Items[2].Title.Caption",
        "sgA.Columns.Items[3].Title.Caption",
    };
    QStringList keys = keysOf(&form);
    QCOMPARE(keys, expected);
}

void TstLanguage::appliesEveryKind() {
    // Some keys are left out on purpose, such as rdgpA.Items[1] and tbPage1, to show that gaps
    // keep the old text. Others have no matching component, such as tree node 3, grid column 4,
    // lblValue and lblChild, and must change nothing.
    writeFile(langFile(1),
              QByteArray("[fmKinds]\n.Caption=K\nmnLv1Menu.Caption=M\nmnLv2Item.Caption=I\n"
                         "lblA.Caption=L\nbtnA.Caption=B\ntbtnA.Caption=T\nrdbtnA.Caption=R\n"
                         "ckbA.Caption=C\ngbA.Caption=G\nrdgpA.Caption=RG\nrdgpA.Items[0]=R0\n"
                         "rdgpA.Items[2]=R2\ntbPage2.Caption=P2\n"
                         "tvA.Items.TopLvlItems[0].Text=N0\ntvA.Items.TopLvlItems[2].Text=N2\n"
                         "tvA.Items.TopLvlItems[3].Text=N3\n"
                         "sgA.Columns.Items[0].Title.Caption=T0\nsgA.Columns.Items[3].Title.Caption=T3\n"
                         "sgA.Columns.Items[4].Title.Caption=T4\n"
                         "lblValue.Caption=X\nlblChild.Caption=X\n"));
    KindsForm form;
    // The file is read and applied directly, without a LanguageService, so this tests the form
    // translation apart from the code tables.
    const LanguageFile file(langFile(1), languageCodec(1));
    prcSetFormLang(&form, file);
    QCOMPARE(form.windowTitle(), QStringLiteral("K"));
    QCOMPARE(form.findChild<QAction *>(QStringLiteral("mnLv1Menu"))->text(), QStringLiteral("M"));
    QCOMPARE(form.findChild<QAction *>(QStringLiteral("mnLv2Item"))->text(), QStringLiteral("I"));
    QCOMPARE(form.label->text(), QStringLiteral("L"));
    QCOMPARE(form.button->text(), QStringLiteral("B"));
    QCOMPARE(form.tool->text(), QStringLiteral("T"));
    QCOMPARE(form.radio->text(), QStringLiteral("R"));
    QCOMPARE(form.check->text(), QStringLiteral("C"));
    QCOMPARE(form.group->title(), QStringLiteral("G"));
    QCOMPARE(form.radioGroup->title(), QStringLiteral("RG"));
    // Items are replaced one by one: 0 and 2 come from the file, while 1 has no key and stays
    // "Two".
    QCOMPARE(form.radioGroup->items(), (QStringList{"R0", "Two", "R2"}));
    QCOMPARE(form.tabs->tabText(0), QStringLiteral("Page 1"));
    QCOMPARE(form.tabs->tabText(1), QStringLiteral("P2"));
    // Only the first three top-level nodes have keys, whatever the node count.
    QCOMPARE(form.tree->topLevelItem(0)->text(0), QStringLiteral("N0"));
    QCOMPARE(form.tree->topLevelItem(1)->text(0), QStringLiteral("Node1"));
    QCOMPARE(form.tree->topLevelItem(2)->text(0), QStringLiteral("N2"));
    QCOMPARE(form.tree->topLevelItem(3)->text(0), QStringLiteral("Node3"));
    // A four-column grid looks up titles 0 to 3 only.
    QCOMPARE(form.grid->horizontalHeaderItem(0)->text(), QStringLiteral("T0"));
    QCOMPARE(form.grid->horizontalHeaderItem(1)->text(), QStringLiteral("C1"));
    QCOMPARE(form.grid->horizontalHeaderItem(3)->text(), QStringLiteral("T3"));
    // The key for column 4 must not make the grid grow.
    QCOMPARE(form.grid->columnCount(), 4);
    // Data texts, unnamed labels and the controls of child windows are no components.
    QCOMPARE(form.data->text(), QStringLiteral("12.34"));
    QCOMPARE(form.unnamed->text(), QStringLiteral("Unnamed"));
    QCOMPARE(form.childLabel->text(), QStringLiteral("Child"));
}

void TstLanguage::missingKeysKeepText() {
    // btnA.Caption stands under another form's section, so this form's button must not take it.
    writeFile(langFile(1), QByteArray("[fmKinds]\nlblA.Caption=\n[fmOther]\nbtnA.Caption=Other\n"));
    KindsForm form;
    const QStringList before = textsOf(&form);
    prcSetFormLang(&form, LanguageFile(langFile(1), languageCodec(1)));
    QCOMPARE(form.label->text(), QString());  // a present but empty key is applied
    QStringList after = textsOf(&form);
    // Index 3 is the label, after the window title, the menu and the menu item. It is the one text
    // meant to change, so its old value is put back before the whole lists are compared.
    after[3] = before[3];
    QCOMPARE(after, before);
}

void TstLanguage::radioGroupKeysOnlyForRadioGroups() {
    // Items[0] keys for a plain group box and a single radio button: only a RadioGroup has items,
    // so these must not reach the title or the caption.
    writeFile(langFile(1), QByteArray("[fmKinds]\ngbA.Items[0]=X\nrdbtnA.Items[0]=X\n"));
    KindsForm form;
    prcSetFormLang(&form, LanguageFile(langFile(1), languageCodec(1)));
    QCOMPARE(form.group->title(), QStringLiteral("Group"));
    QCOMPARE(form.radio->text(), QStringLiteral("Radio"));
}

void TstLanguage::switchingTwiceGivesSameTexts() {
    writeFile(langFile(1),
              QByteArray("[fmKinds]\nlblA.Caption=English\nbtnA.Caption=Press\n[Strings]\nConstStr[0]=E\n"));
    // The whole file is encoded at once; the section names and keys are ASCII and keep the same
    // bytes in GBK.
    writeFile(langFile(0),
              QStringEncoder("GBK").encode(QStringLiteral(
                  "[fmKinds]\nlblA.Caption=中文\nbtnA.Caption=按下\n[Strings]\nConstStr[0]=中\n")));
    KindsForm form;
    LangTables tables;
    LanguageService service(dir_->path(), tables);
    service.setForms({&form});
    service.prcSetLanguage(1);
    const QStringList english = textsOf(&form);
    // Choosing the current language again must leave the texts unchanged.
    service.prcSetLanguage(1);
    QCOMPARE(textsOf(&form), english);
    service.prcSetLanguage(0);
    const QStringList chinese = textsOf(&form);
    QCOMPARE(form.label->text(), QStringLiteral("中文"));
    QCOMPARE(tables.ConstStr, QStringList{QStringLiteral("中")});
    // Both files have the same keys, so going back restores each text; a key found in only one
    // file would leave the other language's text standing.
    service.prcSetLanguage(1);
    QCOMPARE(textsOf(&form), english);
    QCOMPARE(tables.ConstStr, QStringList{QStringLiteral("E")});
    service.prcSetLanguage(0);
    QCOMPARE(textsOf(&form), chinese);
    // Five calls, five loads: the repeated choice of English reads its file again instead of being
    // skipped.
    QCOMPARE(service.loadCount(), 5);
}

void TstLanguage::setBtnCapRunsBetweenTables() {
    writeFile(langFile(1), QByteArray("[Strings]\nConstStr[0]=new\n[Messages]\nMsg[0]=newmsg\n"));
    LangTables tables{QStringList{"old"}, QStringList{"oldmsg"}};
    LanguageService service(dir_->path(), tables);
    QStringList seenConst, seenMsg;
    // The handler copies both tables at the moment it is called. It must find ConstStr already new
    // and Msg still old, which fixes the order: ConstStr, handler, Msg.
    service.setBtnCapHandler([&] {
        seenConst = tables.ConstStr;
        seenMsg = tables.Msg;
    });
    service.prcSetLanguage(1);
    QCOMPARE(seenConst, QStringList{"new"});
    QCOMPARE(seenMsg, QStringList{"oldmsg"});
    QCOMPARE(tables.Msg, QStringList{"newmsg"});
}

void TstLanguage::languageFileNames() {
    QCOMPARE(languageName(0), QStringLiteral("simple chinese"));
    QCOMPARE(languageName(1), QStringLiteral("english"));
    // Ids other than 0 and 1 have a name as well, the English one, so an unexpected id still leads
    // to a file.
    QCOMPARE(languageName(200), QStringLiteral("english"));
    QCOMPARE(languageFilePath(QStringLiteral("/x"), 1), QStringLiteral("/x/config/english.ini"));
}

// In the Chinese interface Qt's own texts (the standard buttons of a message box, the file dialog)
// are Chinese as well, in a box shown before the change and in one made after it; English takes them
// back.
void TstLanguage::standardButtonsFollowTheLanguage() {
    const QString catalogue = LanguageService::qtCatalogueFile();
    // The catalogue comes with the Qt installation, not with the test, so its absence skips the
    // test instead of failing it.
    if (!QFile::exists(catalogue))
        QSKIP(qPrintable(QStringLiteral("Qt's Chinese catalogue %1 is not installed (Debian package "
                                        "qt6-translations-l10n, installed by scripts/setup.sh)")
                             .arg(catalogue)));
    // True if at least one character lies in the CJK block U+4E00 to U+9FFF; a mnemonic letter or
    // brackets beside it do not matter.
    const auto chinese = [](const QString &text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };
    LangTables tables;
    LanguageService service(dir_->path(), tables);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velmora"), QStringLiteral("File1 has changes."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    const QList<QMessageBox::StandardButton> kinds = {QMessageBox::Save, QMessageBox::Discard,
                                                      QMessageBox::Cancel};
    // Reads the live buttons at each call, so calling it again after a change gives the new texts.
    const auto texts = [&] {
        QStringList out;
        for (QMessageBox::StandardButton b : kinds) out << box.button(b)->text();
        return out;
    };
    // Taken before the change: each Chinese text must differ from its entry here, and the list
    // must come back exactly at the end.
    const QStringList english = texts();
    // This test writes no language file, so Qt's own texts must change with the language id alone.
    service.prcSetLanguage(0);
    QVERIFY(service.qtCatalogueInstalled());
    QCoreApplication::processEvents();  // the change reaches the windows as a posted event
    const QStringList shown = texts();
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown.at(i) != english.at(i) && chinese(shown.at(i)), qPrintable(shown.at(i)));
    // A box made now takes its button texts from the installed catalogue as it is built, so no
    // events need processing first.
    QMessageBox later(QMessageBox::Warning, QStringLiteral("Velmora"), QStringLiteral("x"), QMessageBox::Ok);
    QVERIFY2(chinese(later.button(QMessageBox::Ok)->text()),
             qPrintable(later.button(QMessageBox::Ok)->text()));
    QFileDialog dialog;
    // Only Qt's own dialog has a button box among its children; this has to be set before the
    // search, whose result is used without a null check.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In save mode the accepting button is Save; in the default open mode there would be no such
    // button to find.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto *save = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    QVERIFY2(save && chinese(save->text()), qPrintable(save ? save->text() : QStringLiteral("<no Save>")));
    service.prcSetLanguage(1);
    QVERIFY(!service.qtCatalogueInstalled());
    // Removing the catalogue also reaches the existing box as a posted event; without this the box
    // would still show the Chinese texts.
    QCoreApplication::processEvents();
    QCOMPARE(texts(), english);
}

// Supplies a main with a QApplication, which the widgets in these tests need.
QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
