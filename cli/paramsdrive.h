#pragma once
// velmora-cli params read-all / params write: the drive link's sequencer without a window.
#include <QStringList>
#include <QTextStream>

#include "core/globals.h"
#include "link/linestats.h"
#include "params/drivelinktiming.h"
#include "params/paratable.h"

// "read-all --port DEV [port options] --out FILE.xml [--fast] [--template FILE]" and
// "write --port DEV [port options] FILE.xml" (args without "params"). Progress goes to `err`:
// a bar redrawn in place when `errIsTerminal`, plain lines otherwise. `timing` paces the drive link.
// Returns a CliExit status.
int runParamsDriveCli(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal,
                      const DriveLinkTiming &timing = {});

QString paramsDriveUsage();

// Connects to the drive on `port`, identifies it and reads every parameter into *table (progress on
// `err`). kExitPass, or the CliExit status of the failure after saying why on `err`, followed by
// `leftBehind` (what the failure leaves as it was). `lineStats`, when given, receives the line's
// counts as the read ends.
int readDriveTable(const TStSwPr &port, bool fast, ParaTable *table, QTextStream &err, bool terminal,
                   const QString &leftBehind = {}, const DriveLinkTiming &timing = {},
                   LineStats::Counts *lineStats = nullptr);

// Saves `table`, read from the drive, as paraFileName(chosen) filled into `templateBytes`. When that
// fails (disk full, the folder gone), the table is saved under `rescueDir` instead, so that the read
// is not lost, and `err` gives that path. kExitPass (`out` says where the table went) or kExitSave.
int saveReadTable(const ParaTable &table, const QByteArray &templateBytes, const QString &chosen,
                  const QString &rescueDir, QTextStream &out, QTextStream &err);
