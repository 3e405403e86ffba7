#pragma once
// The command-line run of a sequence file: the chosen rows, cyclically, on the program's own link.
#include <QString>
#include <QTextStream>

#include "core/globals.h"

class TfmPublic;

// Loads and checks `seqFile` (a bad row: names it and its check text on `err`, returns 2, sends
// nothing), opens the port from g.StSwPr (failure: the port's message, returns 2), runs until
// `durationSeconds` (positive, finite) have passed or SIGINT, SIGTERM or SIGHUP arrives, then prints
// "sent=N modbus_errors=N crc_errors=N timeouts=N overlaps=N" on `out` and returns 0. A port lost
// during the run stops it at once: the summary, then the port's message on `err`, returns 7.
// With `stats` the line statistics follow the summary (lineStatsLine). Needs a running
// QCoreApplication on the calling thread.
int runSequenceCli(Globals &g, TfmPublic &pub, const QString &seqFile, double durationSeconds,
                   QTextStream &out, QTextStream &err, bool stats = false);
