#pragma once
// velmora-cli scope record | export | recover: the Scope's acquisition and files without a window.
#include <QStringList>
#include <QTextStream>

#include "core/globals.h"

// `args` are the words after "scope". Returns the process's exit status.
int runScopeCli(const QStringList &args, const TStSwPr &defaults, QTextStream &out, QTextStream &err);

QString scopeCliUsage();
