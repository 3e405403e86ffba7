#pragma once
// The whole of velmora-cli: its commands from the program's arguments to its exit status.
#include "params/drivelinktiming.h"
#include "scope/scopetiming.h"

// The pacing the commands give the Scope's acquisition and the drive link: the program's own values
// by default. A test build of the program passes shorter ones.
struct CliTiming {
    ScopeTiming scope;
    DriveLinkTiming drive;
};

// The program: the command its arguments name, to its end. Returns the process's exit status.
int runCliProgram(int argc, char *argv[], const CliTiming &timing = {});
