#pragma once
// Where a run of Velmora works and where it finds the files it ships. The window program, velmora-cli
// and velmora-drive-sim all decide this at start with the one rule of decideAppDirs, so a command
// works from any folder once the program is installed, and the user's files are never the shipped ones.
#include <QString>

#include "files/safefile.h"

namespace cfg {
// The settings files of the working folder; a first start there copies the shipped ones.
inline const QString CONFIG_FILE = QStringLiteral("config/config.ini");
inline const QString CONFIG2_FILE = QStringLiteral("config/config2.ini");
}  // namespace cfg

struct AppDirs {
    enum class Origin {
        Option,         // --workdir DIR
        CurrentFolder,  // the current folder holds config/config.ini (source tree, ./run, portable folder)
        PerUser         // $XDG_DATA_HOME/velmora, by default ~/.local/share/velmora
    };
    Origin origin = Origin::CurrentFolder;
    // The user's files: config/config.ini, config/config2.ini and the scope's dat/temp. Absolute.
    QString workDir;
    // The files the program ships and the user does not edit: the language files (config/<name>.ini),
    // template/, examples/ and the user manual. <prefix>/share/velmora for an installed program (an
    // upgrade replaces them), else the working folder. Absolute.
    QString dataDir;

    QString workFile(const QString &relative) const { return workDir + QLatin1Char('/') + relative; }
    QString dataFile(const QString &relative) const { return dataDir + QLatin1Char('/') + relative; }
};

// Everything the rule looks at, so that it can be decided for any folder, home and program location.
struct AppDirsInput {
    QString option;       // the --workdir value; empty when not given
    QString currentDir;   // the process's current folder
    QString programDir;   // the folder of the program file (bin/ when installed)
    QString xdgDataHome;  // $XDG_DATA_HOME; ignored unless absolute
    QString home;         // $HOME

    // The running process's values (with or without a QCoreApplication).
    static AppDirsInput fromProcess(const QString &option);
};

// The scope's recording folder below the working folder.
inline const QString kAppRecordDir = QStringLiteral("dat/temp");

// The rule: --workdir DIR if given (relative to the current folder); else the current folder if it
// holds config/config.ini; else $XDG_DATA_HOME/velmora (default ~/.local/share/velmora). The shipped
// files are in <programDir>/../share/velmora when that folder exists (an installed program), else in
// the working folder. Looks at the disk, changes nothing.
AppDirs decideAppDirs(const AppDirsInput &in);

// Makes the working folder ready: creates it and dat/temp when missing, and checks that it can be
// written. On the first start in a folder (no config/config.ini yet) the user-editable settings
// (config/config.ini, config/config2.ini) are copied from the shipped files; later starts copy
// nothing and a file that is there is never replaced, so an upgrade keeps the user's settings. On failure the
// message names the folder and says how to choose another.
FileResult prepareWorkDir(const AppDirs &dirs);

// The folders this process entered with enterAppDirs. A process that entered none (tests, benches)
// gets the current folder for both, which is how relative names have always been resolved.
AppDirs appDirs();
// For a program's main(): decides with the process's own input, prepares the working folder and
// keeps the result for appDirs(). Called once, before any other thread exists.
FileResult enterAppDirs(const QString &option, AppDirs *entered = nullptr);
