#pragma once
// velmora-cli params read-all / params write: the drive link's sequencer without a window.
#include <QStringList>
#include <QTextStream>

// "read-all --port DEV [port options] --out FILE.xml [--fast] [--template FILE]" and
// "write --port DEV [port options] FILE.xml" (args without "params"). Progress goes to `err`:
// a bar redrawn in place when `errIsTerminal`, plain lines otherwise. Returns a CliExit status.
int runParamsDriveCli(const QStringList &args, QTextStream &out, QTextStream &err, bool errIsTerminal);

QString paramsDriveUsage();
