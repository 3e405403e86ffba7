#pragma once
// Exit status of every velmora-cli command: one table (the README has the same one).
enum CliExit {
    kExitPass = 0,
    kExitDiffer = 1,  // params compare: the rows printed differ
    kExitUsage = 2,   // bad arguments, a file that cannot be read, an output folder that cannot take
                      // the file (checked before reading; the scope's recording folder), an output that
                      // is one of the inputs or another output, or a port that cannot be opened
    kExitNoAnswer = 3,
    kExitCrc = 4,
    kExitModbus = 5,     // an exception answer, or an answer that does not fit the request
    kExitOther = 6,      // a partial or overlong answer, a drive beyond the limits, params Ctrl-C
    kExitPortLost = 7,   // the port failed while in use (adapter unplugged)
    kExitOutput = 8,     // standard output could not be written
    kExitRefused = 9,    // refused before sending: a value outside its limits or not a number
    kExitMismatch = 10,  // the file does not fit the drive (drive type, model or group layout)
    kExitSave = 11       // the output file could not be saved (the message says where the data went)
};
