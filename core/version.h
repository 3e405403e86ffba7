#pragma once
// The program's version: the one version of the build (the project version of the build files),
// printed by --version of every program, shown in the About dialog and used in the package name.
#include <QString>

QString programVersion();
