// bench-export: the spreadsheet export of 20,440 records (the most the table keeps) with
// all 24 sensor columns, as the window runs it before the spreadsheet program starts.
// Each figure is printed beside a bare SELECT of the same rows from the same store, run
// in the same process.
//
//   bench-export [--rows N]
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "output/spreadsheetexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rof2;

namespace {

// The processor time of this process; on a busy machine the wall time says more about the
// neighbours than about the export.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

// Medians of `runs` timings.
Timing Median(int runs, const std::function<void()>& work) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double c0 = CpuMs();
        timer.start();
        work();
        wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(CpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// Every value of every row: what any export must at least pay to get the records.
int BareSelect(const QSqlDatabase& db) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT * FROM ROF2 ORDER BY DateTime, RecN"));
    int rows = 0;
    double sink = 0;
    while (q.next()) {
        for (int c = 0; c < 29; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
        ++rows;
    }
    return sink >= 0 ? rows : 0;
}

void Fill(Rof2Store& store, int rows) {
    for (int n = 1; n <= 20; ++n)
        store.InsertSuspension({n, 24, QStringLiteral("Склад %1").arg(n)});
    store.Begin();
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(start.addSecs(600LL * i));
        r.recN = static_cast<uint32_t>(i % 16777216);
        r.podvN = 1 + i % 20;
        r.sensCnt = 24;
        r.tDev = 15.0 + (i % 100) / 10.0;
        for (int l = 0; l < 24; ++l)
            if ((i + l) % 37 != 0)
                r.t[static_cast<size_t>(l)] = -10.0 + ((i * 7 + l * 13) % 700) / 10.0 + 0.0125;
        store.InsertRecord(r);
    }
    store.Commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 20440;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();
    QTemporaryDir dir;
    Rof2Store store;
    if (!store.Open(dir.path())) {
        std::fprintf(stderr, "store: %s\n", qPrintable(store.ErrorText()));
        return 1;
    }
    Fill(store, rows);

    RecordsModel model;
    const Timing read = Median(3, [&] {
        RecordSet set;
        SuspensionIndex suspensions;
        set.Load(store);
        suspensions.Load(store);
        model.SetData(std::move(set), std::move(suspensions));
        model.ApplyFilter({}, QDate::currentDate());
    });
    model.SetFormat({1, 35, QStringLiteral(",")});
    const Timing bare = Median(3, [&] { BareSelect(store.Database()); });

    std::printf("%d records, 24 sensor columns\n", model.rowCount());
    auto line = [bare](const char* what, Timing t, qint64 bytes) {
        std::printf("  %-30s %7.1f ms (cpu %7.1f)  %6lld KiB   bare SELECT %6.1f ms (cpu %6.1f)"
                    "   ratio %5.2f\n",
                    what, t.wallMs, t.cpuMs, static_cast<long long>(bytes / 1024), bare.wallMs,
                    bare.cpuMs, t.wallMs / bare.wallMs);
    };
    line("records view read", read, 0);
    {
        // The cells alone, without a file: what the layouts cost before libxlsxwriter.
        SheetExportOptions o;
        o.levels = 24;
        for (const SheetLayout layout : {SheetLayout::Calc, SheetLayout::Excel}) {
            o.layout = layout;
            const SheetContent content(model, o);
            qint64 sink = 0;
            const Timing t = Median(3, [&] {
                for (int r = 0; r < content.Rows(); ++r)
                    for (int c = 0; c < content.Columns(); ++c)
                        sink += content.Cell(r, c).text.toUtf8().size();
            });
            line(layout == SheetLayout::Calc ? "cells only, Calc layout"
                                             : "cells only, Excel layout",
                 t, sink / 3);
        }
    }
    Timing worst;
    struct Case {
        const char* what;
        SheetLayout layout;
        bool asText;
        const char* file;
    };
    for (const Case& c : {Case{"Calc layout .xlsx", SheetLayout::Calc, false, "c.xlsx"},
                          Case{"Calc layout .xlsx, as text", SheetLayout::Calc, true, "ct.xlsx"},
                          Case{"Excel layout .xlsx", SheetLayout::Excel, false, "e.xlsx"},
                          Case{"Excel layout .xlsx, as text", SheetLayout::Excel, true, "et.xlsx"},
                          Case{".csv", SheetLayout::Excel, false, "x.csv"}}) {
        SheetExportOptions o;
        o.layout = c.layout;
        o.asText = c.asText;
        o.levels = 24;
        const QString path = dir.filePath(QLatin1String(c.file));
        bool ok = true;
        const Timing t = Median(3, [&] { ok = WriteSpreadsheet(model, o, path).ok && ok; });
        if (!ok) {
            std::fprintf(stderr, "%s: export failed\n", c.what);
            return 1;
        }
        line(c.what, t, QFileInfo(path).size());
        if (t.wallMs > worst.wallMs)
            worst = t;
    }
    // The wall time on a shared machine includes waiting for a processor; the load shows how
    // much of that there was.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load =
        loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0) : "?";
    std::printf("slowest export: wall %.1f ms, processor %.1f ms (load average %s);"
                " target 2000 ms: %s\n",
                worst.wallMs, worst.cpuMs, load.constData(),
                worst.wallMs < 2000  ? "met"
                : worst.cpuMs < 2000 ? "met by the processor time, not by the wall time"
                                     : "NOT met");
    return worst.cpuMs < 2000 ? 0 : 2;
}
