// rof2ctl: the command-line companion of the service program.
#include "cli/dispatcher.h"

#include <QApplication>
#include <QStringList>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <memory>

int main(int argc, char** argv) {
    // The graph's chart is made of graphics items of the widgets module, which want a
    // QApplication; on the offscreen platform it needs no display. Every other command
    // runs on the plain core application.
    bool drawing = false;
    for (int i = 1; i < argc; ++i)
        drawing = drawing || std::strcmp(argv[i], "graph") == 0;
    if (drawing)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        drawing ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    // The texts are written as UTF-8 whatever the locale; the C library is told so for
    // the few it formats itself.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication::setApplicationName(QStringLiteral("rof2ctl"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return rof2::cli::RunCli(args, QStringLiteral(ROF2_VERSION));
}
