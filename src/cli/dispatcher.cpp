/*
 * Holds the table of rof2ctl commands, finds a command by its name and builds the general help and
 * each command's help from that table. RunCli first takes the global options out of the arguments
 * and builds the session from them. Only then does it take the command name, so a bad global
 * option fails before any lookup. Help and version are answered without running anything.
 * Otherwise the session learns the command's name, and the command's run function gets the
 * arguments that are left.
 */
#include "cli/dispatcher.h"

#include "cli/command.h"
#include "cli/exitcodes.h"

namespace rof2::cli {

namespace {

// Shared by the full help and by each command's help, so both list the same global options.
const QString kGlobalHelp = QStringLiteral(
    "Общие параметры (в любом месте командной строки):\n"
    "  --data-dir DIR  папка данных (база данных и ROF2.ini); без него ROF2_DATA_DIR,\n"
    "                  иначе папка данных компьютера (DataDir в install.ini),\n"
    "                  иначе ~/.local/share/rof2-service, как у окна программы\n"
    "  --simulate      работать с имитатором РОФ-2 (хранится в папке данных)\n"
    "  --trace         выводить обмен с РОФ-2 байт за байтом в stderr\n"
    "  --json          выводить результат одним объектом JSON в stdout\n"
    "  --help          эта справка; КОМАНДА --help: справка по команде\n"
    "  --version       версия программы\n");

} // namespace

// Names the running command in the hint. It relies on RunCli having called SetCommandName before
// the command's run function.
int UsageError(CliSession& session, const QString& why) {
    return session.Fail(kExitUsage,
                        QStringLiteral("%1 (rof2ctl %2 --help)").arg(why, session.CommandName()));
}

// The array is built once, on the first call. Each entry points at the static Command that its
// function returns, so the pointers stay valid for the whole run.
std::span<const Command* const> Commands() {
    // The table of commands. To add one: write cmd_NAME.cpp with a function that
    // returns its Command (name, synopsis, summary, details, run), declare the
    // function in command.h and add one line here. The help and the dispatch
    // follow from this table; the library picks the new file up by itself
    // (src/cli/CMakeLists.txt globs the folder).
    static const Command* const table[] = {
        &InfoCommand(),        // cmd_info.cpp
        &ImportCommand(),      // cmd_import.cpp
        &ClockCommand(),       // cmd_clock.cpp
        &RecordsCommand(),     // cmd_records.cpp
        &SuspensionsCommand(), // cmd_suspensions.cpp
        &ReportCommand(),      // cmd_report.cpp
        &ExportCommand(),      // cmd_export.cpp
        &GraphCommand(),       // cmd_graph.cpp
        &WatchCommand(),       // cmd_watch.cpp
        &MigrateCommand(),     // cmd_migrate.cpp
    };
    return table;
}

// Exact, case-sensitive comparison, and the first match wins. An unknown name gives nullptr, which
// RunCli reports as a usage error.
const Command* FindCommand(const QString& name) {
    for (const Command* c : Commands())
        if (c->name == name)
            return c;
    return nullptr;
}

QString UsageText() {
    QString text = QStringLiteral("Использование: rof2ctl [общие параметры] КОМАНДА [параметры]\n\n"
                                  "Командная строка сервиса для РОФ-2: чтение записей, время, "
                                  "состояние РОФ-2 и база данных без окна.\n\nКоманды:\n");
    for (const Command* c : Commands()) {
        // An empty synopsis adds no trailing space after the name.
        const QString call =
            c->name + (c->synopsis.isEmpty() ? QString() : QLatin1Char(' ') + c->synopsis);
        text += QStringLiteral("  %1\n      %2\n").arg(call, c->summary);
    }
    text +=
        QLatin1Char('\n') + kGlobalHelp + QStringLiteral("\nКоды завершения:\n") + ExitCodesHelp();
    return text;
}

QString CommandHelp(const Command& c) {
    QString text = QStringLiteral("Использование: rof2ctl [общие параметры] %1 %2\n\n%3\n")
                       .arg(c.name, c.synopsis, c.summary);
    // The details lines are optional, and a blank line separates them from the summary.
    if (!c.details.isEmpty())
        text += QLatin1Char('\n') + c.details;
    text +=
        QLatin1Char('\n') + kGlobalHelp + QStringLiteral("\nКоды завершения:\n") + ExitCodesHelp();
    return text;
}

int RunCli(const QStringList& argv, const QString& version) {
    Arguments args(argv);
    GlobalOptions options;
    // The global options are taken out before the command name, so they never reach a command's
    // own Arguments checks.
    options.simulate = args.TakeFlag(QStringLiteral("--simulate"));
    options.trace = args.TakeFlag(QStringLiteral("--trace"));
    options.json = args.TakeFlag(QStringLiteral("--json"));
    const std::optional<QString> dataDir = args.TakeValue(QStringLiteral("--data-dir"));
    // Uses a bitwise | rather than ||, so both --help and -h are always taken out. With ||, a
    // leftover -h would reach the command as an unknown argument.
    const bool help = args.TakeFlag(QStringLiteral("--help")) | args.TakeFlag(QStringLiteral("-h"));
    const bool showVersion = args.TakeFlag(QStringLiteral("--version"));
    // An empty --data-dir is only recorded here. It is reported below, after the session exists,
    // because the session is what reports failures.
    if (dataDir) {
        if (dataDir->isEmpty())
            args.SetError(QStringLiteral("пустое значение --data-dir"));
        options.dataDir = *dataDir;
    }
    CliSession session(options);
    if (!args.Error().isEmpty())
        return session.Fail(kExitUsage, args.Error() + QStringLiteral(" (rof2ctl --help)"));

    const std::optional<QString> name = args.TakePositional();
    // --version answers only when no command is given. After a command name it is taken out and
    // has no effect.
    if (showVersion && !name) {
        CliSession::Line(QStringLiteral("rof2ctl ") + version);
        return kExitOk;
    }
    // With no command, the full help is printed either way. It ends with code 0 if --help asked
    // for it, and with kExitUsage otherwise.
    if (!name) {
        if (help) {
            CliSession::Out(UsageText());
            return kExitOk;
        }
        CliSession::Out(UsageText());
        return session.Fail(kExitUsage, QStringLiteral("не указана команда"));
    }
    const Command* command = FindCommand(*name);
    if (!command)
        return session.Fail(kExitUsage,
                            QStringLiteral("неизвестная команда %1 (rof2ctl --help)").arg(*name));
    // The lookup comes first, so an unknown command gives an error even together with --help.
    if (help) {
        CliSession::Out(CommandHelp(*command));
        return kExitOk;
    }
    // Set before run, so that UsageError inside the command can name it in its hint.
    session.SetCommandName(command->name);
    return command->run(session, args);
}

} // namespace rof2::cli
