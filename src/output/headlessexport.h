#pragma once
// The spreadsheet export without a window, for the command-line tool: the records of
// the store as the records view shows them with the settings of ROF2.ini (decimals,
// setpoint, export as text, the sensor columns), filtered by a day and a suspension,
// written to an .xlsx or .csv file.
#include "output/spreadsheetexport.h"

#include <QDate>
#include <QString>

#include <optional>

namespace rof2 {

class Rof2Store;
class Settings;

struct HeadlessExportRequest {
    QString file;
    enum class Format { BySuffix, Xlsx, Csv };
    Format format = Format::BySuffix; // by the suffix: .csv, else .xlsx
    std::optional<bool> asText;       // unset: the ExportAsText setting
    SheetLayout layout = SheetLayout::Excel;
    QDate date;          // invalid: every day
    int suspension = -1; // below 0: every suspension
};

// Reads the rows and the suspensions from `store` (open) and writes the file.
// `error` of the result is the user's message; `rows` the data rows written.
ExportResult ExportRecords(Rof2Store& store, const Settings& settings,
                           const HeadlessExportRequest& request);

} // namespace rof2
