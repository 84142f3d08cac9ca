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
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rof2;

namespace {

double Median(int runs, const std::function<void()>& work) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        t.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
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
    const double readMs = Median(3, [&] {
        RecordSet set;
        SuspensionIndex podvs;
        set.Load(store);
        podvs.Load(store);
        model.SetData(std::move(set), std::move(podvs));
        model.ApplyFilter({}, QDate::currentDate());
    });
    model.SetFormat({1, 35, QStringLiteral(",")});
    const double bareMs = Median(3, [&] { BareSelect(store.Database()); });

    std::printf("%d records, 24 sensor columns\n", model.rowCount());
    auto line = [bareMs](const char* what, double ms, qint64 bytes) {
        std::printf("  %-36s %9.1f ms  %8lld KiB   bare SELECT %7.1f ms   ratio %5.2f\n", what, ms,
                    static_cast<long long>(bytes / 1024), bareMs, ms / bareMs);
    };
    line("records view read (store -> rows)", readMs, 0);
    double worst = 0;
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
        const double ms = Median(3, [&] { ok = WriteSpreadsheet(model, o, path).ok && ok; });
        if (!ok) {
            std::fprintf(stderr, "%s: export failed\n", c.what);
            return 1;
        }
        line(c.what, ms, QFileInfo(path).size());
        worst = std::max(worst, ms);
    }
    std::printf("slowest export %.1f ms: %s the 2000 ms target\n", worst,
                worst < 2000 ? "within" : "OVER");
    return worst < 2000 ? 0 : 2;
}
