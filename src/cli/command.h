#pragma once
// One command of rof2ctl: its name, how it is called, what it does, and the
// function that runs it. Each command lives in a file of its own (cmd_*.cpp)
// and is listed once in the dispatcher's table (dispatcher.cpp).
#include "cli/arguments.h"
#include "cli/clisession.h"

#include <QString>

namespace rof2::cli {

struct Command {
    QString name;     // the first word after the global options
    QString synopsis; // the arguments, for the help: "[--clear]"
    QString summary;  // one line of help, in Russian
    QString details;  // further lines for `rof2ctl COMMAND --help`; may be empty
    // Runs the command on the arguments after its name (global options already
    // taken out); returns the exit code. A bad argument is reported through
    // session.Fail(kExitUsage, ...) before anything is opened.
    int (*run)(CliSession& session, Arguments& args) = nullptr;
};

// Reports a bad argument of the running command (with a pointer to its help)
// and returns kExitUsage.
int UsageError(CliSession& session, const QString& why);

// The commands (one file each).
const Command& InfoCommand();
const Command& ImportCommand();
const Command& ClockCommand();
const Command& RecordsCommand();
const Command& SuspensionsCommand();
const Command& ReportCommand();
const Command& ExportCommand();
const Command& GraphCommand();
const Command& WatchCommand();
const Command& MigrateCommand();

} // namespace rof2::cli
