// bench-watch: the self-heating findings over a full records table (20,440 records),
// beside one plain pass over the same rows in memory, and beside the store's read of
// them, all in the same process. The rows come from a real store file, read by the
// store's own reader, as the tab and the command-line tool get them.
//
//   bench-watch [--rows N]
#include "../common/median.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "models/selfheating.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

using namespace rof2;
using rof2::bench::MedianMs;

namespace {

constexpr int kSuspensions = 20;
constexpr double kTargetMs = 50.0;

// Suspensions measured in turn every 10 minutes, each with its daily cycle; three warming
// spots (a nest, a layer across three cables, one whole cable) in the last days.
void Fill(Rof2Store& store, int rows) {
    store.Begin();
    const QDateTime start(QDate(2026, 6, 1), QTime(0, 0));
    const double spanDays = rows * 10.0 / 1440.0;
    for (int i = 0; i < rows; ++i) {
        RecordBlock r;
        const QDateTime t = start.addSecs(600LL * i);
        const double day = i * 10.0 / 1440.0;
        const double late = std::max(0.0, day - (spanDays - 5));
        r.dateTime = ToDeviceDateTime(t);
        r.recN = static_cast<uint32_t>(i % 16777216);
        r.podvN = 1 + i % kSuspensions;
        r.sensCnt = 3 + r.podvN % 22;
        r.tDev = 18.0;
        const double cycle = 2.0 * std::sin(2 * std::numbers::pi * (day - 0.375));
        for (int l = 0; l < r.StoredLevels(); ++l) {
            if ((i + l) % 37 == 0)
                continue; // now and then a sensor does not answer
            double v = 8.0 + 0.1 * l + cycle / (1 + l) + ((i * 7 + l * 13) % 11 - 5) / 50.0;
            if (r.podvN == 3 && (l == 4 || l == 5))
                v += 0.9 * late;
            if ((r.podvN == 7 || r.podvN == 8 || r.podvN == 9) && l == 2)
                v += 0.7 * late;
            if (r.podvN == 12)
                v += 0.6 * late;
            r.t[static_cast<size_t>(l)] = v;
        }
        store.InsertRecord(r);
    }
    store.Commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 20440;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rows"));
    if (at > 0 && at + 1 < args.size())
        rows = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    Rof2Store store;
    if (!store.Open(dir.path())) {
        std::fprintf(stderr, "store: %s\n", qPrintable(store.ErrorText()));
        return 1;
    }
    Fill(store, rows);

    std::vector<RecordRow> records;
    const double readMs = MedianMs(3, [&] {
        records.clear();
        store.ReadRecords(records);
    });

    // One pass over the same rows: every level value touched once.
    double sink = 0;
    const double passMs = MedianMs(9, [&] {
        for (const RecordRow& r : records) {
            for (double v : r.t) {
                if (HasValue(v))
                    sink += v;
            }
        }
    });

    WatchResult result;
    const WatchThresholds limits;
    const double watchMs = MedianMs(9, [&] { result = FindSelfHeating(records, limits); });

    std::printf("%d records (%d suspensions), %s\n", static_cast<int>(records.size()), kSuspensions,
                qPrintable(ThresholdsText(limits)));
    std::printf("  %-40s %9.3f ms\n", "store read (ReadRecords)", readMs);
    std::printf("  %-40s %9.3f ms\n", "one pass over the rows", passMs);
    std::printf("  %-40s %9.3f ms   ratio to one pass %6.2f   target %.0f ms: %s\n",
                "findings (FindSelfHeating)", watchMs, passMs > 0 ? watchMs / passMs : 0.0,
                kTargetMs, watchMs < kTargetMs ? "met" : "NOT met");
    // The same with a window over the whole table: every value of every row goes into a fit.
    WatchThresholds whole;
    whole.days = static_cast<int>(rows * 10.0 / 1440.0) + 2;
    const double wholeMs = MedianMs(9, [&] { FindSelfHeating(records, whole); });
    std::printf("  %-40s %9.3f ms   ratio to one pass %6.2f\n",
                qPrintable(QStringLiteral("findings, window of all %1 days").arg(whole.days)),
                wholeMs, passMs > 0 ? wholeMs / passMs : 0.0);
    std::printf("  %d levels judged, %d findings:\n", result.levelsJudged,
                static_cast<int>(result.findings.size()));
    for (const Finding& f : result.findings)
        std::printf("    %-9s susp. %-10s levels %-8s %5.2f °C/day, rise %5.2f °C\n",
                    qPrintable(KindText(f.kind)), qPrintable(SuspensionsText(f)),
                    qPrintable(LevelsText(f)), f.rate, f.rise);
    return sink == 12345.678 ? 2 : 0; // keeps the pass from being optimised away
}
