#pragma once
// velmora-cli read / write: one Command Single exchange over the shared link, printed as the window logs it.
#include <QTextStream>

#include "cli/clioptions.h"

// Exit status of a finished exchange.
enum CliExit {
    kExitPass = 0,
    kExitUsage = 2,
    kExitNoAnswer = 3,
    kExitCrc = 4,
    kExitModbus = 5,
    kExitOther = 6
};

int exitCodeOf(SLONG RX_CHK_RS);

int runSingleCommand(const CliOptions &o, QTextStream &out, QTextStream &err);
