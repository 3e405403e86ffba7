#pragma once
// velmora-cli params: parameter files and the drive's parameters from the command line.
#include <QStringList>
#include <QTextStream>

#include "params/drivelinktiming.h"

// Runs "params ARGS..." (args without "params"): "compare A.xml B.xml" compares two files as
// "File1 vs File2", "compare --defaults A.xml" one file against its defaults ("File1 vs Default"),
// "compare --port DEV A.xml" the file against the drive read now ("File1 vs Drive") and
// "compare --port DEV --defaults" the drive against its defaults ("Drive vs Default"). Prints the
// compare grid's title row and rows, tab-separated, "Note" last. "read-all" and "write": see
// paramsdrive.h. `timing` paces the drive link. Returns a CliExit status (cli/exitcodes.h).
int runParamsCli(const QStringList &args, QTextStream &out, QTextStream &err,
                 const DriveLinkTiming &timing = {});

QString paramsUsage();
