// velmora-cli: Command Single, Command Sequence and the Scope from the command line, on the program's
// own link, and the parameter-file commands.
#include "cli/clicommand.h"

int main(int argc, char *argv[]) {
    return runCliProgram(argc, argv);
}
