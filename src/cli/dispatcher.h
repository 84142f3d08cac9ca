#pragma once
// The command line of rof2ctl: the global options, the command, its arguments.
#include <QString>
#include <QStringList>

#include <span>

namespace rof2::cli {

struct Command;

// Every command, in the order the help lists them.
std::span<const Command* const> Commands();
const Command* FindCommand(const QString& name);

// The whole help of `rof2ctl --help`, and the help of one command.
QString UsageText();
QString CommandHelp(const Command& command);

// Runs rof2ctl on `args` (without the program name); returns the exit code.
int RunCli(const QStringList& args, const QString& version);

} // namespace rof2::cli
