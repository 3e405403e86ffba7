/*
 * Dispatches the params commands and carries out the comparison of two parameter tables.
 * parseCompare reduces the arguments to exactly two sources; compare loads the files into table
 * slots, reads the drive if it is one of the sources, and hands the slots to ParaCompare with a
 * mode that says which pair to use. CompareListing then chooses the rows to print, and its count
 * of shown differences decides the exit status. read-all and write are handed on to
 * runParamsDriveCli.
 */
#include "cli/paramscli.h"

#include <unistd.h>

#include "cli/clioptions.h"
#include "cli/exitcodes.h"
#include "cli/paramsdrive.h"
#include "files/appdirs.h"
#include "link/settings.h"
#include "params/comparelisting.h"
#include "params/paracompare.h"
#include "params/parafile_reader.h"

namespace {

// The tab goes before each cell but the first, so a row does not end in one.
void printRow(QTextStream &out, const std::array<QString, kCompareColumns> &cells) {
    for (int c = 0; c < kCompareColumns; ++c) out << (c ? "\t" : "") << cells[size_t(c)];
    out << "\n";
}

struct CompareArgs {
    bool defaults = false;
    bool drive = false;  // --port given: the drive is read and compared
    bool fast = false;
    bool writableOnly = false;  // read-only differences are left out of the output and the exit code
    TStSwPr port;
    QStringList files;
};

std::optional<CompareArgs> parseCompare(const QStringList &args, QString *error) {
    CompareArgs a;
    a.port = cliSettings(appDirs().workFile(cfg::CONFIG_FILE), appDirs().workDir, args);
    for (int i = 0; i < args.size(); ++i) {
        const QString &o = args[i];
        if (o == QLatin1String("--defaults")) {
            a.defaults = true;
        } else if (o == QLatin1String("--fast")) {
            a.fast = true;
        } else if (o == QLatin1String("--writable-only")) {
            a.writableOnly = true;
        } else if (!o.startsWith(QLatin1String("--"))) {
            a.files << o;
        } else if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(o);
            return std::nullopt;
        } else {
            const PortOption p = applyParamsLinkOption(o, args[++i], a.port, error);
            if (p == PortOption::Bad) return std::nullopt;
            if (p == PortOption::NotPort) {
                *error = QStringLiteral("unknown option '%1'").arg(o);
                return std::nullopt;
            }
            // Only --port makes the drive one of the two tables. A port named in config.ini, or
            // --baud or --id alone, changes a.port but leaves the drive out. The check below adds
            // up the sources: "--port DEV --defaults" gives 0 files + 1 + 1 = 2 and passes, while
            // "--port DEV A.xml B.xml" gives 3 and is refused.
            a.drive = a.drive || o == QLatin1String("--port");
        }
    }
    // Two tables in every mode: files, the defaults of the first, and the drive.
    if (a.files.size() + int(a.defaults) + int(a.drive) != 2 || (a.fast && !a.drive)) {
        *error = QStringLiteral(
            "params compare takes two files, --defaults and one file, --port DEV and one file, or "
            "--port DEV --defaults");
        return std::nullopt;
    }
    return a;
}

// Any failure before the comparison returns its own status with nothing printed to `out`, so a
// script does not see a title row without a finished comparison.
int compare(const QStringList &args, QTextStream &out, QTextStream &err, const DriveLinkTiming &timing) {
    QString error;
    const std::optional<CompareArgs> a = parseCompare(args, &error);
    if (!a) {
        err << "velmora-cli: " << error << "\nusage:\n" << paramsUsage();
        return kExitUsage;
    }
    // The files are read directly, not through the window's slots: the same file may be given
    // twice, and any name is read whatever its extension. They are read before the drive, so a bad
    // file costs no read-all.
    ParaTables tables;
    for (int i = 0; i < a->files.size(); ++i) {
        ParaFileRead r = readParaFile(a->files[i]);
        if (r.status != ParaFileRead::Status::Ok) {
            err << "velmora-cli: " << r.error << "\n";
            return kExitUsage;
        }
        // The slot is the file's position on the command line, 0 or 1, since parseCompare lets at
        // most two files through. The drive has its own slot, TABLE_DR.
        tables.load(UBYTE(i), std::move(r.table));
    }
    if (a->drive) {
        ParaTable drive;
        // The empty argument is the note on what a failure left untouched; compare writes no
        // output file, so there is nothing to say. A failure has already been reported when this
        // returns.
        if (const int s = readDriveTable(a->port, a->fast, &drive, err, isatty(STDERR_FILENO), {}, timing);
            s != kExitPass)
            return s;
        tables.load(TABLE_DR, std::move(drive));
    }
    // Follows the same two flags that parseCompare counted: a drive without --defaults gives
    // CPMD_F1_DR, one file with --defaults gives CPMD_F1_DEF.
    const UBYTE mode =
        a->drive ? (a->defaults ? CPMD_DR_DEF : CPMD_F1_DR) : (a->defaults ? CPMD_F1_DEF : CPMD_F1_F2);
    const std::optional<CompareResult> result = ParaCompare(tables, mode);
    if (!result) {
        const auto [first, second] = compareTables(mode);
        const QString secondName = a->drive ? QStringLiteral("the drive") : a->files.value(1);
        err << QStringLiteral(
                   "velmora-cli: %1 is for drive type %2 and %3 for drive type %4: nothing compared\n")
                   .arg(a->files.value(0), tables.table(first)->DrInfo.DRTYPE, secondName,
                        tables.table(second)->DrInfo.DRTYPE);
        return kExitMismatch;
    }
    // The listing holds positions into result->rows, not copies, so each line is mapped back
    // through resultRow.
    const CompareListing listing(*result, a->writableOnly);
    printRow(out, kCompareTitles);
    for (int line = 0; line < listing.rowCount(); ++line)
        printRow(out, result->rows[size_t(listing.resultRow(line))].cells);
    // Counts what the listing shows, so a difference hidden by --writable-only does not turn the
    // status into kExitDiffer.
    return listing.shownDifferences() > 0 ? kExitDiffer : kExitPass;
}

}  // namespace

// paramsDriveUsage has to come last: the words "as below" point to its list of exit codes.
QString paramsUsage() {
    return QStringLiteral(
               "  velmora-cli params compare A.xml B.xml             (File1 vs File2)\n"
               "  velmora-cli params compare --defaults A.xml        (File1 vs Default)\n"
               "  velmora-cli params compare --port DEV [port options] [--fast] A.xml\n"
               "                                                     (File1 vs Drive)\n"
               "  velmora-cli params compare --port DEV [port options] [--fast] --defaults\n"
               "                                                     (Drive vs Default)\n"
               "    each form takes --writable-only: differences whose rows are all Read-Only (fault\n"
               "    records, currents, voltages) are left out of the output and the exit status;\n"
               "    without it every difference is printed\n"
               "    exit 0 nothing differs, 1 rows differ, 2 bad arguments, a file that cannot be read or\n"
               "    a port that cannot be opened, 3-7 the drive's read failed (as below), 10 different\n"
               "    drive types\n") +
           paramsDriveUsage();
}

// value(0) gives an empty string when no command follows "params", so that case ends in the
// refusal at the bottom without an index out of range.
int runParamsCli(const QStringList &args, QTextStream &out, QTextStream &err, const DriveLinkTiming &timing) {
    if (args.value(0) == QLatin1String("compare")) return compare(args.mid(1), out, err, timing);
    // The arguments go on whole, because runParamsDriveCli looks at the first word again to tell
    // the two commands apart.
    if (args.value(0) == QLatin1String("read-all") || args.value(0) == QLatin1String("write"))
        return runParamsDriveCli(args, out, err, isatty(STDERR_FILENO), timing);
    err << "velmora-cli: unknown params command '" << args.value(0) << "'\nusage:\n" << paramsUsage();
    return kExitUsage;
}
