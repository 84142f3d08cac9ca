// Renders the Suspensions tab of the main window with a dozen suspensions into
// PNG files, for looking at the layout: rof2-suspensions-screens OUTDIR. Not a test.
#include "common/mainwindowfixture.h"
#include "views/suspensionstab.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTest>

using namespace rof2;
using namespace rof2::test;

namespace {
void Save(QWidget& w, const QString& dir, const QString& name) {
    QTest::qWait(200);
    w.grab().save(QDir(dir).filePath(name));
}

const char* const kComments[] = {
    "Склад №1, секция А, у ворот",
    "Склад №1, секция Б",
    "Склад №2, центр, глубина 6 м",
    "Склад №2, северная стена",
    "Силос 3 \"Восток\"; замена 2024",
    "Силос 4",
    "",
    "Временная, проверка 100% датчиков",
    "Склад №3, секция В",
    "Склад №3, секция Г, у вентиляции",
    "Резерв",
    "Силос 5, новая подвеска",
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    MainWindowFixture f(true, 120);
    TFMain& w = f.Start();
    // A dozen suspensions: what the import registered, and more typed in by hand.
    const int numbers[] = {1, 2, 3, 4, 5, 7, 12, 18, 25, 101, 150, 255};
    int i = 0;
    for (int n : numbers) {
        const SuspensionRow row{n, 3 + (n * 7) % 22, QString::fromUtf8(kComments[i++])};
        if (w.Store().FindSuspension(n))
            w.Store().UpdateSuspension(n, row);
        else
            w.Store().InsertSuspension(row);
    }
    w.tsPodvs->RefreshSuspensionLists();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    w.PC1->setCurrentWidget(w.tsPodvs);
    Save(w, out, "suspensions-tab.png");
    w.resize(1000, 640);
    Save(w, out, "suspensions-tab-wide.png");

    // A new row half typed: the indicator and the navigator's save and cancel.
    SuspensionsTab& t = *w.tsPodvs;
    t.dbgPodvs->setFocus();
    t.dbgPodvs->GoToRow(5);
    QTest::mouseClick(t.DBNPodvs->ButtonAt(DbNavigator::Insert), Qt::LeftButton);
    t.Model().setData(t.Model().index(t.Model().PendingRow(), 0), "30", Qt::EditRole);
    t.Model().setData(t.Model().index(t.Model().PendingRow(), 1), "12", Qt::EditRole);
    Save(w, out, "suspensions-tab-inserting.png");
    w.close();
    return 0;
}
