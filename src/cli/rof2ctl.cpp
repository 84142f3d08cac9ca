// rof2ctl: the command-line companion of the service program.
#include "cli/dispatcher.h"

#include <QGuiApplication>
#include <QStringList>

#include <clocale>
#include <cstring>
#include <langinfo.h>

int main(int argc, char** argv) {
    // The report lays text out in fonts, which only a GUI application has; rof2ctl shows
    // no window, so it never needs a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The texts are written as UTF-8 whatever the locale; the C library is told so for
    // the few it formats itself.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication::setApplicationName(QStringLiteral("rof2ctl"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return rof2::cli::RunCli(args, QStringLiteral(ROF2_VERSION));
}
