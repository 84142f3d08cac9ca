#include "settingstests.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // A plain QCoreApplication: the settings library must work without a GUI application.
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runIniFileTests(argc, argv);
    failures += runSettingsTests(argc, argv);
    failures += runInstallSettingsTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
