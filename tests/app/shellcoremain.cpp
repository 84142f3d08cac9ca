#include "shellcoretests.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char** argv) {
    // A plain QCoreApplication: the core of the shell must work without a GUI application.
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kInstanceChildOption) == 0) {
        return runInstanceChild(argc, argv);
    }
    int failures = 0;
    failures += runCommandLineTests(argc, argv);
    failures += runSingleInstanceTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
