// Renders the main window over the simulated logger into PNG files, for
// looking at the layout: rof2-screens OUTDIR. Not a test.
#include "common/mainwindowfixture.h"
#include "views/batteryindicator.h"
#include "views/servicetab.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace rof2;
using namespace rof2::test;

namespace {
// Waits 200 ms so pending paints and timers can run before grab() copies the widget, then writes
// the picture into dir under name; a failed save is not reported.
void Save(QWidget& w, const QString& dir, const QString& name) {
    QTest::qWait(200);
    w.grab().save(QDir(dir).filePath(name));
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    {
        MainWindowFixture f(true, 480);
        f.model.chargeCurrent = 0;
        f.model.voltage = 3.95;
        TFMain& w = f.Start();
        w.show();
        // A window that is not exposed only produces a warning and the pictures are still taken,
        // so the program always goes on to its next picture.
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("window not exposed: the picture may be blank");
        Save(w, out, "ordinary-records.png");
        w.resize(1000, 640);
        Save(w, out, "ordinary-records-wide.png");
        w.close();
    }
    {
        MainWindowFixture f(true, 480);
        f.model.chargeCurrent = 1.2;
        f.model.voltage = 3.80;
        // The second window starts with the word the command-line tests use as the access code,
        // and its pictures are named service-.
        TFMain& w = f.Start({"вертюн"});
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("window not exposed: the picture may be blank");
        // Calls the battery timer slot thirty times directly, so the indicator reaches its state
        // without waiting for real timer intervals.
        for (int i = 0; i < 30; ++i)
            w.Battery()->tmrAccumTimer();
        Save(w, out, "service-records.png");
        w.PC1->setCurrentWidget(w.tsAdvanced);
        Save(w, out, "service-tab.png");
        w.tsAdvanced->tmr1Timer(); // as after the 3 s gesture on the grid
        Save(w, out, "service-tab-log.png");
        // Unplugging comes after the log picture, so only the last picture shows the tab without
        // the logger.
        f.Unplug();
        Save(w, out, "service-tab-unplugged.png");
        w.close();
    }
    return 0;
}
