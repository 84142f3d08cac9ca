/*
 * Parses the program's arguments into a CommandLine. Its own options are read, options that Qt
 * handles itself are skipped together with their values, and anything that does not look like an
 * option is collected as an argument. Service mode is decided only after the loop, from the
 * collected arguments. The file also builds the help and version texts and turns argv into
 * QStrings.
 */
#include "app/commandline.h"
#include "settings/installsettings.h"

#include <array>

namespace rof2 {

namespace {

// Options read by QGuiApplication, QApplication and the X11 platform plugin, which take them
// out of argv themselves. Qt accepts each with one or two leading dashes.
constexpr std::array kQtOptionsWithValue = {
    "-platform",
    "-platformpluginpath",
    "-platformtheme",
    "-plugin",
    "-qwindowgeometry",
    "-geometry",
    "-qwindowtitle",
    "-title",
    "-qwindowicon",
    "-icon",
    "-session",
    "-style",
    "-stylesheet",
    "-display",
    "-name",
    "-visual",
};
// These Qt options take no value, so the argument after them stays in play.
constexpr std::array kQtFlags = {
    "-reverse", "-testability", "-widgetcount", "-sync", "-nograb", "-dograb",
};
// These are name=value options in a single argument, matched by prefix; "-style=fusion" matches
// "-style=".
constexpr std::array kQtOptionsWithAssignment = {"-style=", "-stylesheet=", "-qmljsdebugger="};

const QString kDataDirNeedsFolder =
    QStringLiteral("для параметра --data-dir нужна папка: --data-dir ПАПКА");

// "--platform" is read as "-platform".
QString singleDash(const QString& arg) {
    // Example: "--style" becomes "-style", while "-style" and "-" are unchanged.
    return arg.startsWith(u"--") ? arg.mid(1) : arg;
}

// The match is on the whole text and is case-sensitive, so "-Style" is not one of Qt's options.
template <std::size_t N> bool isOneOf(const QString& arg, const std::array<const char*, N>& names) {
    for (const char* name : names) {
        if (arg == QLatin1StringView(name)) {
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool startsWithOneOf(const QString& arg, const std::array<const char*, N>& prefixes) {
    for (const char* prefix : prefixes) {
        if (arg.startsWith(QLatin1StringView(prefix))) {
            return true;
        }
    }
    return false;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& args, const QString& serviceCode) {
    CommandLine result;
    // After "--" every argument, even "--help", is collected as an argument.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An access code chosen with a leading dash is still the code, not an option.
        const bool isCode = InstallSettings::IsServiceAccessCode(arg, serviceCode);
        // The code check comes before any option test, and a lone "-" is also an argument.
        if (optionsEnded || isCode || !arg.startsWith(u'-') || arg == u"-") {
            result.arguments << arg;
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--simulate") {
            result.simulate = true;
        } else if (arg == u"--help") {
            result.help = true;
        } else if (arg == u"--version") {
            result.version = true;
        } else if (arg == u"--data-dir") {
            // A missing or empty next argument stops parsing at once, and the result carries the
            // error.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                result.error = kDataDirNeedsFolder;
                return result;
            }
            // The pre-increment uses up the value: "--data-dir /srv/rof" sets dataDir to
            // "/srv/rof" and the loop moves on past it.
            result.dataDir = args[++i];
        } else if (arg.startsWith(u"--data-dir=")) {
            result.dataDir = arg.mid(QStringLiteral("--data-dir=").size());
            if (result.dataDir.isEmpty()) {
                result.error = kDataDirNeedsFolder;
                return result;
            }
        } else if (isOneOf(singleDash(arg), kQtOptionsWithValue)) {
            // If the option is the last argument, i goes past the end and the loop simply ends.
            ++i; // its value belongs to Qt too
        } else if (isOneOf(singleDash(arg), kQtFlags) ||
                   startsWithOneOf(singleDash(arg), kQtOptionsWithAssignment)) {
            // Qt's; nothing more to take.
        } else {
            // The first unknown option stops parsing; the arguments after it are not looked at.
            result.error = QStringLiteral("неизвестный параметр %1 (см. --help)").arg(arg);
            return result;
        }
    }
    // Example: the code followed by "extra" leaves two arguments, so service mode stays off.
    result.serviceMode = result.arguments.size() == 1 && InstallSettings::IsServiceAccessCode(
                                                             result.arguments.front(), serviceCode);
    return result;
}

QStringList CommandLine::fromArgv(int argc, const char* const* argv) {
    QStringList args;
    // Index 0 is the program name and is skipped.
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

QString CommandLine::usage(const QString& program) {
    // The option names stay as they are typed; everything a user reads is Russian.
    return QStringLiteral(
               "Использование: %1 [параметры] [код доступа]\n"
               "\n"
               "Сервис для РОФ-2: чтение регистратора температуры, база измерений, часы.\n"
               "Код доступа, если он единственный аргумент, включает сервисный режим.\n"
               "\n"
               "Параметры:\n"
               "  --simulate        работать с моделью регистратора вместо устройства USB\n"
               "  --data-dir ПАПКА  папка базы данных и файла ROF2.ini\n"
               "  --help            показать эту справку и выйти\n"
               "  --version         показать версию и выйти\n"
               "  --                дальше только аргументы, не параметры\n"
               "\n"
               "Принимаются и параметры Qt (-platform, -style, -geometry и другие).\n")
        .arg(program);
}

// %1 and %2 are filled in order, and the trailing newline ends the printed line.
QString CommandLine::versionText(const QString& program, const QString& version) {
    return QStringLiteral("%1, версия %2\n").arg(program, version);
}

} // namespace rof2
