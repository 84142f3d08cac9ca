#pragma once

#include <QString>
#include <QStringList>

namespace rof2 {

// The program's command line. Its own options (--simulate, --data-dir DIR, --help,
// --version) and the options Qt consumes itself (-platform NAME, -style NAME, -geometry G, ...)
// are taken out first; service mode is then on when exactly one argument is left and it equals
// the service access code exactly (case-sensitive, whole text).
struct CommandLine {
    bool simulate = false;
    bool help = false;
    bool version = false;
    QString dataDir;       // empty: the default data folder
    QStringList arguments; // what is left once the options are taken out
    bool serviceMode = false;
    QString error; // set when the command line cannot be used; the program stops

    bool ok() const { return error.isEmpty(); }

    // args without the program name (QCoreApplication::arguments() minus its first entry, or
    // argv from 1 on). An empty serviceCode switches service mode off for good.
    static CommandLine parse(const QStringList& args, const QString& serviceCode);
    // argv as main() receives it.
    static QStringList fromArgv(int argc, const char* const* argv);

    // Text for --help; program is the name the program was started by.
    static QString usage(const QString& program);
    // Text for --version.
    static QString versionText(const QString& program, const QString& version);
};

} // namespace rof2
