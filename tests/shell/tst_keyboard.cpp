// The keyboard in the shell and the command tools: a mnemonic on every menu item and button, none
// twice in one menu or window, in both languages; and Option's Tab order, which starts at the link
// choice.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "shell/app.h"
#include "shell/fmabout.h"
#include "shell/fmcomset.h"
#include "shell/fmmain.h"
#include "shell/fmoption.h"
#include "shell/linkfields.h"
#include "tests/shell/shelltestfiles.h"
#include "tools/fmcmdsequence.h"
#include "tools/fmcmdsingle.h"
#include "widgets/radiogroup.h"

namespace {
constexpr int kLongSplash = 3600 * 1000;

// Texts without a mnemonic, and mnemonics used twice, among `texts` ("where: text").
QStringList mnemonicFaults(const QString &where, const QStringList &texts) {
    QStringList faults;
    QHash<int, QString> used;
    for (const QString &text : texts) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty()) {
            faults << where + QStringLiteral(": no mnemonic in \"%1\"").arg(text);
            continue;
        }
        const int k = key[0].toCombined();
        if (used.contains(k))
            faults << where + QStringLiteral(": \"%1\" and \"%2\" share a mnemonic").arg(used.value(k), text);
        used.insert(k, text);
    }
    return faults;
}

void menuFaults(const QString &where, const QList<QAction *> &actions, QStringList &faults) {
    QStringList texts;
    for (QAction *a : actions) {
        if (a->isSeparator()) continue;
        texts << a->text();
        if (QMenu *sub = a->menu()) menuFaults(where + '/' + a->text(), sub->actions(), faults);
    }
    faults << mnemonicFaults(where, texts);
}
}  // namespace

class TstKeyboard : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void mnemonicsOnMenusAndButtons_data();
    void mnemonicsOnMenusAndButtons();
    void optionTabStartsAtTheLinkChoice_data();
    void optionTabStartsAtTheLinkChoice();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString startDir_;
};

void TstKeyboard::init() {
    startDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    copyLanguageFiles(dir_->path());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TstKeyboard::cleanup() {
    QDir::setCurrent(startDir_);
}

void TstKeyboard::mnemonicsOnMenusAndButtons_data() {
    QTest::addColumn<int>("lang");
    QTest::newRow("simple chinese") << 0;
    QTest::newRow("english") << 1;
}

void TstKeyboard::mnemonicsOnMenusAndButtons() {
    QFETCH(int, lang);
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    app.fmMain()->prcMnSetLang(UBYTE(lang));
    QStringList faults;
    menuFaults(QStringLiteral("fmMain"), app.fmMain()->menuBar()->actions(), faults);
    for (QWidget *w : std::initializer_list<QWidget *>{app.fmOption(), app.FmAbout(), app.FmComSet(),
                                                       app.fmCmdSingle(), app.fmCmdSequence()}) {
        QStringList texts;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // The toolbar's pictures, the folder field's "..." and a grid's corner are no captions.
            if (qobject_cast<QToolButton *>(b) || b->text().isEmpty() || !b->isVisibleTo(w)) continue;
            texts << b->text();
        }
        QVERIFY2(!texts.isEmpty(), qPrintable(w->objectName()));
        faults << mnemonicFaults(w->objectName(), texts);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TstKeyboard::optionTabStartsAtTheLinkChoice_data() {
    QTest::addColumn<int>("link");
    QTest::addColumn<QStringList>("order");
    // The drive's station, below both boxes, is the link's whichever transport it takes.
    QTest::newRow("serial port") << 0
                                 << QStringList{"cbbComPort",  "cbbBaudRate", "cbbParity",       "cbbDatabits",
                                                "cbbStopbits", "ckbEcho",     "spedParaStation", "btnOk",
                                                "btnCancel"};
    QTest::newRow("network") << 1 << QStringList{"edNetHost",       "spedNetUnit",    "spedNetPort",
                                                 "cbbNetProtocol",  "spedNetTimeout", "spedNetParaTimeout",
                                                 "spedParaStation", "btnOk",          "btnCancel"};
}

// The dialog opens on the link choice, and Tab walks the fields that choice enables, then the buttons.
void TstKeyboard::optionTabStartsAtTheLinkChoice() {
    QFETCH(int, link);
    QFETCH(QStringList, order);
    Globals g;
    g.CurDir = dir_->path();
    TfmOption option(g);
    option.linkFields->rdgpLink->setItemIndex(link);
    option.show();
    QVERIFY(QTest::qWaitForWindowActive(&option));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(option.linkFields->rdgpLink->button(link)));
    QStringList walked;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        // A spin box or an editable choice has its line edit focused: name the field.
        while (f && f->objectName().isEmpty() && f->parentWidget()) f = f->parentWidget();
        walked << (f ? f->objectName() : QStringLiteral("<none>"));
    }
    QCOMPARE(walked, order);
}

QTEST_MAIN(TstKeyboard)
#include "tst_keyboard.moc"
