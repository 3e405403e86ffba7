// Time to show a 700-parameter table (21 groups, the largest the tables hold) in the Parameters
// Manage window: opening the file through "Open File" until the all-groups grid is painted, a
// redraw of the all-groups grid (what a tree selection, page switch or "Select All" does), and one
// page of scrolling. Prints the median and the slowest of several runs, in milliseconds.
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

#include "core/tfmpublic.h"
#include "params/drivetable.h"
#include "params/fmparamag.h"
#include "params/parafile_writer.h"

namespace {

constexpr int kRuns = 15;

// Drive-form rows: every eleventh hidden, values spread so that some differ from their defaults.
ParaTable largestTable() {
    ParaTable t;
    t.GpsNum = kMaxGroups;
    int left = kMaxParaRows;
    for (int g = 0; g < kMaxGroups; ++g) {
        const int rows = left / (kMaxGroups - g);
        left -= rows;
        t.FuncNum[size_t(g)] = UBYTE(rows - 1);
        t.groupTitles.append(groupName(g));
        for (int f = 0; f < rows; ++f) {
            const UWORD att = f % 11 == 10 ? 0x8200 : (f % 5 == 4 ? 0x0208 : 0x0200);
            t.ParaArray.push_back(descriptorRecord(g, f, {UWORD(100 + f % 3), 40000, 0, att, 100},
                                                   QStringLiteral("参数 %1-%2").arg(g).arg(f),
                                                   QStringLiteral("Hz")));
        }
    }
    t.DrInfo = {"VLT-B-40075", "1.25", "17A", "380V", "7.5kW(10hp)", "50", "15", "21", "0125", "0012"};
    t.DriveType = 50;
    t.DriveModel = 15;
    t.computeHeaderRows();
    return t;
}

struct Figures {
    double median = 0;
    double worst = 0;
};

template <typename Fn>
Figures measure(Fn fn) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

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
    const ParaTable table = largestTable();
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
    w.askFile = [&path](bool) { return path; };
    QTableView *grid = w.StrGridF1;

    const Figures open = measure([&] {
        w.logic().CloseFile(TABLE_F1);
        w.sync();
        w.btnOpenFileClick();
        paint(grid);
    });
    if (!w.logic().readFlag(TABLE_F1) || !failure.isEmpty()) {
        out << "open failed: " << failure << "\n";
        return 1;
    }
    const Figures redraw = measure([&] {
        w.logic().DispAllGroups(TABLE_F1);
        w.sync();
        paint(grid);
    });
    QScrollBar *bar = grid->verticalScrollBar();
    const Figures scroll = measure([&] {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        paint(grid);
    });
    out << QStringLiteral("all-groups grid of %1 parameters (%2 grid rows) in %3 groups, %4 runs each\n")
               .arg(table.rowCount())
               .arg(grid->model()->rowCount() + 1)
               .arg(table.GpsNum)
               .arg(kRuns);
    const auto line = [&out](const char *what, const Figures &f) {
        out << QStringLiteral("%1: median %2 ms, slowest %3 ms\n")
                   .arg(QLatin1String(what))
                   .arg(f.median, 0, 'f', 1)
                   .arg(f.worst, 0, 'f', 1);
    };
    line("open file and fill the grid", open);
    line("refill the all-groups grid", redraw);
    line("scroll one page", scroll);
    return 0;
}
