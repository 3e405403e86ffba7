// Time to show a 700-parameter table (21 groups, the largest the tables hold) in the Parameters
// Manage window: opening the file through "Open File" until the all-groups grid is painted, a
// redraw of the all-groups grid (what a tree selection, page switch or "Select All" does), and one
// page of scrolling. Prints the median and the slowest of several runs, in milliseconds.
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include "bench/params/benchfixture.h"
#include "link/tfmpublic.h"
#include "params/drivetable.h"
#include "params/fmparamag.h"
#include "params/parafile_writer.h"

namespace {

void paint(QTableView *view) {
    QApplication::processEvents();
    view->viewport()->repaint();
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xml"));
    const ParaTable table = bench::largestTable();
    const ParaFileSave saved =
        saveParaFile(table, path, QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml"));
    if (!saved.ok) {
        out << "cannot write the bench file: " << saved.error << "\n";
        return 1;
    }

    Globals g;
    TfmPublic pub(g);
    LangTables texts;
    TfmParaMag w(g, pub, texts);
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 800);
    w.show();
    QString failure;
    w.showMessage = [&failure](const QString &text) { failure = text; };
    w.askFile = [&path](bool, const QString &) { return path; };
    QTableView *grid = w.StrGridF1;

    const bench::Figures open = bench::measure([&] {
        w.logic().CloseFile(TABLE_F1);
        w.sync();
        w.btnOpenFileClick();
        paint(grid);
    });
    if (!w.logic().readFlag(TABLE_F1) || !failure.isEmpty()) {
        out << "open failed: " << failure << "\n";
        return 1;
    }
    const bench::Figures redraw = bench::measure([&] {
        w.logic().DispAllGroups(TABLE_F1);
        w.sync();
        paint(grid);
    });
    QScrollBar *bar = grid->verticalScrollBar();
    const bench::Figures scroll = bench::measure([&] {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        paint(grid);
    });
    out << QStringLiteral("all-groups grid of %1 parameters (%2 grid rows) in %3 groups, %4 runs each\n")
               .arg(table.rowCount())
               .arg(grid->model()->rowCount() + 1)
               .arg(table.GpsNum)
               .arg(bench::kRuns);
    out << bench::figuresLine(QStringLiteral("open file and fill the grid"), open);
    out << bench::figuresLine(QStringLiteral("refill the all-groups grid"), redraw);
    out << bench::figuresLine(QStringLiteral("scroll one page"), scroll);
    return 0;
}
