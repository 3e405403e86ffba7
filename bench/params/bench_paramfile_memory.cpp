// Peak memory of the parameter-file reader on the worst file of each kind: the largest valid file as
// the program writes it and as a spreadsheet program saves it again, and files at each of the
// reader's bounds (nesting depth, element count, size) or just past them. Each file is read in a
// process of its own (this program with --read FILE), so that each peak is that file's alone.
//   bench_paramfile_memory [--keep DIR]    (--keep leaves the generated files in DIR)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include "bench/params/benchfixture.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"

namespace {

// The parent process builds a list of files, starts this same program once per file with --read,
// and turns the line each child prints into a row of the table. The child only runs readOne, which
// takes its own peak before and after the read. The two sides share nothing but the file and the
// child's standard output, so the order of the printed fields must match the indexes the parent
// uses. The goals are printed beside the results and do not affect the exit code.
const QString kResaved = QStringLiteral(VELMORA_SOURCE_DIR "/tests/params/data/params_700_resaved.xml");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
constexpr int kDepth = kParaFileLimits.depth;
constexpr int kMarkup = kParaFileLimits.markup;

// Peak resident memory of this process so far, in KiB (VmHWM).
qint64 peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The label is six characters long; trimming the padding after it leaves "12345 kB", of which
    // the part before the space is the number.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Child: reads one file; prints "peak_kb before_kb ms status rows" and the message.
int readOne(const QString &path) {
    // The high-water mark never falls, so this baseline must be taken before the read; memory that
    // stays below the start-up peak shows as no growth.
    const qint64 before = peakKb();
    QElapsedTimer t;
    t.start();
    const ParaFileRead r = readParaFile(path);
    const qint64 ms = t.elapsed();
    // The parent splits the first line at spaces and needs its five numbers; the message goes on
    // the second line, cut to its last 160 characters.
    QTextStream(stdout) << peakKb() << ' ' << before << ' ' << ms << ' ' << int(r.status) << ' '
                        << r.table.rowCount() << '\n'
                        << r.error.right(160) << '\n';
    return 0;
}

// Joins head, count copies of unit and tail, reserving the full length first so that the large
// files are built without repeated reallocation.
QByteArray repeatedTo(const QByteArray &head, const QByteArray &unit, const QByteArray &tail, qint64 count) {
    QByteArray out = head;
    out.reserve(head.size() + unit.size() * count + tail.size());
    for (qint64 i = 0; i < count; ++i) out += unit;
    return out + tail;
}

// `levels` nested elements, `count` times.
QByteArray nested(int levels, int count) {
    QByteArray open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<N>";
        close.prepend("</N>");
    }
    // The Workbook adds one level and one element: levels 2 and count 1 give a file three deep
    // with three elements.
    return repeatedTo("<Workbook>", open + "x" + close, "</Workbook>", count);
}

// An entry has either bytes or a path. The main loop decides by the path: when it is empty, the
// bytes are written to a new file.
struct Kind {
    QString name;
    QByteArray bytes;  // empty: `path` is an existing file
    QString path;
};

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Must come before the files are built, or their memory would count in the child's peak.
    if (args.size() == 3 && args[1] == QLatin1String("--read")) return readOne(args[2]);
    QTextStream out(stdout);
    QTemporaryDir tmp;
    const QString dir = args.size() == 3 && args[1] == QLatin1String("--keep") ? args[2] : tmp.path();
    QDir().mkpath(dir);

    const QString largest = QDir(dir).filePath(QStringLiteral("largest.xml"));
    const ParaFileSave saved = saveParaFile(bench::largestTable(), largest, kTemplate);
    if (!saved.ok) {
        out << "cannot write the largest file: " << saved.error << "\n";
        return 1;
    }
    // The division that uses this rounds down, so the element limit is not passed: with a depth of
    // 10 and 100 elements, 11 blocks of 9 plus the Workbook make exactly 100.
    const int elementsPerBlock = kDepth - 1;  // below the Workbook
    // The Workbook counts as an element, so kMarkup - 1 children reach the limit and kMarkup go
    // one past it. In the text entry, the 12 bytes taken off cover the 7 of the E tags and leave 5
    // per element towards the Workbook tags. The single text leaves 200 bytes for 96 bytes of
    // tags.
    const QList<Kind> kinds = {
        {QStringLiteral("largest valid file (700 rows, 21 groups)"), {}, largest},
        {QStringLiteral("the same, saved again by a spreadsheet program"), {}, kResaved},
        {QStringLiteral("deepest nesting, most elements"),
         nested(elementsPerBlock, (kMarkup - 1) / elementsPerBlock),
         {}},
        {QStringLiteral("most empty elements side by side"),
         repeatedTo("<Workbook>", "<E/>", "</Workbook>", kMarkup - 1),
         {}},
        {QStringLiteral("most worksheets, with names"),
         repeatedTo("<Workbook>", "<Worksheet ss:Name=\"Group 99\"/>", "</Workbook>", kMarkup - 1),
         {}},
        {QStringLiteral("most elements with text, to the size limit"),
         repeatedTo("<Workbook>", "<E>" + QByteArray(int(kMaxParaFileBytes / kMarkup) - 12, 'x') + "</E>",
                    "</Workbook>", kMarkup - 1),
         {}},
        {QStringLiteral("one text to the size limit"),
         "<Workbook><Worksheet><Table><Row><Cell><Data>" + QByteArray(int(kMaxParaFileBytes) - 200, 'x') +
             "</Data></Cell></Row></Table></Worksheet></Workbook>",
         {}},
        {QStringLiteral("refused: nested one deeper"), nested(kDepth + 1, 1), {}},
        {QStringLiteral("refused: one element more"),
         repeatedTo("<Workbook>", "<E/>", "</Workbook>", kMarkup),
         {}},
        {QStringLiteral("refused: one byte over the size limit"), QByteArray(kMaxParaFileBytes + 1, ' '), {}},
    };

    out << "peak resident memory of a process that reads one file; \"read\": its growth while reading\n";
    out << QStringLiteral("%1  %2  %3  %4  %5\n")
               .arg(QStringLiteral("file"), -48)
               .arg(QStringLiteral("size KiB"), 9)
               .arg(QStringLiteral("peak MiB"), 9)
               .arg(QStringLiteral("read MiB"), 9)
               .arg(QStringLiteral("ms"), 6);
    double validPeak = 0, worstPeak = 0;
    for (int i = 0; i < kinds.size(); ++i) {
        const Kind &k = kinds[i];
        QString path = k.path;
        if (path.isEmpty()) {
            path = QDir(dir).filePath(QStringLiteral("kind%1.xml").arg(i));
            QFile f(path);
            // The file is flushed and closed when this block ends, before the child opens it.
            if (!f.open(QIODevice::WriteOnly) || f.write(k.bytes) != k.bytes.size()) {
                out << "cannot write " << path << "\n";
                return 1;
            }
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), path});
        child.waitForFinished(-1);
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        const QList<QByteArray> f = lines.value(0).split(' ');
        // A child that crashed or did not start leaves too few fields; a refused file still gives
        // all five.
        if (f.size() < 5) {
            out << k.name << ": the reading process failed\n";
            return 1;
        }
        // KiB to MiB: a peak of 20480 after a baseline of 10240 prints as 20.0 and 10.0.
        const double peak = f[0].toDouble() / 1024, before = f[1].toDouble() / 1024;
        const bool accepted = f[3].toInt() == int(ParaFileRead::Status::Ok);
        out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                   .arg(k.name, -48)
                   .arg(QFileInfo(path).size() / 1024, 9)
                   .arg(peak, 9, 'f', 1)
                   .arg(peak - before, 9, 'f', 1)
                   .arg(f[2].toInt(), 6)
                   .arg(accepted ? QStringLiteral("loaded %1 rows").arg(f[4].toInt())
                                 : QStringLiteral("refused: ") + QString::fromUtf8(lines.value(1)).trimmed());
        // Relies on the largest valid file being the first entry of kinds.
        if (i == 0) validPeak = peak;
        worstPeak = std::max(worstPeak, peak);
    }
    out << QStringLiteral("largest valid file: %1 MiB (goal: about 20 MiB); worst peak of any file: %2 MiB, "
                          "%3 times that (goal: under 64 MiB)\n")
               .arg(validPeak, 0, 'f', 1)
               .arg(worstPeak, 0, 'f', 1)
               .arg(validPeak > 0 ? worstPeak / validPeak : 0, 0, 'f', 1);
    return 0;
}
