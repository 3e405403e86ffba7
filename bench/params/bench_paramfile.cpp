// Load and save time of a 700-parameter file (21 groups), the largest the tables hold. Prints the
// median and the slowest of several runs of each, in milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "params/parafile_reader.h"
#include "params/parafile_writer.h"

namespace {

constexpr int kRuns = 15;

ParaTable largestTable() {
    ParaTable t;
    t.GpsNum = kMaxGroups;
    for (int g = 0; g < kMaxGroups; ++g) {
        const int rows = g < kMaxGroups - 1 ? 33 : kMaxParaRows - 33 * (kMaxGroups - 1);
        t.FuncNum[size_t(g)] = UBYTE(rows - 1);
        t.groupTitles.append(groupName(g));
        for (int f = 0; f < rows; ++f) {
            ParaRecord p;
            p.PR_CHK = kUnchecked;
            p.PR_NO = formatPrNo(g, f);
            p.PR_MOD = QStringLiteral("%1H").arg(g * 256 + f, 4, 16, QLatin1Char('0')).toUpper();
            p.PR_DESP = QStringLiteral("Parameter %1 描述").arg(p.PR_NO);
            p.PR_UNIT = QStringLiteral("Hz");
            p.PR_DATA = QString::number(f % 7) + QStringLiteral(".00");
            p.PR_DEF = QStringLiteral("1.00");
            p.PR_MIN = QStringLiteral("0.00");
            p.PR_MAX = QStringLiteral("400.00");
            p.PR_ATT = kWritable;
            p.PR_ADDR = p.PR_MOD.left(4);
            p.PR_DOT = QStringLiteral("2");
            p.PR_ATT2 = f % 11 == 10 ? QStringLiteral("0x8200") : QStringLiteral("0x0200");
            t.ParaArray.push_back(p);
        }
    }
    t.DrInfo = {"VLT-B-40075", "1.25", "17A", "380V", "7.5kW(10hp)", "50", "15", "21", "2405", "1702"};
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
        if (!fn()) return {-1, -1};
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString tmpl = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
    QTemporaryDir dir;
    const ParaTable table = largestTable();
    const QString path = dir.filePath(QStringLiteral("bench.xml"));
    QString error;
    const Figures save = measure([&] {
        const ParaFileSave s = saveParaFile(table, path, tmpl);
        error = s.error;
        return s.ok;
    });
    if (save.median < 0) {
        out << "save failed: " << error << "\n";
        return 1;
    }
    const Figures load = measure([&] {
        const ParaFileRead r = readParaFile(path);
        error = r.error;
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
               .arg(kRuns);
    out << QStringLiteral("load: median %1 ms, slowest %2 ms\n")
               .arg(load.median, 0, 'f', 1)
               .arg(load.worst, 0, 'f', 1);
    out << QStringLiteral("save: median %1 ms, slowest %2 ms\n")
               .arg(save.median, 0, 'f', 1)
               .arg(save.worst, 0, 'f', 1);
    return 0;
}
