// velmora-cli on the tests' short pacing (tests/common/quicktiming.h): the program itself, for the
// tests of the command line whose checks do not depend on how long the Scope's tick or the drive
// link's pauses are.
#include "cli/clicommand.h"
#include "tests/common/quicktiming.h"

int main(int argc, char *argv[]) {
    return runCliProgram(argc, argv, CliTiming{quick::kScope, quick::kDrive});
}
