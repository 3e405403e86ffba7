#include "cli/paramscli.h"

#include <unistd.h>

#include "cli/paramsdrive.h"
#include "params/paracompare.h"
#include "params/parafile_reader.h"

namespace {

void printRow(QTextStream &out, const std::array<QString, kCompareColumns> &cells) {
    for (int c = 0; c < kCompareColumns; ++c) out << (c ? "\t" : "") << cells[size_t(c)];
    out << "\n";
}

int compare(const QStringList &args, QTextStream &out, QTextStream &err) {
    const bool defaults = args.value(0) == QLatin1String("--defaults");
    const QStringList files = defaults ? args.mid(1) : args;
    if (files.size() != (defaults ? 1 : 2) || files.first().startsWith(u'-')) {
        err << "velmora-cli: params compare takes two files, or --defaults and one file\n" << paramsUsage();
        return kParamsBadFile;
    }
    // The files are read directly, not through the window's slots: the same file may be given
    // twice, and any name is read whatever its extension.
    ParaTables tables;
    for (int i = 0; i < files.size(); ++i) {
        ParaFileRead r = readParaFile(files[i]);
        if (r.status != ParaFileRead::Status::Ok) {
            err << "velmora-cli: " << r.error << "\n";
            return kParamsBadFile;
        }
        tables.load(UBYTE(i), std::move(r.table));
    }
    const UBYTE mode = defaults ? CPMD_F1_DEF : CPMD_F1_F2;
    CompareCheck check = CompareCheck::Ok;
    const std::optional<CompareResult> result = ParaCompare(tables, mode, &check);
    if (!result) {
        err << QStringLiteral(
                   "velmora-cli: %1 is for drive type %2 and %3 for drive type %4: nothing compared\n")
                   .arg(files[0], tables.F1().DrInfo.DRTYPE, files[1], tables.F2().DrInfo.DRTYPE);
        return kParamsOtherDrive;
    }
    printRow(out, kCompareTitles);
    for (const CompareRow &row : result->rows) printRow(out, row.cells);
    return result->differs() ? kParamsDiffer : kParamsSame;
}

}  // namespace

QString paramsUsage() {
    return QStringLiteral(
               "  velmora-cli params compare A.xml B.xml      (File1 vs File2)\n"
               "  velmora-cli params compare --defaults A.xml (File1 vs Default)\n"
               "    exit 0 nothing differs, 1 rows differ, 2 a file cannot be read, 3 different drive "
               "types\n") +
           paramsDriveUsage();
}

int runParamsCli(const QStringList &args, QTextStream &out, QTextStream &err) {
    if (args.value(0) == QLatin1String("compare")) return compare(args.mid(1), out, err);
    if (args.value(0) == QLatin1String("read-all") || args.value(0) == QLatin1String("write"))
        return runParamsDriveCli(args, out, err, isatty(STDERR_FILENO));
    err << "velmora-cli: unknown params command '" << args.value(0) << "'\nusage:\n" << paramsUsage();
    return kParamsBadFile;
}
