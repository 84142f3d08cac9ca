#pragma once
// The records the records view shows, written as a spreadsheet: an .xlsx in one of
// two layouts, or a .csv as Russian spreadsheet programs read it.
//
// Calc layout: one sheet "Отчет", bold titles, every cell a text (the date and time
// in the locale's short date and long time, the time left out at midnight).
// Excel layout: titles framed, the date and time a real date, numbers as numbers in
// the temperature display pattern, texts in the text format, a frame along the
// bottom and the right of the data block.
//
// Without the text option the temperatures go out as the stored values (the number
// binding); with it, as the view's texts with their markers (the text binding).
#include "models/recordsmodel.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace rof2 {

enum class SheetLayout { Calc, Excel };

struct SheetExportOptions {
    SheetLayout layout = SheetLayout::Calc;
    bool asText = false; // "Экспорт в виде текста"
    int levels = 3;      // the sensor columns shown (the maximum sensor count)
    // Pixel widths of the exported columns as the grid draws them (date-time first);
    // a column without one takes its designed width.
    std::vector<int> widths;
    // The date and time of the Calc layout follow this locale's formats (the default one);
    // the time takes `timeFormat` when one is given (the program's, which printing changes).
    QLocale locale;
    QString timeFormat;
};

// The designed pixel width of a model column of the records grid.
int DesignedColumnWidth(int column);

// One exported cell.
struct SheetCell {
    enum class Kind { Empty, Text, Number, DateTime };
    Kind kind = Kind::Empty;
    QString text;      // Text
    double number = 0; // Number
    // DateTime: the record's day (Julian) and second of the day.
    int64_t day = 0;
    int seconds = 0;
};

// The cells of the export: titles and the rows the model shows, in its order.
class SheetContent {
public:
    SheetContent(const RecordsModel& model, const SheetExportOptions& options);
    int Columns() const { return columns_; }
    int Rows() const { return model_.rowCount(); }
    static QString Title(int column) { return RecordsModel::Title(column); }
    int Width(int column) const;
    // Whether a column holds text cells (the text format in the Excel layout).
    bool IsTextColumn(int column) const;
    // The cell of a data row (0 is the first record) for the .xlsx layouts.
    SheetCell Cell(int row, int column) const;
    // The same cell as a .csv field: numbers with a decimal comma.
    QString CsvField(int row, int column) const;

private:
    const RecordsModel& model_;
    SheetExportOptions options_;
    int columns_;
    ViewFormat csvFormat_;
    QString dateFormat_;
    QString timeFormat_;
    // The date text of the Calc layout for the day last written: rows come day by day.
    mutable int64_t cachedDay_ = -1;
    mutable QString cachedDate_;
};

struct ExportResult {
    bool ok = false;
    QString error; // Russian, with the reason, for the user's box
    int rows = 0;  // data rows written
};

// Writes the .xlsx at `path` (replaced only once the new file is complete).
ExportResult WriteXlsx(const RecordsModel& model, const SheetExportOptions& options,
                       const QString& path);
// Writes the .csv at `path`: ";" between fields, a decimal comma, UTF-8 with a BOM.
ExportResult WriteCsv(const RecordsModel& model, const SheetExportOptions& options,
                      const QString& path);
// .csv for a path ending in ".csv" (any case), .xlsx otherwise.
ExportResult WriteSpreadsheet(const RecordsModel& model, const SheetExportOptions& options,
                              const QString& path);

} // namespace rof2
