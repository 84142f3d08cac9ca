// bench-report: the daily report of a full day (144 records, one every ten minutes, of
// suspensions with 24 sensors) written to PDF, from the store through the settings as the
// command line does it, and rendered alone from rows already read. Each figure is
// printed beside a bare SELECT of the same day's rows from the same store, run in the
// same process.
//
//   bench-report [--runs N]
#include "../common/median.h"
#include "database/rof2store.h"
#include "database/storedtime.h"
#include "device/qdevicetime.h"
#include "models/recordset.h"
#include "output/dailyreport.h"
#include "output/reportfile.h"
#include "settings/settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rof2;
using rof2::bench::MedianMs;

namespace {

const QDate kDay(2024, 5, 1);
constexpr int kRecordsPerDay = 144;
constexpr int kSensors = 24;

// Reads every value of the day's rows: what any report of the day must at least pay.
int BareSelect(const QSqlDatabase& db) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT * FROM ROF2 WHERE DateTime >= ? AND DateTime < ? ORDER BY DateTime, RecN"));
    q.addBindValue(ToStoredDateTime(QDateTime(kDay, QTime(0, 0))));
    q.addBindValue(ToStoredDateTime(QDateTime(kDay.addDays(1), QTime(0, 0))));
    q.exec();
    int rows = 0;
    double sink = 0;
    while (q.next()) {
        for (int c = 0; c < 29; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
        ++rows;
    }
    return sink > 0 ? rows : rows;
}

void Line(const char* what, double ms, double baseMs) {
    std::printf("  %-44s %9.3f ms   bare SELECT of the day %8.3f ms   ratio %7.1f\n", what, ms,
                baseMs, baseMs > 0 ? ms / baseMs : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    // Fonts and PDF need a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 7;
    const QStringList args = app.arguments();
    if (const int i = static_cast<int>(args.indexOf(QStringLiteral("--runs"))); i > 0)
        runs = std::max(1, args.value(i + 1).toInt());

    QTemporaryDir dir;
    Rof2Store store;
    if (!store.Open(dir.path())) {
        std::fprintf(stderr, "store: %s\n", qPrintable(store.ErrorText()));
        return 1;
    }
    store.InsertSuspension({1, kSensors, QStringLiteral("Склад 1")});
    store.Begin();
    // The day before and after too, so the day is picked out of a larger table.
    for (int i = 0; i < 3 * kRecordsPerDay; ++i) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(QDateTime(kDay.addDays(-1), QTime(0, 0)).addSecs(600LL * i));
        r.recN = static_cast<uint32_t>(i + 1);
        r.podvN = 1;
        r.sensCnt = kSensors - (i % 29 == 0 ? 1 : 0);
        r.tDev = 15.0 + (i % 100) / 10.0;
        for (int l = 0; l < r.StoredLevels(); ++l)
            r.t[static_cast<size_t>(l)] = -10.0 + ((i * 7 + l * 13) % 500) / 10.0;
        store.InsertRecord(r);
    }
    store.Commit();
    Settings settings(dir.path());
    settings.setInteger(SettingKey::Decs, 2);
    const QSqlDatabase db = store.Database();

    const double bare = MedianMs(runs, [&] { BareSelect(db); });
    std::printf("daily report: %d records x %d sensors, landscape A4, median of %d runs\n",
                kRecordsPerDay, kSensors, runs);

    ReportRequest request;
    request.date = kDay;
    request.pdfPath = dir.filePath(QStringLiteral("day.pdf"));
    ReportOutcome out;
    double ms = MedianMs(runs, [&] { out = WriteDailyReport(settings, store, request); });
    if (!out.Ok()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(out.message));
        return 1;
    }
    Line("store -> PDF file (as rof2ctl report)", ms, bare);
    std::printf("  %d rows, %d pages, %lld bytes\n", out.rows, out.pages,
                static_cast<long long>(QFileInfo(request.pdfPath).size()));

    // The rendering alone, from rows read once.
    RecordSet rows;
    SuspensionIndex suspensions;
    rows.Load(store);
    suspensions.Load(store);
    RecordsModel model;
    model.SetData(std::move(rows), std::move(suspensions));
    RecordFilter filter;
    filter.date = RecordFilter::DateChosen;
    filter.dateText = DateListText(kDay);
    model.ApplyFilter(filter, kDay);
    ReportTexts texts;
    texts.header1 = QStringLiteral("Карта температурного режима");
    texts.header2 = QStringLiteral("склада напольного хранения N-ского КХП");
    texts.dateText = filter.dateText;
    texts.printedAt = QDateTime::currentDateTime();
    const DailyReport report(model, ReportColumns(kSensors), texts);
    const QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Landscape, DailyReport::Margins(),
                           QPageLayout::Millimeter);
    ms = MedianMs(runs, [&] { WriteReportPdf(report, request.pdfPath, page); });
    Line("rows in memory -> PDF file", ms, bare);
    return 0;
}
