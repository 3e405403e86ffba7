// Load and save time of a 700-parameter file (21 groups), the largest the tables hold. Prints the
// median and the slowest of several runs of each, in milliseconds.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "bench/params/benchfixture.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"

// Saving is timed first because the load series reads the file the last save run left in the
// temporary directory. A failed run ends its series with a median of -1, on which main prints the
// error and returns 1.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString tmpl = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
    QTemporaryDir dir;
    const ParaTable table = bench::largestTable();
    const QString path = dir.filePath(QStringLiteral("bench.xml"));
    QString error;
    // The series stops at the first false, so error still holds the message of the run that
    // failed.
    const bench::Figures save = bench::measure([&] {
        const ParaFileSave s = saveParaFile(table, path, tmpl);
        error = s.error;
        return s.ok;
    });
    if (save.median < 0) {
        out << "save failed: " << error << "\n";
        return 1;
    }
    const bench::Figures load = bench::measure([&] {
        const ParaFileRead r = readParaFile(path);
        error = r.error;
        // A file that reads without error but gives another row count than kMaxParaRows fails the
        // run too, so no time is printed for a partial table.
        return r.status == ParaFileRead::Status::Ok && r.table.rowCount() == kMaxParaRows;
    });
    if (load.median < 0) {
        out << "load failed: " << error << "\n";
        return 1;
    }
    out << QStringLiteral("parameter file of %1 rows in %2 groups, %3 KiB, %4 runs each\n")
               .arg(table.rowCount())
               .arg(table.GpsNum)
               .arg(QFileInfo(path).size() / 1024)
               .arg(bench::kRuns);
    out << bench::figuresLine(QStringLiteral("load"), load);
    out << bench::figuresLine(QStringLiteral("save"), save);
    return 0;
}
