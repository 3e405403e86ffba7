// velmora_screenshots OUTDIR [--laptop]: grabs the splash, the main window in English and in Chinese, the
// Option and About dialogs, the Scope window, Parameters Manage with the two example files and their compare
// (in English and in Chinese), a read of the simulated drive in progress and its Drive table, the two command
// tools at work against the simulated drive, and the Scope with a run loaded from its file and the
// picture its Export PNG writes (in English and in Chinese), into OUTDIR/*.png. Run it from the
// directory that holds config/, template/ and examples/. With --laptop it pictures instead what a service
// laptop's 1366×768 screen shows: the Scope in Chinese asking about an unsaved run, Command Sequence with
// a long error, and the Scope, Parameters Manage and Command Sequence in a dark desktop palette, each on
// a canvas of the screen's size at the place the window opened.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>

#include "core/globals.h"
#include "params/choicedialogs.h"
#include "params/fmparamag.h"
#include "scope/fmscope.h"
#include "scope/scopeconst.h"
#include "shell/app.h"
#include "shell/fmabout.h"
#include "shell/fmcover.h"
#include "shell/fmmain.h"
#include "shell/fmoption.h"
#include "sim/drivesim.h"
#include "sim/portline.h"
#include "tools/cmdsequence_controller.h"
#include "tools/fmcmdsequence.h"
#include "tools/fmcmdsingle.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

namespace {

bool save(const QPixmap &pm, const QString &file) {
    const bool ok = pm.save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(file));
    return ok;
}

bool grabTo(QWidget *w, const QString &file) {
    QApplication::processEvents();
    return save(w->grab(), file);
}

// The main window with its Tool menu open: popups are windows of their own, so the menu is grabbed
// separately and drawn where it drops down.
bool grabMainWithMenu(TfmMain *main, const QString &file) {
    QMenuBar *bar = main->menuBar();
    QMenu *tool = main->findChild<QMenu *>(QStringLiteral("mnLv1Tool"));
    const QRect item = bar->actionGeometry(tool->menuAction());
    tool->popup(bar->mapToGlobal(item.bottomLeft()));
    QApplication::processEvents();
    QPixmap shot = main->grab();
    QPainter p(&shot);
    p.drawPixmap(bar->mapTo(main, item.bottomLeft()), tool->grab());
    p.end();
    tool->hide();
    return save(shot, file);
}

// Runs the event loop for `ms` milliseconds so that exchanges with the simulator finish.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The two command tools at work against the simulated drive.
bool grabTools(App &app, const QString &out) {
    TfmCmdSingle *single = app.fmCmdSingle();
    single->show();
    settle(100);
    single->edAddr->setText(QStringLiteral("0000"));
    single->spedRdDatLen->setValue(10);
    single->btnRead->click();
    settle(300);
    single->edAddr->setText(QStringLiteral("2111"));
    single->spedRdDatLen->setValue(1);
    single->btnRead->click();
    settle(300);
    bool ok = grabTo(single, out + QStringLiteral("/cmdsingle.png"));
    single->hide();

    TfmCmdSequence *sequence = app.fmCmdSequence();
    CmdSequenceController &c = sequence->controller();
    c.setChosen(0, true);
    c.setCommand(0, QStringLiteral("01 03 21 11 00 01"));
    c.setDelay(0, QStringLiteral("100"));
    c.setChosen(2, true);
    c.setCommand(2, QStringLiteral("01 03 24 10 00 09"));
    c.setDelay(2, QStringLiteral("250"));
    c.setChosen(4, true);
    c.setCommand(4, QStringLiteral("01 03 7F FF 00 01"));
    c.setDelay(4, QStringLiteral("300"));
    sequence->show();
    sequence->ckbHistoryEn->setChecked(true);
    sequence->btnStart->click();
    settle(1500);
    ok &= grabTo(sequence, out + QStringLiteral("/cmdsequence.png"));
    sequence->btnStop->click();
    sequence->hide();
    return ok;
}

// Parameters Manage with the two example files loaded (File2 showing, its changed values sky blue
// and ticked), then the compare result of "File1 vs File2". The examples are found against the
// current directory. Dialogs are answered in code, so nothing waits for a click.
bool grabParaMag(App &app, const QString &out) {
    TfmParaMag *pm = app.fmParaMag();
    QStringList files = {QStringLiteral("examples/drive_params.xml"),
                         QStringLiteral("examples/drive_params_changed.xml")};
    pm->askFile = [&files](bool, const QString &) { return files.isEmpty() ? QString() : files.takeFirst(); };
    bool loaded = true;
    pm->showMessage = [&loaded](const QString &text) {
        std::fprintf(stderr, "parameters manage: %s\n", qPrintable(text));
        loaded = false;
    };
    pm->execDialog = [](QDialog *dialog) {
        auto *choice = qobject_cast<ChoiceDialog *>(dialog);
        if (!choice) return kMrCancel;
        choice->group()->setItemIndex(3);  // File1 vs File2
        return kMrOk;
    };
    pm->setWindowState(Qt::WindowNoState);
    pm->resize(1280, 800);
    pm->show();
    pm->btnOpenFileClick();
    pm->btnOpenFileClick();
    if (!loaded) return false;
    // Group 1 holds two of the changed values.
    pm->tvGpDesp->setCurrentItem(pm->tvGpDesp->topLevelItem(1)->child(2));
    pm->StrGridF2->selectRow(3);
    bool ok = grabTo(pm, out + QStringLiteral("/paramag-files.png"));
    pm->btnCompareClick();
    pm->StrGridComp->clearSelection();
    ok &= grabTo(pm, out + QStringLiteral("/paramag-compare.png"));
    // The same compare in Chinese: the language of the main window's menu, then back to English.
    app.fmMain()->prcMnSetLang(0);
    ok &= grabTo(pm, out + QStringLiteral("/paramag-compare-chinese.png"));
    app.fmMain()->prcMnSetLang(1);
    pm->hide();
    return ok;
}

// Parameters Manage against the simulated drive: Read Drive in progress (the progress window drawn
// over the window, where it stands centred on it) and the Drive table once read.
bool grabParaMagDrive(App &app, const QString &out) {
    TfmParaMag *pm = app.fmParaMag();
    auto *progress = qobject_cast<QDialog *>([] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FmProgress")) return w;
        return static_cast<QWidget *>(nullptr);
    }());
    if (!progress) return false;
    pm->setWindowState(Qt::WindowNoState);
    pm->resize(1280, 800);
    pm->show();
    // The file nodes of the earlier pictures folded, so that the Drive node is in view.
    for (int t : {0, 1}) pm->tvGpDesp->topLevelItem(t)->setExpanded(false);
    pm->btnConnDrvClick();
    for (int i = 0; i < 50 && !pm->logic().driveConnected(); ++i) settle(100);
    if (!pm->logic().driveConnected()) return false;
    pm->ckbFastRead->setChecked(false);
    pm->btnSendClick();
    settle(2500);
    QPixmap shot = pm->grab();
    const QPixmap dialog = progress->grab();
    QPainter p(&shot);
    p.drawPixmap((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2, dialog);
    p.end();
    bool ok = save(shot, out + QStringLiteral("/paramag-reading.png"));
    for (int i = 0; i < 900 && !pm->logic().readFlag(TABLE_DR); ++i) settle(100);
    ok &= pm->logic().readFlag(TABLE_DR);
    for (int t : {0, 1}) pm->tvGpDesp->topLevelItem(t)->setExpanded(false);
    pm->StrGridDr->selectRow(2);
    ok &= grabTo(pm, out + QStringLiteral("/paramag-drive.png"));
    pm->hide();
    return ok;
}

// The Scope: a live run of the simulated drive measured with the vertical line (its lamps show the
// sample under the line), then that run saved, loaded back and measured with the period lines.
bool grabScope(App &app, const QString &out) {
    TfmScope *scope = app.fmScope();
    scope->setWindowState(Qt::WindowNoState);
    scope->resize(1100, 720);
    scope->show();
    settle(100);
    scope->btnConnClick();
    for (int i = 0; i < 50 && !scope->btnRun->isEnabled(); ++i) settle(100);
    // The speeds, the current and the load; the position words would dwarf them on one Y axis.
    for (int k = 3; k < kScopeChannels; ++k)
        if (k != 4) scope->StringGrid1->item(k, GRID_COL1_EN)->setCheckState(Qt::Unchecked);
    scope->StringGrid1->item(2, GRID_COL5_GAIN)->setText(QStringLiteral("4"));
    scope->btnRunClick();
    settle(9000);
    bool ok = grabTo(scope, out + QStringLiteral("/scope-running.png"));
    scope->btnStopClick();
    settle(200);
    scope->btnZoomAllClick();
    scope->btnVerLine->click();
    QFrame *line = scope->CurList.at(0);
    line->move(line->x() + 140, line->y());
    scope->btnZoomAllClick();  // readout and lamps of the sample under the moved line
    ok &= grabTo(scope, out + QStringLiteral("/scope-live.png"));
    scope->btnVerLine->click();

    const QString file = QDir::temp().filePath(QStringLiteral("velmora-run.dat"));
    scope->askFile = [file](bool, const QString &) { return file; };
    scope->btnSaveClick();
    // The run loaded back from its file and measured with the period lines, and the picture Export
    // PNG writes of it, in English and then in Chinese (the window's own status and legend texts).
    for (const auto &[lang, suffix] : {std::pair{UBYTE(1), ""}, std::pair{UBYTE(0), "-chinese"}}) {
        // The language is chosen in the main window while the Scope is closed.
        scope->hide();
        app.fmMain()->prcMnSetLang(lang);
        scope->show();
        scope->askFile = [file](bool, const QString &) { return file; };
        ok &= scope->loadFile(file);
        scope->btnZoomAllClick();
        scope->btnPeriod->click();
        settle(100);
        ok &= grabTo(scope, out + QStringLiteral("/scope-file%1.png").arg(QLatin1String(suffix)));
        const QString exported = out + QStringLiteral("/scope-export%1.png").arg(QLatin1String(suffix));
        scope->askFile = [exported](bool, const QString &) { return exported; };
        scope->btnPngClick();
        ok &= QFile::exists(exported);
        std::fprintf(stdout, "exported %s\n", qPrintable(exported));
        scope->btnPeriod->click();
    }
    app.fmMain()->prcMnSetLang(1);
    QFile::remove(file);
    scope->hide();
    return ok;
}

// The offscreen platform's own screen is smaller than the windows are pictured at, and every window
// is fitted into its screen when shown: picture them on a screen of a desktop's size, or of the
// laptop's.
void useOffscreenScreen(const QTemporaryDir &dir, QSize size) {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !dir.isValid()) return;
    QFile f(dir.filePath(QStringLiteral("screen.json")));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                           "\"height\": %2, \"logicalDpi\": 96, \"logicalBpp\": 32, \"dpr\": 1}]}")
                .arg(size.width())
                .arg(size.height())
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(f.fileName()));
}

// The screen as the user sees it: the window at the place it opened on a desktop of the screen's size,
// and `over` (a question) centred on the window.
bool grabOnScreen(QWidget *w, const QString &file, QWidget *over = nullptr) {
    QApplication::processEvents();
    const QRect screen = w->screen()->geometry();
    QPixmap shot(screen.size());
    shot.fill(QColor(0x3C, 0x50, 0x64));
    QPainter p(&shot);
    p.drawPixmap(w->geometry().topLeft() - screen.topLeft(), w->grab());
    if (over) {
        const QPixmap box = over->grab();
        p.drawPixmap(w->geometry().center() - screen.topLeft() - QPoint(box.width() / 2, box.height() / 2),
                     box);
    }
    p.end();
    return save(shot, file);
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2D, 0x2D, 0x30), base(0x1E, 0x1E, 0x1E), text(0xE8, 0xE8, 0xE8);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
        p.setColor(g, QPalette::ToolTipText, text);
        p.setColor(g, QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::Light, QColor(0x50, 0x50, 0x55));
        p.setColor(g, QPalette::Mid, QColor(0x40, 0x40, 0x44));
        p.setColor(g, QPalette::Dark, QColor(0x20, 0x20, 0x22));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(0x80, 0x80, 0x80));
    return p;
}

// A Scope run of a few seconds, connected first.
bool shortScopeRun(TfmScope *scope, int ms) {
    scope->show();
    settle(100);
    scope->btnConnClick();
    for (int i = 0; i < 50 && !scope->btnRun->isEnabled(); ++i) settle(100);
    if (!scope->btnRun->isEnabled()) return false;
    for (int k = 3; k < kScopeChannels; ++k)
        if (k != 4) scope->StringGrid1->item(k, GRID_COL1_EN)->setCheckState(Qt::Unchecked);
    scope->btnRunClick();
    settle(ms);
    scope->btnStopClick();
    settle(200);
    return true;
}

// Command Sequence refusing a delay out of range: the long error wraps in its status label.
void sequenceWithLongError(TfmCmdSequence *sequence) {
    CmdSequenceController &c = sequence->controller();
    c.setChosen(0, true);
    c.setCommand(0, QStringLiteral("01 03 21 11 00 01"));
    c.setDelay(0, QStringLiteral("100"));
    c.setChosen(15, true);
    c.setCommand(15, QStringLiteral("01 03 00 00 00 01"));
    c.setDelay(15, QStringLiteral("1000001"));
    sequence->show();
    settle(100);
    sequence->btnStart->click();
    settle(200);
}

bool grabLaptop(App &app, const QString &out) {
    TfmMain *main = app.fmMain();
    main->show();
    main->prcMnSetLang(0);
    settle(100);
    bool ok = true;

    // The Scope in Chinese: after a run, Run again asks about the unsaved run, with Qt's own buttons in
    // the language. The box is pictured over the window and answered Cancel.
    TfmScope *scope = app.fmScope();
    ok &= shortScopeRun(scope, 9000);
    scope->askSaveRun = [&](const QString &question) {
        QMessageBox box(QMessageBox::Question, scope->windowTitle(), question,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, scope);
        box.setDefaultButton(QMessageBox::Save);
        box.show();
        settle(100);
        ok &= grabOnScreen(scope, out + QStringLiteral("/laptop-scope-chinese.png"), &box);
        return TfmScope::RunAnswer::Cancel;
    };
    scope->btnRunClick();
    scope->askSaveRun = [](const QString &) { return TfmScope::RunAnswer::Discard; };
    scope->hide();

    TfmCmdSequence *sequence = app.fmCmdSequence();
    sequenceWithLongError(sequence);
    ok &= grabOnScreen(sequence, out + QStringLiteral("/laptop-cmdsequence-chinese.png"));
    sequence->hide();

    // A dark desktop palette, in English.
    main->prcMnSetLang(1);
    QApplication::setPalette(darkPalette());
    settle(100);
    ok &= shortScopeRun(scope, 9000);
    ok &= grabOnScreen(scope, out + QStringLiteral("/dark-scope.png"));
    scope->hide();
    sequenceWithLongError(sequence);
    ok &= grabOnScreen(sequence, out + QStringLiteral("/dark-cmdsequence.png"));
    sequence->hide();
    TfmParaMag *pm = app.fmParaMag();
    QStringList files = {QStringLiteral("examples/drive_params.xml"),
                         QStringLiteral("examples/drive_params_changed.xml")};
    pm->askFile = [&files](bool, const QString &) { return files.isEmpty() ? QString() : files.takeFirst(); };
    pm->showMessage = [&ok](const QString &text) {
        std::fprintf(stderr, "parameters manage: %s\n", qPrintable(text));
        ok = false;
    };
    pm->show();
    pm->btnOpenFileClick();
    pm->btnOpenFileClick();
    pm->tvGpDesp->setCurrentItem(pm->tvGpDesp->topLevelItem(1)->child(2));
    pm->StrGridF2->selectRow(3);
    ok &= grabOnScreen(pm, out + QStringLiteral("/dark-paramag.png"));
    pm->hide();
    main->hide();  // hidden, not closed: the stored language stays as it was
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const bool laptop = argc == 3 && qstrcmp(argv[2], "--laptop") == 0;
    const QTemporaryDir screenDir;
    useOffscreenScreen(screenDir, laptop ? QSize(1366, 768) : QSize(1920, 1200));
    QApplication application(argc, argv);
    if (argc != 2 && !laptop) {
        std::fputs(
            "usage: velmora_screenshots OUTDIR [--laptop] (run from the directory that holds config/)\n",
            stderr);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    sim::DriveSim drive;
    QString error;
    if (!drive.start(&error)) std::fprintf(stderr, "simulator: %s\n", qPrintable(error));

    Globals g;
    App app(g, AppOptions{3600 * 1000, drive.slavePath(), true});
    drive.setLine(sim::lineOptionsOf(g.StSwPr));
    if (laptop) return grabLaptop(app, out) ? 0 : 1;
    bool ok = grabTo(app.fmCover(), out + QStringLiteral("/splash.png"));
    TfmMain *main = app.fmMain();
    main->resize(1024, 768);
    main->show();
    for (const auto &[lang, suffix] : {std::pair{UBYTE(1), "english"}, std::pair{UBYTE(0), "chinese"}}) {
        main->prcMnSetLang(lang);
        QApplication::processEvents();
        ok &= grabMainWithMenu(main, out + QStringLiteral("/main-%1.png").arg(QLatin1String(suffix)));
        for (QWidget *dialog :
             {static_cast<QWidget *>(app.fmOption()), static_cast<QWidget *>(app.FmAbout())}) {
            dialog->show();
            const QString name =
                dialog == app.fmOption() ? QStringLiteral("option") : QStringLiteral("about");
            ok &= grabTo(dialog, out + QStringLiteral("/%1-%2.png").arg(name, QLatin1String(suffix)));
            dialog->hide();
        }
    }
    main->prcMnSetLang(1);
    {
        QWidget *w = app.fmScope();
        w->setWindowState(Qt::WindowNoState);
        w->resize(1100, 720);
        w->show();
        ok &= grabTo(w, out + QStringLiteral("/fmscope.png"));
        w->hide();
    }
    ok &= grabParaMag(app, out);
    ok &= grabParaMagDrive(app, out);
    ok &= grabTools(app, out);
    ok &= grabScope(app, out);
    main->hide();  // hidden, not closed: the stored language stays as it was
    return ok ? 0 : 1;
}
