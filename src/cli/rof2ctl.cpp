// rof2ctl: the command-line companion of the service program.
#include "cli/dispatcher.h"

#include <QApplication>
#include <QStringList>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <memory>

namespace {

// The report lays text out in fonts, and the graph's chart is made of graphics items of
// the widgets module: both want a GUI application (on no screen: rof2ctl shows no
// window). The other commands stay a plain core application.
bool NeedsGui(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0) {
            ++i; // its value
            continue;
        }
        if (argv[i][0] == '-')
            continue;
        return std::strcmp(argv[i], "report") == 0 || std::strcmp(argv[i], "graph") == 0;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (NeedsGui(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The texts are written as UTF-8 whatever the locale; the C library is told so for
    // the few it formats itself.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication::setApplicationName(QStringLiteral("rof2ctl"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return rof2::cli::RunCli(args, QStringLiteral(ROF2_VERSION));
}
