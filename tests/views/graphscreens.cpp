// Renders the Graph tab with a day and with a month of readings into PNG files, for a look
// at the axes and their labels: rof2-graph-screens OUTDIR [WIDTHxHEIGHT]. Not a test.
// `rof2-graph-screens --fill DATADIR DAYS` fills a data folder's database with DAYS days of
// readings of suspensions 3 (8 sensors) and 5 (24 sensors) instead, for a look at the window.
#include "output/graphseries.h"
#include "viewfixture.h"
#include "views/graphtab.h"
#include "views/graphview.h"

#include <QDir>
#include <QLayout>

#include <cmath>

using namespace rof2;
using namespace rof2::test;

namespace {

// Grain warming slowly through the day, the deeper levels colder, a sensor lost now and then.
void Fill(Rof2Store& store, const QDateTime& end, int days, int minutes) {
    store.InsertSuspension({3, 8, QStringLiteral("Склад №1")});
    store.InsertSuspension({5, 24, QStringLiteral("Силос 5")});
    store.Begin();
    const QDateTime start = end.addDays(-days);
    uint32_t recN = 0;
    for (QDateTime t = start; t < end; t = t.addSecs(60LL * minutes)) {
        for (int podvN : {3, 5}) {
            RecordBlock r;
            r.dateTime = At(t);
            r.recN = ++recN;
            r.podvN = podvN;
            r.sensCnt = podvN == 3 ? 8 : 24;
            r.tDev = 14.0;
            const double hours = start.secsTo(t) / 3600.0;
            for (int l = 0; l < r.sensCnt; ++l)
                if ((recN + static_cast<uint32_t>(l)) % 41 != 0)
                    r.t[static_cast<size_t>(l)] =
                        8.0 + 0.4 * l + 0.05 * hours + 1.5 * std::sin(hours / 24 * 6.283 + l);
            store.InsertRecord(r);
        }
    }
    store.Commit();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 3 && args[1] == QLatin1String("--fill")) {
        Rof2Store store;
        if (!store.Open(args[2], Rof2Store::FolderMode::MustExist)) {
            qWarning("%s", qPrintable(store.ErrorText()));
            return 1;
        }
        const int days = args[3].toInt();
        Fill(store, QDateTime::currentDateTime(), days, days > 3 ? 60 : 10);
        return 0;
    }
    const QString out = args.size() > 1 ? args[1] : QDir::currentPath();
    QSize size(900, 520);
    if (args.size() > 2) {
        const QStringList wh = args[2].split(QLatin1Char('x'));
        size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
    }
    for (auto [days, name] : {std::pair{1, "day"}, std::pair{30, "month"}}) {
        for (int level : {1, kAllLevels}) {
            ViewFixture f;
            f.tab.ServiceMode = true;
            Fill(f.store, f.now, days, days > 3 ? 60 : 10);
            f.Refresh();
            f.tab.FillSuspensionList({3, 5});
            GraphTab graph(f.tab, f.options);
            graph.FillSuspensionList({3, 5});
            f.tab.rgFiltPodv->SetItemIndex(2);
            graph.resize(size);
            graph.show();
            QTest::qWait(100);
            if (level == kAllLevels) { // the 24 levels of suspension 5
                graph.cbbPodvNum->setCurrentIndex(1);
                graph.Plot();
            }
            graph.cbbSensNum->setCurrentIndex(graph.cbbSensNum->findData(level));
            graph.Plot();
            QTest::qWait(200);
            graph.grab().save(QDir(out).filePath(
                QStringLiteral("graph-%1-%2.png").arg(name, level ? "level1" : "all")));
        }
    }
    return 0;
}
