#pragma once
// The daily report: the rows of the records view (one day, in the view's order) laid
// out as a table on paper pages under a four-line title, with a footer on every page
// that numbers the pages, says when the report was printed and explains the markers.
// It paints on any paged device (a printer, the print preview, a PDF file), so what
// the preview shows, what the printer prints and what a test reads back are the same.
#include "models/recordsmodel.h"

#include <QDateTime>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;

namespace rof2 {

// One column of the report: a column of the records view and its width on screen, in
// pixels. The widths only set the proportions: the table always fills the page width.
struct ReportColumn {
    int column = 0;
    int screenWidth = 0;
};

// What is printed besides the rows; filled anew for every report.
struct ReportTexts {
    QString header1;  // "Заголовок отчета 1"
    QString header2;  // "Заголовок отчета 2"
    QString dateText; // the date selector's text, after " за "
    int setpoint = 35;
    QDateTime printedAt;
    QString timeFormat = QStringLiteral("hh:mm"); // the program's long time format
    // The records grid's font size; the face on paper is Arial.
    double cellPointSize = 8.0;
};

// The first column is printed with its own title and width: only the time of each record,
// as the date stands in the title.
inline constexpr int kTimeColumnWidth = 48;

// The columns the records view shows with `sensorColumns` level columns, at their designed
// widths, the first one as printed.
std::vector<ReportColumn> ReportColumns(int sensorColumns);

// The option "Ориентация бумаги" (0 landscape, 1 portrait, 2 automatic, -1 none chosen):
// automatic is landscape above 16 sensor columns. No value: keep the device's orientation.
std::optional<QPageLayout::Orientation> ReportOrientation(int paperOrient, int sensorColumns);

// The texts of the title and the footer.
QString ReportDateLine(const QString& dateText);                     // " за 01.05.2024"
QString PageNumberText(int page, int pages);                         // "Лист 1 из 2"
QString PrintedText(const QDateTime& at, const QString& timeFormat); // "Распечатано … в …"
// The two lines of the marker legend, separated by a carriage return.
QString LegendText(int setpoint);

class DailyReport {
public:
    // The margins of every page, in millimetres.
    static QMarginsF Margins() { return {10.0, 5.0, 7.5, 5.0}; }

    // `model` holds the day's rows as the records view shows them; it must outlive the report.
    DailyReport(const RecordsModel& model, std::vector<ReportColumn> columns, ReportTexts texts);

    // Sets the margins on the device and paints every page. False with the reason in
    // `error` (Russian) when the device cannot be painted on or the page is too small.
    // `pages`, when given, receives the number of pages painted.
    bool Render(QPagedPaintDevice& device, QString* error = nullptr, int* pages = nullptr) const;

    // The text printed in a cell: the time alone in the first column, the grid's text with
    // its markers elsewhere.
    QString CellText(int row, int column) const;
    static QString ColumnTitle(int column);

    const ReportTexts& Texts() const { return texts_; }
    const std::vector<ReportColumn>& Columns() const { return columns_; }

private:
    struct Layout;
    Layout LayOut(const QPaintDevice& device) const;

    const RecordsModel& model_;
    std::vector<ReportColumn> columns_;
    ReportTexts texts_;
};

} // namespace rof2
