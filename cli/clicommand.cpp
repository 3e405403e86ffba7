#include "cli/clicommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include "cli/clioptions.h"
#include "cli/exitcodes.h"
#include "cli/paramscli.h"
#include "cli/scopecli.h"
#include "cli/sequence_cli.h"
#include "cli/singlecommand.h"
#include "files/appdirs.h"
#include "link/settings.h"
#include "link/tfmpublic.h"
#include "core/version.h"

namespace {

// Takes --workdir DIR (or --workdir=DIR) out of `args`, wherever it stands; no command has an option
// of that name. Returns false when it has no value.
bool takeWorkdir(QStringList &args, QString *dir) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("--workdir="))) {
            *dir = args[i].section(u'=', 1);
            args.removeAt(i);
            return !dir->isEmpty();
        }
        if (args[i] == QLatin1String("--workdir")) {
            if (i + 1 >= args.size()) return false;
            *dir = args[i + 1];
            args.remove(i, 2);
            return !dir->isEmpty();
        }
    }
    return true;
}

// The command `args` names, to its end; its exit status.
int runCommand(QStringList args, QTextStream &out, QTextStream &err, const CliTiming &timing) {
    QString workdir;
    if (!takeWorkdir(args, &workdir)) {
        err << "velmora-cli: --workdir needs a folder\n";
        return kExitUsage;
    }
    if (args.value(0) == QLatin1String("--version")) {
        out << "velmora-cli " << programVersion() << "\n";
        return 0;
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        (args.isEmpty() ? err : out) << cliUsage();
        return args.isEmpty() ? kExitUsage : 0;
    }

    // Settings and recordings in the working folder; command-line file names stay relative to the
    // current folder.
    AppDirs dirs;
    if (const FileResult ready = enterAppDirs(workdir, &dirs); !ready.ok()) {
        err << "velmora-cli: " << ready.message << "\n";
        return kExitUsage;
    }

    if (args[0] == QLatin1String("params")) return runParamsCli(args.mid(1), out, err, timing.drive);

    const TStSwPr defaults = cliSettings(dirs.workFile(cfg::CONFIG_FILE), dirs.workDir, args);
    if (args[0] == QLatin1String("scope")) return runScopeCli(args.mid(1), defaults, out, err, timing.scope);
    QString error;
    const std::optional<CliOptions> o = parseCliOptions(args, defaults, &error);
    if (!o) {
        err << "velmora-cli: " << error << "\n" << cliUsage();
        return kExitUsage;
    }
    if (o->command == CliOptions::Command::Sequence) {
        Globals g;
        g.StSwPr = o->port;
        TfmPublic pub(g);
        return runSequenceCli(g, pub, o->seqFile, o->durationSeconds, out, err, o->stats);
    }
    return runSingleCommand(*o, out, err);
}

}  // namespace

int runCliProgram(int argc, char *argv[], const CliTiming &timing) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = runCommand(app.arguments().mid(1), out, err, timing);
    // A result that did not reach standard output is no result, whatever the command made of it.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        err << "velmora-cli: standard output could not be written";
        if (out.device()) err << ": " << out.device()->errorString();
        err << "\n";
        return kExitOutput;
    }
    return status;
}
