// velmora-cli: Command Single, Command Sequence and the Scope from the command line, on the program's
// own link, and the parameter-file commands.
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "cli/clioptions.h"
#include "cli/paramscli.h"
#include "cli/scopecli.h"
#include "cli/sequence_cli.h"
#include "cli/singlecommand.h"
#include "core/settings.h"
#include "core/tfmpublic.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        (args.isEmpty() ? err : out) << cliUsage();
        return args.isEmpty() ? kExitUsage : 0;
    }

    if (args[0] == QLatin1String("params")) return runParamsCli(args.mid(1), out, err);

    const TStSwPr defaults = loadSettings(cfg::CONFIG_FILE, QDir::currentPath());
    if (args[0] == QLatin1String("scope")) return runScopeCli(args.mid(1), defaults, out, err);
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
        return runSequenceCli(g, pub, o->seqFile, o->durationSeconds, out, err);
    }
    return runSingleCommand(*o, out, err);
}
