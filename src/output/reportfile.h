#pragma once
// The daily report written to a PDF file, from the window's "Сохранить в PDF" and
// from the command line, where there is no window: the settings file gives the
// headers, the setpoint, the decimals and the orientation, the store gives the day.
#include "output/dailyreport.h"

#include <QDate>
#include <QDateTime>
#include <QPageLayout>
#include <QString>

#include <optional>

namespace rof2 {

class Rof2Store;
class Settings;

// Writes the report into `path` on pages laid out as `page` (size and orientation; the
// margins are the report's). The file appears whole or not at all. False with the reason
// (Russian, naming the file) in `error`.
bool WriteReportPdf(const DailyReport& report, const QString& path, const QPageLayout& page,
                    QString* error = nullptr, int* pages = nullptr);

// The orientation names of the command line: "auto", "portrait", "landscape" give the
// values of the option "Ориентация бумаги" (2, 1, 0); anything else gives none.
std::optional<int> PaperOrientFromName(const QString& name);

struct ReportRequest {
    QDate date;
    QString pdfPath;
    // 0 landscape, 1 portrait, 2 automatic; none: the settings' "PaperOrient".
    std::optional<int> paperOrient;
    // The moment the report is printed at (the footer's time).
    QDateTime now = QDateTime::currentDateTime();
};

struct ReportOutcome {
    enum class Status { Written, NoRecords, StoreFailed, FileFailed };
    Status status = Status::FileFailed;
    QString message; // Russian: what was written, or why not
    int rows = 0;
    int pages = 0;
    bool Ok() const { return status == Status::Written; }
};

// The day's report from the store, as the window would print it with the date filter on
// that day and the suspension filter off. The store must be open; `settings` loaded.
ReportOutcome WriteDailyReport(const Settings& settings, Rof2Store& store,
                               const ReportRequest& request);

} // namespace rof2
