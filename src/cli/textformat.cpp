/*
 * Formats list output for the commands. It parses the --format name, lays out a plain text table
 * in aligned columns, writes CSV lines with quoting and CRLF endings, and guards user text that a
 * spreadsheet would read as a formula.
 */
#include "cli/textformat.h"

#include <algorithm>

namespace rof2::cli {

// Only the exact lowercase names are accepted. Anything else gives nullopt, which the caller
// reports as a usage error.
std::optional<ListFormat> ParseListFormat(const QString& text) {
    if (text == QLatin1String("table"))
        return ListFormat::Table;
    if (text == QLatin1String("csv"))
        return ListFormat::Csv;
    if (text == QLatin1String("json"))
        return ListFormat::Json;
    return std::nullopt;
}

// The header fixes the number of columns. Cells past it are ignored and missing cells are left
// blank. Example: header "Nomer" with cells "12" and "7" gives width 5, and right-aligned "12"
// becomes "   12". Columns are separated by two spaces.
QString TableText(const QStringList& header, const QList<QStringList>& rows,
                  const QList<bool>& rightAligned) {
    QList<qsizetype> widths;
    for (const QString& h : header)
        widths << h.size();
    for (const QStringList& r : rows)
        for (qsizetype i = 0; i < r.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], r[i].size());
    auto line = [&](const QStringList& cells) {
        QString out;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            const QString cell = i < cells.size() ? cells[i] : QString();
            const bool right = i < rightAligned.size() && rightAligned[i];
            const int w = static_cast<int>(widths[i]);
            if (i > 0)
                out += QStringLiteral("  ");
            out += right ? cell.rightJustified(w) : cell.leftJustified(w);
        }
        // No trailing blanks: the last column is seldom the widest.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        return out + QLatin1Char('\n');
    };
    QString text = line(header);
    for (const QStringList& r : rows)
        text += line(r);
    return text;
}

// A cell is quoted only if it holds a comma, a quote, CR or LF, and inner quotes are doubled: a"b
// becomes "a""b". Each line ends with CRLF.
QString CsvLine(const QStringList& cells) {
    QStringList out;
    for (const QString& c : cells) {
        if (c.contains(QLatin1Char(',')) || c.contains(QLatin1Char('"')) ||
            c.contains(QLatin1Char('\n')) || c.contains(QLatin1Char('\r'))) {
            QString q = c;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << c;
        }
    }
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Text starting with =, +, -, @, a tab or CR gets a leading apostrophe, so a spreadsheet shows it
// as text. Empty text is returned unchanged.
QString CsvUserText(const QString& text) {
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && kFormulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

} // namespace rof2::cli
