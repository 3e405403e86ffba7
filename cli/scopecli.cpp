#include "scopecli.h"

#include "clioptions.h"
#include "scope/datfile.h"
#include "scope/recorder.h"
#include "singlecommand.h"

namespace {

// Options of the form --name VALUE and plain words, in order.
struct Words {
    QStringList plain;
    QList<std::pair<QString, QString>> options;
};

std::optional<Words> split(const QStringList &args, QString *error) {
    Words w;
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1String("--"))) {
            w.plain << args[i];
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(args[i]);
            return std::nullopt;
        }
        w.options.append({args[i], args[i + 1]});
        ++i;
    }
    return w;
}

int usageError(QTextStream &err, const QString &error) {
    err << "velmora-cli: " << error << "\n" << scopeCliUsage();
    err.flush();
    return kExitUsage;
}

int fail(QTextStream &err, const QString &error) {
    err << "velmora-cli: " << error << "\n";
    err.flush();
    return kExitOther;
}

int runExport(const Words &w, QTextStream &out, QTextStream &err) {
    QString csv;
    for (const auto &[name, value] : w.options) {
        if (name != QLatin1String("--csv"))
            return usageError(err, QStringLiteral("unknown option '%1'").arg(name));
        csv = value;
    }
    if (w.plain.size() != 1 || csv.isEmpty())
        return usageError(err, QStringLiteral("give FILE.dat and --csv OUT.csv"));
    QString error;
    const auto rec = loadDat(w.plain[0], &error);
    if (!rec) return fail(err, w.plain[0] + QStringLiteral(": ") + error);
    // Raw-scaled values, as a loaded file is drawn: the file holds no gain.
    if (!saveCsv(csv, *rec, &error)) return fail(err, error);
    size_t rows = rec->status.size();
    for (const auto &c : rec->ch) rows = std::max(rows, c.size());
    out << "exported " << rows << " samples at " << rec->interval << " ms to " << csv << "\n";
    out.flush();
    return kExitPass;
}

int runRecover(const Words &w, QTextStream &out, QTextStream &err) {
    QString dir = ScopeRecorder::defaultDir(), csv;
    for (const auto &[name, value] : w.options) {
        if (name == QLatin1String("--dir"))
            dir = value;
        else if (name == QLatin1String("--csv"))
            csv = value;
        else
            return usageError(err, QStringLiteral("unknown option '%1'").arg(name));
    }
    if (w.plain.size() != 1) return usageError(err, QStringLiteral("give OUT.dat"));
    QString error;
    const auto rec = ScopeRecorder::recover(dir, &error);
    if (!rec) return fail(err, error);
    bool truncated = false;
    if (!saveDat(w.plain[0], *rec, &error, &truncated)) return fail(err, error);
    if (truncated) err << "velmora-cli: " << truncatedSaveMessage(*rec) << "\n";
    if (!csv.isEmpty() && !saveCsv(csv, *rec, &error)) return fail(err, error);
    ScopeRecorder::markRecovered(dir, nullptr);
    out << "recovered " << rec->status.size() << " samples at " << rec->interval << " ms to " << w.plain[0]
        << "\n";
    out.flush();
    return kExitPass;
}

}  // namespace

QString scopeCliUsage() {
    return QStringLiteral(
        "  velmora-cli scope record --port DEV [port options] --vars I,J,... (up to 8 of 0..63)\n"
        "                    --interval 100ms|1s|10s --duration SECONDS --out FILE.dat [--csv FILE.csv]\n"
        "  velmora-cli scope export FILE.dat --csv OUT.csv\n"
        "  velmora-cli scope recover OUT.dat [--dir dat/temp] [--csv OUT.csv]\n");
}

int runScopeCli(const QStringList &args, const TStSwPr &defaults, QTextStream &out, QTextStream &err) {
    if (args.isEmpty()) return usageError(err, QStringLiteral("scope needs record, export or recover"));
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        out << "usage:\n" << scopeCliUsage();
        out.flush();
        return kExitPass;
    }
    QString error;
    const auto w = split(args.mid(1), &error);
    if (!w) return usageError(err, error);
    if (args[0] == QLatin1String("export")) return runExport(*w, out, err);
    if (args[0] == QLatin1String("recover")) return runRecover(*w, out, err);
    Q_UNUSED(defaults);
    return usageError(err, QStringLiteral("unknown scope command '%1'").arg(args[0]));
}
