#include "output/dailyreport.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace rof2 {
namespace {

// Sizes on paper are given as the screen gives them, in pixels of a 96 dpi screen, and
// scaled to the device: a 16 pixel title is 12 points on any printer.
constexpr double kScreenDpi = 96.0;
constexpr double kHeaderPixels = 16.0;
constexpr double kFooterPixels = 13.0;
constexpr int kHeaderLines = 4;
constexpr int kFooterLines = 2;
// Below this the digits of a cell cannot be read on paper.
constexpr double kSmallestCellPoints = 5.0;

double PointsOfPixels(double pixels) {
    return pixels * 72.0 / kScreenDpi;
}

// Arial and Courier New are what the report is designed for; fontconfig gives their
// metric twins (Liberation Sans and Mono) where they are not installed, so a page holds
// the same rows on every machine.
QFont ArialFont(double points) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    return f;
}

QFont FooterFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(PointsOfPixels(kFooterPixels));
    f.setItalic(true);
    return f;
}

} // namespace

std::vector<ReportColumn> ReportColumns(int sensorColumns) {
    static constexpr int kWidths[] = {kTimeColumnWidth, 46, 53, 38};
    std::vector<ReportColumn> columns;
    for (int c = 0; c < RecordsModel::ColFirstLevel; ++c)
        columns.push_back({c, kWidths[c]});
    const int n = std::clamp(sensorColumns, 0, int(kMaxLevels));
    for (int level = 1; level <= n; ++level)
        columns.push_back({RecordsModel::ColFirstLevel + level - 1, 38});
    return columns;
}

std::optional<QPageLayout::Orientation> ReportOrientation(int paperOrient, int sensorColumns) {
    switch (paperOrient) {
    case 0:
        return QPageLayout::Landscape;
    case 1:
        return QPageLayout::Portrait;
    case 2:
        return sensorColumns > 16 ? QPageLayout::Landscape : QPageLayout::Portrait;
    default:
        return std::nullopt;
    }
}

QString ReportDateLine(const QString& dateText) {
    return QStringLiteral(" за ") + dateText;
}

QString PageNumberText(int page, int pages) {
    return QStringLiteral("Лист %1 из %2").arg(page).arg(pages);
}

QString PrintedText(const QDateTime& at, const QString& timeFormat) {
    // The date as the date list writes it, so the footer and the title agree.
    return QStringLiteral("Распечатано %1 в %2")
        .arg(at.date().toString(QStringLiteral("dd.MM.yyyy")), at.time().toString(timeFormat));
}

QString LegendText(int setpoint) {
    return QStringLiteral("> - температура превышает %1°C,\r! - есть неисправные датчики  ")
        .arg(setpoint);
}

DailyReport::DailyReport(const RecordsModel& model, std::vector<ReportColumn> columns,
                         ReportTexts texts)
    : model_(model), columns_(std::move(columns)), texts_(std::move(texts)) {}

QString DailyReport::ColumnTitle(int column) {
    return column == RecordsModel::ColDateTime ? QStringLiteral("Время")
                                               : RecordsModel::Title(column);
}

QString DailyReport::CellText(int row, int column) const {
    if (column == RecordsModel::ColDateTime)
        return QTime(0, 0).addSecs(model_.RowAt(row).seconds).toString(QStringLiteral("hh:mm"));
    return model_.Text(row, column);
}

struct DailyReport::Layout {
    double width = 0, height = 0; // the printable area, device pixels
    double pixel = 1;             // device pixels per screen pixel
    std::array<QFont, kHeaderLines> header;
    QFont footer, cell;
    double headerLine = 0, footerLine = 0;
    double tableTop = 0, footerTop = 0;
    double titleHeight = 0, rowHeight = 0, padding = 0;
    std::vector<double> edges; // left edge of every column and the right edge of the last
    int rowsPerPage = 0;
    int pages = 1;
};

DailyReport::Layout DailyReport::LayOut(const QPaintDevice& device) const {
    Layout l;
    l.width = device.width();
    l.height = device.height();
    l.pixel = device.logicalDpiY() / kScreenDpi;
    const QPaintDevice* dev = &device; // fonts are measured at the device's resolution

    // Title lines: Arial 16 pixels; a header too long for the page is set smaller rather
    // than cut off.
    const QString lines[kHeaderLines] = {texts_.header1, texts_.header2,
                                         ReportDateLine(texts_.dateText), QString()};
    const QFont title = ArialFont(PointsOfPixels(kHeaderPixels));
    l.headerLine = QFontMetricsF(title, dev).lineSpacing();
    for (int i = 0; i < kHeaderLines; ++i) {
        QFont f = title;
        const double w = QFontMetricsF(f, dev).horizontalAdvance(lines[i]);
        if (w > l.width)
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * l.width / w));
        l.header[static_cast<size_t>(i)] = f;
    }

    l.footer = FooterFont();
    l.footerLine = QFontMetricsF(l.footer, dev).lineSpacing();

    // Columns: the page width shared in proportion to the screen widths.
    double total = 0;
    for (const ReportColumn& c : columns_)
        total += std::max(1, c.screenWidth);
    l.edges.push_back(0);
    for (const ReportColumn& c : columns_)
        l.edges.push_back(l.edges.back() + l.width * std::max(1, c.screenWidth) / total);

    // The grid's font, made smaller only where a column narrowed to the page would cut
    // its widest text.
    l.padding = 2 * l.pixel;
    l.cell = ArialFont(texts_.cellPointSize > 0 ? texts_.cellPointSize : 8.0);
    {
        const QFontMetricsF fm(l.cell, dev);
        double factor = 1.0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const int column = columns_[i].column;
            double widest = fm.horizontalAdvance(ColumnTitle(column));
            for (int row = 0; row < model_.rowCount(); ++row)
                widest = std::max(widest, fm.horizontalAdvance(CellText(row, column)));
            const double room = l.edges[i + 1] - l.edges[i] - 2 * l.padding;
            if (widest > 0 && room < widest)
                factor = std::min(factor, std::max(room, 0.0) / widest);
        }
        if (factor < 1.0)
            l.cell.setPointSizeF(
                std::max(kSmallestCellPoints, std::floor(l.cell.pointSizeF() * factor * 4) / 4));
    }
    const QFontMetricsF cellMetrics(l.cell, dev);
    l.rowHeight = std::ceil(cellMetrics.height() + 2 * l.padding);
    l.titleHeight = l.rowHeight;

    // The table starts under the four title lines and ends above the footer: a single line,
    // a little space and the two lines of the legend at the foot of every page.
    l.tableTop = kHeaderLines * l.headerLine;
    l.footerTop = l.height - kFooterLines * l.footerLine - 3 * l.pixel;
    const double room = l.footerTop - 3 * l.pixel - l.tableTop - l.titleHeight;
    l.rowsPerPage = room >= l.rowHeight ? static_cast<int>(room / l.rowHeight) : 0;
    const int rows = model_.rowCount();
    if (l.rowsPerPage > 0)
        l.pages = std::max(1, (rows + l.rowsPerPage - 1) / l.rowsPerPage);
    return l;
}

bool DailyReport::Render(QPagedPaintDevice& device, QString* error, int* pages) const {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    device.setPageMargins(Margins(), QPageLayout::Millimeter);
    const Layout l = LayOut(device);
    if (l.rowsPerPage < 1)
        return fail(QStringLiteral("Отчет не помещается на страницу: выберите бумагу "
                                   "большего размера или меньшие поля."));
    QPainter p;
    if (!p.begin(&device))
        return fail(QStringLiteral("Не удалось начать вывод отчета на печать или в файл."));

    // No colours on paper: black text and lines on the white page.
    QPen line(Qt::black);
    line.setWidthF(std::max(1.0, 0.75 * l.pixel));
    const QStringList legend = LegendText(texts_.setpoint).split(QLatin1Char('\r'));
    const QString printed = PrintedText(texts_.printedAt, texts_.timeFormat);
    const QString lines[kHeaderLines] = {texts_.header1, texts_.header2,
                                         ReportDateLine(texts_.dateText), QString()};
    const int rows = model_.rowCount();

    for (int page = 0; page < l.pages; ++page) {
        if (page > 0 && !device.newPage()) {
            p.end();
            return fail(QStringLiteral("Не удалось начать новую страницу отчета."));
        }
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);

        for (int i = 0; i < kHeaderLines; ++i) {
            p.setFont(l.header[static_cast<size_t>(i)]);
            p.drawText(QRectF(0, i * l.headerLine, l.width, l.headerLine),
                       Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
        }

        // The table: the column titles on every page, then the page's rows.
        const int first = page * l.rowsPerPage;
        const int count = std::min(l.rowsPerPage, rows - first);
        const double bottom = l.tableTop + l.titleHeight + std::max(0, count) * l.rowHeight;
        p.setFont(l.cell);
        for (size_t i = 0; i < columns_.size(); ++i) {
            const QRectF cell(l.edges[i], l.tableTop, l.edges[i + 1] - l.edges[i], l.titleHeight);
            p.drawText(cell.adjusted(l.padding, 0, -l.padding, 0),
                       Qt::AlignCenter | Qt::TextSingleLine, ColumnTitle(columns_[i].column));
        }
        for (int k = 0; k < count; ++k) {
            const double top = l.tableTop + l.titleHeight + k * l.rowHeight;
            for (size_t i = 0; i < columns_.size(); ++i) {
                const QRectF cell(l.edges[i] + l.padding, top,
                                  l.edges[i + 1] - l.edges[i] - 2 * l.padding, l.rowHeight);
                p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                           CellText(first + k, columns_[i].column));
            }
        }
        p.setPen(line);
        for (double x : l.edges)
            p.drawLine(QPointF(x, l.tableTop), QPointF(x, bottom));
        p.drawLine(QPointF(0, l.tableTop), QPointF(l.width, l.tableTop));
        for (int k = 0; k <= count; ++k) {
            const double y = l.tableTop + l.titleHeight + k * l.rowHeight;
            p.drawLine(QPointF(0, y), QPointF(l.width, y));
        }

        // The footer: a line across, then the print time on the left, the page in the
        // middle and the legend on the right. Placed by their full advance, so the blanks
        // that end the legend's second line keep their room.
        p.drawLine(QPointF(0, l.footerTop), QPointF(l.width, l.footerTop));
        p.setPen(Qt::black);
        p.setFont(l.footer);
        const QFontMetricsF fm(l.footer, &device);
        const double firstBase = l.footerTop + 3 * l.pixel + fm.ascent();
        const QString number = PageNumberText(page + 1, l.pages);
        p.drawText(QPointF(0, firstBase), printed);
        p.drawText(QPointF((l.width - fm.horizontalAdvance(number)) / 2, firstBase), number);
        for (int i = 0; i < legend.size() && i < kFooterLines; ++i)
            p.drawText(
                QPointF(l.width - fm.horizontalAdvance(legend[i]), firstBase + i * l.footerLine),
                legend[i]);
    }
    if (!p.end())
        return fail(QStringLiteral("Не удалось завершить вывод отчета."));
    if (pages)
        *pages = l.pages;
    return true;
}

} // namespace rof2
