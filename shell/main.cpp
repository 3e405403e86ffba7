// velmora: the desktop program. Options: --simulated-drive, --splash-ms N, --workdir DIR.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <memory>

#include "files/appdirs.h"
#include "core/globals.h"
#include "core/version.h"
#include "shell/app.h"
#ifdef VELMORA_WITH_SIM
#include "sim/drivesim.h"
#include "sim/portline.h"
#endif

namespace {

// True when Qt can show windows here: an X or Wayland display, or an explicitly chosen platform.
bool displayAvailable(int argc, char **argv) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrncmp(argv[i], "-platform=", 10) == 0) return true;
    return false;
}

// Options of the command line; --help and --version print and exit from process().
struct Options {
    QCommandLineParser parser;
    QCommandLineOption simulated{
        QStringLiteral("simulated-drive"),
        QStringLiteral("Talk to a built-in simulated drive instead of the stored port.")};
    QCommandLineOption splash{QStringLiteral("splash-ms"),
                              QStringLiteral("How long the splash window stays, in ms (default 5000)."),
                              QStringLiteral("ms"), QStringLiteral("5000")};
    QCommandLineOption workdir{
        QStringLiteral("workdir"),
        QStringLiteral("Working folder for settings and recordings (default: the current folder if it "
                       "holds config/config.ini, else ~/.local/share/velmora)."),
        QStringLiteral("dir")};
    Options() {
        parser.setApplicationDescription(
            QStringLiteral("Velmora: Modbus RTU engineering tool for AC motor drives."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(simulated);
        parser.addOption(splash);
        parser.addOption(workdir);
    }
};

bool asksForInfoOnly(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        for (const char *flag : {"-h", "--help", "--help-all", "-v", "--version"})
            if (qstrcmp(argv[i], flag) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (asksForInfoOnly(argc, argv)) {
        QCoreApplication info(argc, argv);
        QCoreApplication::setApplicationVersion(programVersion());
        Options().parser.process(info);  // prints and exits
    }
    if (!displayAvailable(argc, argv)) {
        std::fputs(
            "velmora: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
            "Start it from a desktop session, under xvfb-run, or with QT_QPA_PLATFORM=offscreen.\n",
            stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(programVersion());
    // Matches the installed launcher, so the desktop shows its icon and name for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    // The main window's close handler ends the program; hiding the splash must not.
    QApplication::setQuitOnLastWindowClosed(false);

    Options cli;
    cli.parser.process(application);
    AppOptions options;
    bool ok = false;
    options.splashMs = cli.parser.value(cli.splash).toInt(&ok);
    if (!ok || options.splashMs < 0) {
        std::fputs("velmora: --splash-ms needs a number of milliseconds, 0 or more.\n", stderr);
        return 1;
    }
    if (cli.parser.isSet(cli.workdir) && cli.parser.value(cli.workdir).isEmpty()) {
        std::fputs("velmora: --workdir needs a folder.\n", stderr);
        return 1;
    }

    // Every window finds the user's files relative to the current directory: make it the working
    // folder. The shipped files are found through Globals::DataDir.
    AppDirs dirs;
    if (const FileResult ready = enterAppDirs(cli.parser.value(cli.workdir), &dirs); !ready.ok()) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(ready.message));
        QMessageBox::critical(nullptr, PRODUCT_NAME, ready.message);
        return 1;
    }
    if (!QDir::setCurrent(dirs.workDir)) {
        const QString text =
            QStringLiteral("Cannot enter the working folder %1.").arg(QDir::toNativeSeparators(dirs.workDir));
        std::fprintf(stderr, "velmora: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, PRODUCT_NAME, text);
        return 1;
    }

#ifdef VELMORA_WITH_SIM
    std::unique_ptr<sim::DriveSim> drive;
    if (cli.parser.isSet(cli.simulated)) {
        drive = std::make_unique<sim::DriveSim>();
        QString error;
        if (!drive->start(&error)) {
            std::fprintf(stderr, "velmora: the simulated drive did not start: %s\n", qPrintable(error));
            return 1;
        }
        options.portOverride = drive->slavePath();
        options.simulatedDrive = true;
        std::fprintf(stderr, "velmora: simulated drive on %s\n", qPrintable(options.portOverride));
    }
#else
    if (cli.parser.isSet(cli.simulated)) {
        std::fputs("velmora: this build has no simulated drive (no pseudo-terminals here).\n", stderr);
        return 1;
    }
#endif

    Globals g;
    App app(g, options);
#ifdef VELMORA_WITH_SIM
    // The drive is on the line the settings of this run name, as a drive the user set up to match;
    // the Option dialog changes the program's line, not the drive's.
    if (drive) drive->setLine(sim::lineOptionsOf(g.StSwPr));
#endif
    QObject::connect(&app, &App::programEnd, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    app.start();
    return application.exec();
}
