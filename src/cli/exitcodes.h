#pragma once
// What rof2ctl ends with, so that a script can tell the failures apart.
#include <QString>

namespace rof2::cli {

enum ExitCode : int {
    kExitOk = 0,
    // The command ran, but not all of it could be done: the logger's memory was not
    // cleared because it still holds records the database lacks, a correction was not
    // taken, a clock reply could not be read.
    kExitIncomplete = 1,
    kExitUsage = 2,         // unknown command or option, a bad value
    kExitNoLogger = 3,      // no logger on the bus
    kExitLink = 4,          // the logger is there but an exchange or the opening failed
    kExitDatabase = 5,      // the database is missing, held by another program or refused
    kExitDenied = 6,        // a service operation without the service access code
    kExitInterrupted = 130, // Ctrl+C or SIGTERM: what was read is kept
};

// The list of the codes for --help, one per line.
QString ExitCodesHelp();

} // namespace rof2::cli
