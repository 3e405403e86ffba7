// The main window with the whole program behind it: the manual from its Help menu and F1, and the
// tool windows it opens (transient for it, minimised with it, asked before the program ends).
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "link/linktexts.h"
#include "params/fmparamag.h"
#include "scope/acquisition.h"
#include "scope/fmscope.h"
#include "scope/scopetexts.h"
#include "shell/app.h"
#include "shell/fmabout.h"
#include "shell/fmmain.h"
#include "shell/fmoption.h"
#include "shell/linkfields.h"
#include "shell/mainstatus.h"
#include "shell/shelltexts.h"
#include "tests/common/palettes.h"
#include "tests/params/parafixture.h"
#include "tests/shell/shelltestfiles.h"
#include "tools/cmdsequence_controller.h"
#include "tools/cmdsingle_controller.h"
#include "tools/fmcmdsequence.h"
#include "tools/fmcmdsingle.h"
#include "tools/toolstexts.h"
#include "widgets/languageservice.h"
#include "widgets/radiogroup.h"
#include "widgets/usermanual.h"

namespace {
constexpr int kLongSplash = 3600 * 1000;
}  // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void helpOpensManual_data();
    void helpOpensManual();
    void toolWindowsAreTransientForMain();
    void openToolWindowHoldsTheOpeners();
    void toolWindowMinimisesWithMain();
    void closingMainAsksTheOpenToolWindow();
    void statusBarSaysWhoHoldsThePort();
    void portTipShowsTheLineStatistics();
    void fixedColoursReadInADarkPalette();
    void commandToolTextsFollowTheLanguage();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString startDir_;
};

void TstMainWindow::init() {
    startDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    copyLanguageFiles(dir_->path());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TstMainWindow::cleanup() {
    QDir::setCurrent(startDir_);
}

void TstMainWindow::helpOpensManual_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu") << true << false;
    QTest::newRow("F1") << true << true;
    QTest::newRow("missing") << false << true;
}

// Help → Help and F1 open the manual of the shipped files, as Parameters Manage's Help does; a
// missing manual is named.
void TstMainWindow::helpOpensManual() {
    QFETCH(bool, present);
    QFETCH(bool, byKey);
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    g.DataDir = dir_->path();
    TfmMain *main = app.fmMain();
    QList<QUrl> opened;
    QStringList told;
    main->openDocument = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    app.showMessage = [&](const QString &text) { told << text; };
    const QString manual = dir_->filePath(userManualName());
    if (present) {
        QFile f(manual);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    if (byKey)
        QTest::keyClick(main, Qt::Key_F1);
    else
        main->mnLv2Help->trigger();
    if (present) {
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
        QVERIFY(told.isEmpty());
    } else {
        QVERIFY(opened.isEmpty());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(userManualName()), qPrintable(told.first()));
    }
}

// The window manager keeps each tool window and dialog above the main window and minimises it with
// it: the main window is their transient parent.
void TstMainWindow::toolWindowsAreTransientForMain() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *main = app.fmMain();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    for (QWidget *w : std::initializer_list<QWidget *>{app.fmCmdSequence(), app.fmCmdSingle(), app.fmScope(),
                                                       app.fmParaMag(), app.fmOption(), app.FmAbout()}) {
        QCOMPARE(w->parentWidget(), main);
        QVERIFY(w->isWindow());
        w->winId();
        QVERIFY(w->windowHandle());
        QCOMPARE(w->windowHandle()->transientParent(), main->windowHandle());
    }
}

// While a tool window is open the main window's openers wait for it; its close brings them back.
void TstMainWindow::openToolWindowHoldsTheOpeners() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *main = app.fmMain();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    main->mnLv2CmdSgl->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(app.fmCmdSingle()->isVisible(), 2000);
    QCOMPARE(main->openToolWindow(), app.fmCmdSingle());
    for (QAction *a : {main->mnLv2CmdSeq, main->mnLv2CmdSgl, main->mnLv2Scope, main->mnLv2ParaMan,
                       main->mnLv3SpCn, main->mnLv3Eng, main->mnLv2Setting, main->mnLv2About})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!main->ToolButton1->isEnabled());
    main->ToolButton5->click();  // disabled: the Scope does not open beside Command Single
    QVERIFY(!app.fmScope()->isVisible());
    // A window blocked by the toolkit's modality never gets the window manager's close request.
    QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    QVERIFY(main->mnLv2Exit->isEnabled() && main->mnLv2Help->isEnabled());
    app.fmCmdSingle()->close();
    QCOMPARE(main->openToolWindow(), nullptr);
    for (QAction *a : {main->mnLv2CmdSeq, main->mnLv2Scope, main->mnLv2About}) QVERIFY(a->isEnabled());
    QVERIFY(main->ToolButton1->isEnabled());
}

// A tool window minimised alone would leave the main window looking frozen: the two go together.
void TstMainWindow::toolWindowMinimisesWithMain() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *main = app.fmMain();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    main->mnLv2CmdSeq->trigger();
    TfmCmdSequence *tool = app.fmCmdSequence();
    QTRY_VERIFY_WITH_TIMEOUT(tool->isVisible(), 2000);
    tool->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(main->isMinimized(), 2000);
    main->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!tool->isMinimized(), 2000);
    QVERIFY(tool->isVisible());
    main->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(tool->isMinimized(), 2000);
    main->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!tool->isMinimized(), 2000);
    QCOMPARE(main->openToolWindow(), tool);  // restoring is no close
    tool->close();
}

// Closing the main window (its close box, Exit) asks the open tool window first: Parameters Manage
// with unsaved edits asks its question, and Cancel keeps both windows and the program.
void TstMainWindow::closingMainAsksTheOpenToolWindow() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    QSignalSpy ended(&app, &App::programEnd);
    TfmMain *main = app.fmMain();
    TfmParaMag *pm = app.fmParaMag();
    QStringList asked;
    TfmParaMag::ChangesAnswer answer = TfmParaMag::ChangesAnswer::Cancel;
    pm->askSaveChanges = [&](const QString &text) {
        asked << text;
        return answer;
    };
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    main->mnLv2ParaMan->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pm->isVisible(), 2000);
    pm->logic().loadTable(TABLE_F1, fixture::table({3}));
    pm->sync();
    pm->checkboxClicked(TABLE_F1, 1);
    QVERIFY(pm->logic().changed(TABLE_F1));

    QVERIFY(!main->close());
    QCOMPARE(asked.size(), 1);
    QVERIFY(pm->isVisible());
    QVERIFY(main->isVisible());
    QCOMPARE(ended.count(), 0);

    answer = TfmParaMag::ChangesAnswer::Discard;
    main->mnLv2Exit->trigger();
    QVERIFY(!pm->isVisible());
    QVERIFY(!main->isVisible());
    QCOMPARE(asked.size(), 2);  // the program's end does not ask again about the table discarded
    QCOMPARE(ended.count(), 1);
}

// A loss of the shared port is not shown beside Parameters Manage's link on the same device: while
// that link holds the port the shared link's panel says nothing, and once it lets go the port is closed,
// not lost (the device answered since).
void TstMainWindow::statusBarSaysWhoHoldsThePort() {
    Globals g;
    LangTables tables;
    LanguageService language(QString(), tables);
    TfmMain main(g, language);
    MainStatus status;
    main.setStatus(status);
    const auto *staLink = main.findChild<QLabel *>(QStringLiteral("staLink"));
    const auto *staParaLink = main.findChild<QLabel *>(QStringLiteral("staParaLink"));
    QVERIFY(staLink && staParaLink);
    const QString lost = uiText(nullptr, LinkTx::PortLost);
    status.openChanged(true);
    status.portLost(QStringLiteral("/dev/ttyUSB0: the device is gone"));
    QCOMPARE(staLink->text(), lost);
    status.openChanged(false);  // Parameters Manage closes the shared port and opens its own
    status.setDriveLink(QStringLiteral("Connected: /dev/ttyUSB0 9600 8N2, VEL-4T0075"));
    QVERIFY(!staParaLink->isHidden());
    QVERIFY2(staLink->isHidden() || !staLink->text().contains(lost), qPrintable(staLink->text()));
    QVERIFY(staLink->toolTip().isEmpty());
    status.setDriveLink(QString());
    QVERIFY(staParaLink->isHidden());
    QVERIFY(!staLink->isHidden());
    QCOMPARE(staLink->text(), uiText(nullptr, LinkTx::PortClosed));
}

// Hovering the port panel shows the shared link's line statistics as they are at that moment.
void TstMainWindow::portTipShowsTheLineStatistics() {
    Globals g;
    LangTables tables;
    LanguageService language(QString(), tables);
    TfmMain main(g, language);
    MainStatus status;
    LineStats::Counts counts;
    counts.requests = 12;
    counts.strayBytes = 3;
    status.setLineStats([&counts] { return counts; });
    main.setStatus(status);
    auto *staPort = main.findChild<QLabel *>(QStringLiteral("staPort"));
    QVERIFY(staPort);
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), staPort->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(staPort, &hover);
    QVERIFY2(staPort->toolTip().contains(QStringLiteral("12 requests")), qPrintable(staPort->toolTip()));
    counts.requests = 13;
    QCoreApplication::sendEvent(staPort, &hover);
    QVERIFY2(staPort->toolTip().contains(QStringLiteral("13 requests")) &&
                 staPort->toolTip().contains(QStringLiteral("3 stray bytes")),
             qPrintable(staPort->toolTip()));
}

// In a dark desktop palette the lost port's red panel and the About link under the mouse keep text
// that reads on its background; what the program leaves open follows the palette.
void TstMainWindow::fixedColoursReadInADarkPalette() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *main = app.fmMain();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    const QPalette light = QApplication::palette();
    QVERIFY(palettes::applyTo(main, palettes::dark()));
    MainStatus status;
    main->setStatus(status);
    auto *staLink = main->findChild<QLabel *>(QStringLiteral("staLink"));
    QCOMPARE(staLink->palette().color(QPalette::WindowText), palettes::dark().color(QPalette::WindowText));
    status.openChanged(true);
    status.portLost(QStringLiteral("/dev/ttyUSB0: gone"));
    const QPalette lost = staLink->palette();
    QVERIFY(staLink->autoFillBackground());
    QVERIFY(palettes::contrast(lost.color(QPalette::WindowText), lost.color(QPalette::Window)) >= 4.5);
    QVERIFY(palettes::contrast(lost.color(QPalette::Window), palettes::dark().color(QPalette::Window)) >=
            1.5);

    TFmAbout *about = app.FmAbout();
    QVERIFY(palettes::applyTo(about, palettes::dark()));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(about->lblConst6, &enter);
    const QColor link = about->lblConst6->palette().color(QPalette::WindowText);
    QVERIFY2(palettes::contrast(link, about->palette().color(QPalette::Window)) >= 4.5,
             qPrintable(link.name()));
    QVERIFY(link.blue() > link.red());  // still blue
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about->lblConst6, &leave);
    QVERIFY(palettes::applyTo(main, light));
}

// The command tools' status texts, the Scope's port line and Option's refusals are the language's:
// Chinese in the Chinese interface, English again after English is chosen.
void TstMainWindow::commandToolTextsFollowTheLanguage() {
    Globals g;
    App app(g, AppOptions{kLongSplash, {}});
    TfmMain *main = app.fmMain();
    TfmCmdSequence *seq = app.fmCmdSequence();
    seq->showMessage = [](const QString &) {};
    const auto shown = [&] {
        QStringList out;
        seq->controller().btnStartClick();  // nothing chosen
        out << seq->lblSta->text();
        seq->controller().setChosen(2, true);
        seq->controller().setCommand(2, QStringLiteral("01 03 00"));
        seq->controller().setDelay(2, QStringLiteral("50"));
        seq->controller().btnStartClick();
        out << seq->lblSta->text();
        seq->controller().btnClrCmdClick();
        app.fmCmdSingle()->controller().FormActivate();  // no port here
        out << app.fmCmdSingle()->staPanel0->text();
        out << app.fmScope()->acquisition().portDescription();
        QString told;
        app.fmOption()->showMessage = [&](const QString &text) { told = text; };
        app.fmOption()->linkFields->rdgpLink->setItemIndex(1);  // the network, with no host
        app.fmOption()->linkFields->edNetHost->clear();
        app.fmOption()->btnOkClick();
        out << told;
        return out;
    };
    g.StSwPr.STRCOMPORT = QStringLiteral("/dev/velmora-no-such-port");
    g.StSwPr.ENBAUDRATE = BDRT_115200;
    main->prcMnSetLang(0);
    const LangTables &t = app.tables();
    const QStringList chinese = shown();
    QCOMPARE(chinese,
             (QStringList{t.text(ToolsTx::SeqNoneChosen),
                          t.text(ToolsTx::SeqCommandError).arg(3).arg(t.text(ToolsTx::SeqWrongLength)),
                          t.text(ToolsTx::CmdSingleOpenError),
                          t.text(ScopeTx::ScopePortLine)
                              .arg(g.StSwPr.STRCOMPORT, QStringLiteral("115200"), QStringLiteral("8N2")),
                          t.text(ShellTx::OptionNoHost)}));
    for (int i = 0; i < chinese.size(); ++i)
        QVERIFY2(!chinese.at(i).contains(QStringLiteral("Command")) &&
                     !chinese.at(i).contains(QStringLiteral("baud")) &&
                     !chinese.at(i).contains(QStringLiteral("host")),
                 qPrintable(chinese.at(i)));
    main->prcMnSetLang(1);
    QCOMPARE(shown(),
             (QStringList{QStringLiteral("No Command Chosen"),
                          QStringLiteral("Command Error in row 3: Wrong Command Length (Length = 6)"),
                          QStringLiteral("Com Port Open Error!"),
                          QStringLiteral("/dev/velmora-no-such-port at 115200 baud, 8N2"),
                          uiText(nullptr, ShellTx::OptionNoHost)}));
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
