// bench-graph: 20,440 records of one suspension drawn as the temperature graph, beside a
// bare SELECT of the same rows in the same process on the same store. The target is
// a plot in under 200 ms: the user chooses a suspension and sees its line.
//
//   bench-graph [--rows N] [--levels N]
#include "../common/median.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "models/optionmodel.h"
#include "output/graphchart.h"
#include "output/graphpicture.h"
#include "output/graphseries.h"
#include "views/graphtab.h"
#include "views/graphview.h"
#include "views/recordstab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rof2;
using rof2::bench::MedianMs;

namespace {

constexpr double kTargetMs = 200;
constexpr int kSuspension = 7;

// Every value of every row of the suspension: what any drawing of them must at least pay.
int BareSelect(const QSqlDatabase& db) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM ROF2 WHERE PodvN = ? ORDER BY DateTime, RecN"));
    q.addBindValue(kSuspension);
    q.exec();
    int rows = 0;
    double sink = 0;
    while (q.next()) {
        for (int c = 0; c < 29; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
        ++rows;
    }
    return sink >= 0 ? rows : 0;
}

void Fill(Rof2Store& store, int rows, int levels) {
    store.InsertSuspension({kSuspension, levels, QStringLiteral("Силос 7")});
    store.Begin();
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(start.addSecs(3600LL * i)); // hourly: over two years
        r.recN = static_cast<uint32_t>(i + 1);
        r.podvN = kSuspension;
        r.sensCnt = levels;
        r.tDev = 15.0;
        for (int l = 0; l < levels; ++l)
            if ((i + l) % 53 != 0) // a missing sensor now and then
                r.t[static_cast<size_t>(l)] = 5.0 + l + ((i * 7 + l * 13) % 200) / 20.0;
        store.InsertRecord(r);
    }
    store.Commit();
}

void Line(const char* what, int points, double ms, double baseMs) {
    std::printf("  %-46s %7d points %9.3f ms   bare SELECT %8.3f ms   ratio %6.2f\n", what, points,
                ms, baseMs, baseMs > 0 ? ms / baseMs : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 20440;
    int levels = 12;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--levels"))
            levels = std::clamp(args[i + 1].toInt(), 1, kMaxLevels);
    }

    QTemporaryDir dir;
    Rof2Store store;
    if (!store.Open(dir.path())) {
        std::fprintf(stderr, "store: %s\n", qPrintable(store.ErrorText()));
        return 1;
    }
    Fill(store, rows, levels);
    const QSqlDatabase db = store.Database();
    std::printf("%d records of suspension %d, %d levels, hourly\n", rows, kSuspension, levels);
    const double bare = MedianMs(5, [&](int) { BareSelect(db); });

    // The output layer alone: the lines from the rows in memory, laid out and painted.
    RecordSet set;
    set.Load(store);
    RecordFilter filter;
    filter.suspension = RecordFilter::SuspensionChosen;
    filter.suspensionText = QString::number(kSuspension);
    const std::vector<int> shown = set.Filter(filter, QDate::currentDate());
    int points = 0;
    double ms = MedianMs(5, [&](int) {
        points = static_cast<int>(BuildGraphLines(set, shown, 1, levels)[0].points.size());
    });
    Line("lines of level 1 from the rows", points, ms, bare);
    GraphChart chart;
    ms = MedianMs(5, [&](int) {
        chart.SetLines(BuildGraphLines(set, shown, 1, levels), false);
        RenderGraph(chart, QSize(1200, 700));
    });
    Line("level 1: lines + layout + paint 1200x700", points, ms, bare);
    const double oneLevel = ms;
    int all = 0;
    ms = MedianMs(3, [&](int) {
        const std::vector<GraphLine> lines = BuildGraphLines(set, shown, kAllLevels, levels);
        all = 0;
        for (const GraphLine& l : lines)
            all += static_cast<int>(l.points.size());
        chart.SetLines(lines, true);
        RenderGraph(chart, QSize(1200, 700));
    });
    Line("all levels: lines + layout + paint 1200x700", all, ms, bare);

    // The tab as the user meets it: choosing the suspension re-filters the records view,
    // draws the line and paints the chart view.
    OptionModel options;
    RecordsTab records(options);
    records.SetStore(&store);
    records.ServiceMode = true;
    records.tsRecordsShow();
    records.FillSuspensionList({kSuspension});
    records.rgFiltPodv->SetItemIndex(2);
    GraphTab tab(records, options);
    tab.FillSuspensionList({kSuspension});
    tab.resize(1200, 760);
    tab.show();
    QApplication::processEvents();
    ms = MedianMs(5, [&](int) {
        tab.Plot();
        QApplication::processEvents();
        tab.Chart1View->viewport()->repaint();
    });
    Line("the tab: plot (filter + lines) + paint", points, ms, bare);
    const double tabMs = ms;

    const bool ok = oneLevel < kTargetMs && tabMs < kTargetMs;
    std::printf("target: a plot of one level under %.0f ms: %s\n", kTargetMs,
                ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
