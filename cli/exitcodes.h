#pragma once
// Exit status of velmora-cli (the README has the same table).
enum CliExit {
    kExitPass = 0,
    kExitUsage = 2,  // bad arguments, bad sequence file, or a port that cannot be opened
    kExitNoAnswer = 3,
    kExitCrc = 4,
    kExitModbus = 5,  // an exception answer, or an answer that does not fit the request
    kExitOther = 6,
    kExitPortLost = 7,  // the port failed while in use (adapter unplugged)
    kExitOutput = 8     // standard output could not be written
};
