#pragma once
// velmora-cli params: parameter files from the command line.
#include <QStringList>
#include <QTextStream>

// Exit statuses of "params compare".
enum ParamsExit {
    kParamsSame = 0,        // nothing differs
    kParamsDiffer = 1,      // the rows printed differ
    kParamsBadFile = 2,     // a file cannot be read (or the arguments are wrong)
    kParamsOtherDrive = 3,  // the files belong to different drive types: nothing compared
};

// Runs "params ARGS..." (args without "params"): "compare A.xml B.xml" compares two files as
// "File1 vs File2", "compare --defaults A.xml" one file against its defaults ("File1 vs Default").
// Prints the compare grid's title row and rows, tab-separated, "Note" last.
int runParamsCli(const QStringList &args, QTextStream &out, QTextStream &err);

QString paramsUsage();
