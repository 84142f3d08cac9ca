#pragma once
// The three forms a listing is printed in: an aligned table for people, CSV and
// JSON for scripts.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rof2::cli {

enum class ListFormat { Table, Csv, Json };

// "table", "csv" or "json"; nothing for anything else.
std::optional<ListFormat> ParseListFormat(const QString& text);

// Columns padded to their widest cell, separated by two spaces; `rightAligned`
// names the columns of numbers (missing entries: left aligned).
QString TableText(const QStringList& header, const QList<QStringList>& rows,
                  const QList<bool>& rightAligned = {});

// One CSV line (comma separated, CRLF ended); a cell with a comma, quote or line
// break is quoted.
QString CsvLine(const QStringList& cells);
// A text typed by a user, safe in a CSV cell that a spreadsheet opens: one that
// starts like a formula (=, +, -, @, tab, carriage return) gets a leading
// apostrophe, so that it is shown and never run.
QString CsvUserText(const QString& text);

} // namespace rof2::cli
