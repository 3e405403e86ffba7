// velmora_screenshots OUTDIR: grabs the splash, the main window in English and in Chinese, the Option and
// About dialogs, the Scope window, Parameters Manage with the two example files and their compare (in
// English and in Chinese), a read of the simulated drive in progress and its Drive table, the two command
// tools at work against the simulated drive, and the Scope with a run loaded from its file and the
// picture its Export PNG writes (in English and in Chinese), into OUTDIR/*.png. Run it from the
// directory that holds config/, template/ and examples/.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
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
// is fitted into its screen when shown: picture them on a screen of a desktop's size.
void useDesktopSizedOffscreenScreen(const QTemporaryDir &dir) {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !dir.isValid()) return;
    QFile f(dir.filePath(QStringLiteral("screen.json")));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(
        "{\"screens\": [{\"name\": \"desktop\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1200, "
        "\"logicalDpi\": 96, \"logicalBpp\": 32, \"dpr\": 1}]}");
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(f.fileName()));
}

}  // namespace

int main(int argc, char **argv) {
    const QTemporaryDir screenDir;
    useDesktopSizedOffscreenScreen(screenDir);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: velmora_screenshots OUTDIR (run from the directory that holds config/)\n", stderr);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    sim::DriveSim drive;
    QString error;
    if (!drive.start(&error)) std::fprintf(stderr, "simulator: %s\n", qPrintable(error));

    Globals g;
    App app(g, AppOptions{3600 * 1000, drive.slavePath(), true});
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
