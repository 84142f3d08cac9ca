#include "app/commandline.h"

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
constexpr std::array kQtFlags = {
    "-reverse", "-testability", "-widgetcount", "-sync", "-nograb", "-dograb",
};
constexpr std::array kQtOptionsWithAssignment = {"-style=", "-stylesheet=", "-qmljsdebugger="};

// "--platform" is read as "-platform".
QString singleDash(const QString& arg) {
    return arg.startsWith(u"--") ? arg.mid(1) : arg;
}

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
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An access code chosen with a leading dash is still the code, not an option.
        const bool isCode = !serviceCode.isEmpty() && arg == serviceCode;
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
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                result.error = QStringLiteral("option --data-dir needs a folder: --data-dir DIR");
                return result;
            }
            result.dataDir = args[++i];
        } else if (arg.startsWith(u"--data-dir=")) {
            result.dataDir = arg.mid(QStringLiteral("--data-dir=").size());
            if (result.dataDir.isEmpty()) {
                result.error = QStringLiteral("option --data-dir needs a folder: --data-dir DIR");
                return result;
            }
        } else if (isOneOf(singleDash(arg), kQtOptionsWithValue)) {
            ++i; // its value belongs to Qt too
        } else if (isOneOf(singleDash(arg), kQtFlags) ||
                   startsWithOneOf(singleDash(arg), kQtOptionsWithAssignment)) {
            // Qt's; nothing more to take.
        } else {
            result.error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
            return result;
        }
    }
    result.serviceMode = !serviceCode.isEmpty() && result.arguments.size() == 1 &&
                         result.arguments.front() == serviceCode;
    return result;
}

QStringList CommandLine::fromArgv(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

QString CommandLine::usage(const QString& program) {
    return QStringLiteral("Usage: %1 [options] [access code]\n"
                          "\n"
                          "Options:\n"
                          "  --simulate       work with the simulated logger instead of USB\n"
                          "  --data-dir DIR   folder of the database and of ROF2.ini\n"
                          "  --help           show this text and exit\n"
                          "  --version        show the version and exit\n"
                          "\n"
                          "Qt's own options (-platform, -style, -geometry, ...) are accepted.\n")
        .arg(program);
}

} // namespace rof2
