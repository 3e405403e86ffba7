#pragma once
// velmora-cli scope record | export | recover: the Scope's acquisition and files without a window.
#include <QStringList>
#include <QTextStream>

#include "core/globals.h"
#include "scope/scopetiming.h"

// `args` are the words after "scope"; `timing` paces the acquisition of "record" and bounds its connect
// and the writing of the monitor map. Returns the process's exit status.
int runScopeCli(const QStringList &args, const TStSwPr &defaults, QTextStream &out, QTextStream &err,
                const ScopeTiming &timing = {});

QString scopeCliUsage();
