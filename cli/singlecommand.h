#pragma once
// velmora-cli read / write: one Command Single exchange over the shared link, printed as the window logs it.
#include <QTextStream>

#include "cli/clioptions.h"

#include "cli/exitcodes.h"

// Exit status of a finished exchange.
int exitCodeOf(SLONG RX_CHK_RS);

int runSingleCommand(const CliOptions &o, QTextStream &out, QTextStream &err);
