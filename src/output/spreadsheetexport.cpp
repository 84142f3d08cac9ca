/*
 * Lays out the records model as sheet cells through SheetContent and writes them as XLSX with
 * libxlsxwriter or as semicolon-separated CSV. The Excel layout writes typed numbers and dates
 * carrying number formats and a thin frame around the block; the Calc layout writes preformatted
 * text in plain centred cells. Both writers build the output under another name and put it in
 * place only when complete, so a failure leaves an existing file untouched. WriteSpreadsheet picks
 * the writer by suffix.
 */
#include "output/spreadsheetexport.h"

#include "output/timeformat.h"

#include "models/optionmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rof2 {
namespace {

const char* const kSheetName = "Отчет";

// Every writer error names the file with native separators, followed by the reason.
QString WriteError(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось записать файл «%1»: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// A file the user names gets the rights a new file of theirs gets (the temporary file
// it was written as is the owner's alone); a file it replaces keeps its own.
void GiveUsualRights(const QString& path, const QFile::Permissions previous) {
    // With no earlier rights, the process umask is read by setting it to 0 and at once restored; a
    // mask of 022 gives 0644.
    if (previous) {
        QFile::setPermissions(path, previous);
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

// Creates each cell format the first time it is asked for and returns the same pointer afterwards,
// so a workbook holds at most one title, one column and sixteen data formats; the formats belong
// to `wb_` and must not outlive it.
class XlsxFormats {
public:
    XlsxFormats(lxw_workbook* wb, SheetLayout layout, int decimals)
        : wb_(wb), layout_(layout), pattern_(OptionModel::DisplayPattern(decimals).toUtf8()) {}

    // The title row is bold in the Calc layout and thinly framed in the Excel layout.
    lxw_format* Title() {
        if (!title_) {
            title_ = Centred();
            if (layout_ == SheetLayout::Calc)
                format_set_bold(title_);
            else
                format_set_border(title_, LXW_BORDER_THIN);
        }
        return title_;
    }
    lxw_format* Column() {
        if (!column_)
            column_ = Centred();
        return column_;
    }
    // A data cell of `kind`; in the Excel layout text columns take the text format
    // and the last row and column carry the frame of the block.
    // Temperatures take the display pattern; the suspension and the count stay general.
    lxw_format* Data(SheetCell::Kind kind, int column, bool textColumn, bool bottom, bool right) {
        // In the Calc layout the data cells are already text, so they all take the plain centred
        // column format.
        if (layout_ == SheetLayout::Calc)
            return Column();
        const bool temperature = column >= RecordsModel::ColTDev;
        // k is 3 for text columns, 1 for date and time, 2 for temperatures, 0 otherwise; b adds 1
        // for the bottom row and 2 for the right column. A temperature in the last row and last
        // column uses slot [2][3].
        const int k = textColumn ? 3 : kind == SheetCell::Kind::DateTime ? 1 : temperature ? 2 : 0;
        const int b = (bottom ? 1 : 0) + (right ? 2 : 0);
        lxw_format*& f = data_[static_cast<size_t>(k)][static_cast<size_t>(b)];
        if (!f) {
            f = Centred();
            if (k == 1)
                format_set_num_format(f, "dd.mm.yyyy hh:mm");
            else if (k == 2)
                format_set_num_format(f, pattern_.constData());
            else if (k == 3)
                format_set_num_format(f, "@");
            if (bottom)
                format_set_bottom(f, LXW_BORDER_THIN);
            if (right)
                format_set_right(f, LXW_BORDER_THIN);
        }
        return f;
    }

private:
    // Centred horizontally and vertically; every other format starts from this.
    lxw_format* Centred() {
        lxw_format* f = workbook_add_format(wb_);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        return f;
    }

    lxw_workbook* wb_;
    SheetLayout layout_;
    QByteArray pattern_;
    lxw_format* title_ = nullptr;
    lxw_format* column_ = nullptr;
    // Zero-initialised so every slot starts null and is created on first use.
    std::array<std::array<lxw_format*, 4>, 4> data_{};
};

// Screen pixels (96 per inch) of a sheet column as wide as the grid column's pixels are:
// in points for the Excel layout, in 0.36 mm steps for the Calc layout.
double SheetPixels(SheetLayout layout, int gridPixels) {
    // For example 38 grid pixels give 38·96/72 ≈ 50.7 sheet pixels in the Excel layout and
    // 38·0.36/25.4·96 ≈ 51.7 in the Calc layout; the caller rounds.
    return layout == SheetLayout::Excel ? gridPixels * 96.0 / 72.0
                                        : gridPixels * 0.36 / 25.4 * 96.0;
}

} // namespace

// Used for a column whose width the options give as missing or not positive.
int DesignedColumnWidth(int column) {
    switch (column) {
    case RecordsModel::ColDateTime:
        return 95;
    case RecordsModel::ColPodvN:
        return 46;
    case RecordsModel::ColSensCnt:
        return 53;
    default:
        return 38;
    }
}

// The column count is the fixed columns plus the levels clamped to 0 ... kMaxLevels. The CSV
// format copies the model's format, and an empty time format falls back to the locale's long one.
SheetContent::SheetContent(const RecordsModel& model, const SheetExportOptions& options)
    : model_(model), options_(options),
      columns_(RecordsModel::ColFirstLevel + std::clamp(options.levels, 0, kMaxLevels)),
      csvFormat_(model.Format()), dateFormat_(options.locale.dateFormat(QLocale::ShortFormat)),
      timeFormat_(options.timeFormat.isEmpty() ? LongTimeFormatOf(options.locale)
                                               : options.timeFormat) {
    // CSV temperatures always use a decimal comma, whatever the locale.
    csvFormat_.decimalPoint = QStringLiteral(",");
}

int SheetContent::Width(int column) const {
    const auto c = static_cast<size_t>(column);
    // A width list shorter than the columns, or a zero entry, falls back to the designed width.
    return c < options_.widths.size() && options_.widths[c] > 0 ? options_.widths[c]
                                                                : DesignedColumnWidth(column);
}

bool SheetContent::IsTextColumn(int column) const {
    // With text export on, the sensor count and every column after it are written as text.
    return options_.asText && column >= RecordsModel::ColSensCnt;
}

// In the Calc layout the date text is cached per day, so consecutive rows of one day format the
// date once.
SheetCell SheetContent::Cell(int row, int column) const {
    const RecordRow& r = model_.RowAt(row);
    SheetCell cell;
    auto text = [&cell](QString s) {
        cell.kind = s.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text;
        cell.text = std::move(s);
    };
    const bool calc = options_.layout == SheetLayout::Calc;
    if (column == RecordsModel::ColDateTime) {
        if (calc) {
            if (r.day != cachedDay_) {
                cachedDay_ = r.day;
                cachedDate_ = options_.locale.toString(r.Date(), dateFormat_);
            }
            // Midnight shows the date alone.
            if (r.seconds == 0)
                text(cachedDate_);
            else
                text(cachedDate_ + QLatin1Char(' ') +
                     options_.locale.toString(QTime(0, 0).addSecs(r.seconds), timeFormat_));
        } else {
            // The Excel layout passes the day and seconds raw; the writer turns them into a
            // spreadsheet date.
            cell.kind = SheetCell::Kind::DateTime;
            cell.day = r.day;
            cell.seconds = r.seconds;
        }
        return cell;
    }
    // The model's display text is used as is; an empty text makes an empty cell.
    if (options_.asText && column >= RecordsModel::ColSensCnt) {
        text(model_.Text(row, column));
        return cell;
    }
    // Levels are addressed from ColFirstLevel, so column ColFirstLevel reads t[0].
    double value = kNoValue;
    if (column == RecordsModel::ColPodvN)
        value = r.podvN;
    else if (column == RecordsModel::ColSensCnt)
        value = r.sensCnt;
    else if (column == RecordsModel::ColTDev)
        value = r.tDev;
    else
        value = r.t[static_cast<size_t>(column - RecordsModel::ColFirstLevel)];
    // A missing value returns the cell as built, with no value.
    if (!HasValue(value))
        return cell;
    // Excel gets the raw number; its cell format supplies the decimals.
    if (!calc) {
        cell.kind = SheetCell::Kind::Number;
        cell.number = value;
        return cell;
    }
    // The count and the suspension are whole numbers; temperatures take the decimals.
    text(column < RecordsModel::ColTDev ? QString::number(static_cast<int>(value))
                                        : TDevText(value, model_.Format()));
    return cell;
}

// CSV fields are always text: the date and time as one string, temperatures with the comma format,
// and with text export on the sensor count and levels also use the suspension's registered count.
QString SheetContent::CsvField(int row, int column) const {
    const RecordRow& r = model_.RowAt(row);
    QString s;
    switch (column) {
    case RecordsModel::ColDateTime:
        s = DateTimeText(r.Date(), r.seconds);
        break;
    case RecordsModel::ColPodvN:
        s = QString::number(r.podvN);
        break;
    case RecordsModel::ColSensCnt:
        s = options_.asText ? SensCntText(r.sensCnt, model_.Suspensions().Registered(r.podvN))
                            : QString::number(r.sensCnt);
        break;
    case RecordsModel::ColTDev:
        s = TDevText(r.tDev, csvFormat_);
        break;
    default: {
        const int level = column - RecordsModel::ColFirstLevel + 1;
        const double t = r.t[static_cast<size_t>(level - 1)];
        s = options_.asText
                ? LevelText(t, level, model_.Suspensions().Registered(r.podvN), csvFormat_)
                : TDevText(t, csvFormat_);
    }
    }
    return s;
}

ExportResult WriteXlsx(const RecordsModel& model, const SheetExportOptions& options,
                       const QString& path) {
    ExportResult result;
    const SheetContent content(model, options);
    // The title takes one row, so the records must fit in one less than the sheet's row limit.
    if (content.Rows() + 1 > static_cast<int>(LXW_ROW_MAX)) {
        result.error = WriteError(path, QStringLiteral("записей больше, чем строк на листе"));
        return result;
    }
    const QFileInfo target(path);
    // The target's rights are read before it is replaced, so they can be restored afterwards.
    const QFile::Permissions previous =
        target.exists() ? target.permissions() : QFile::Permissions();
    // Written beside the target and put in its place when complete, so that a failure
    // never leaves half a file where a good one was.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!part.open()) {
        result.error = WriteError(path, part.errorString());
        return result;
    }
    const QByteArray partName = QFile::encodeName(part.fileName());
    // Only the name is needed; libxlsxwriter opens the path itself, and the temporary file still
    // deletes it on destruction unless told otherwise.
    part.close();

    lxw_workbook_options wo{};
    // Constant memory mode requires rows to be written in ascending order, which the loops below
    // keep.
    wo.constant_memory = LXW_TRUE; // rows go out in order; memory stays flat at any size
    lxw_workbook* wb = workbook_new_opt(partName.constData(), &wo);
    if (!wb) {
        result.error = WriteError(path, QStringLiteral("нет памяти для книги"));
        return result;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, kSheetName);
    XlsxFormats formats(wb, options.layout, model.Format().decimals);
    const int columns = content.Columns();
    // Each column gets its width and the centred format once; data cells then override the format.
    for (int c = 0; c < columns; ++c)
        worksheet_set_column_pixels(
            ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
            static_cast<uint32_t>(SheetPixels(options.layout, content.Width(c)) + 0.5),
            formats.Column());
    lxw_error failed = LXW_NO_ERROR;
    // Only the first error is kept; writing goes on so the workbook is still closed and freed.
    auto check = [&failed](lxw_error e) {
        if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR)
            failed = e;
    };
    for (int c = 0; c < columns; ++c)
        check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c),
                                     SheetContent::Title(c).toUtf8().constData(), formats.Title()));
    const int rows = content.Rows();
    const bool excel = options.layout == SheetLayout::Excel;
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < columns; ++c) {
            const SheetCell cell = content.Cell(r, c);
            const auto col = static_cast<lxw_col_t>(c);
            lxw_format* f = formats.Data(cell.kind, c, content.IsTextColumn(c),
                                         excel && r == rows - 1, excel && c == columns - 1);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                // An empty cell keeps the column's format and the block's frame.
                if (excel)
                    check(worksheet_write_blank(ws, row, col, f));
                break;
            case SheetCell::Kind::Text:
                check(worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), f));
                break;
            case SheetCell::Kind::Number:
                check(worksheet_write_number(ws, row, col, cell.number, f));
                break;
            case SheetCell::Kind::DateTime: {
                const QDate d = QDate::fromJulianDay(cell.day);
                const QTime t = QTime(0, 0).addSecs(cell.seconds);
                lxw_datetime dt{d.year(), d.month(),  d.day(),
                                t.hour(), t.minute(), static_cast<double>(t.second())};
                check(worksheet_write_datetime(ws, row, col, &dt, f));
                break;
            }
            }
        }
    }
    // Closing always runs; its error is reported only when no earlier write failed.
    const lxw_error closed = workbook_close(wb);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR) {
        result.error = WriteError(path, QString::fromUtf8(lxw_strerror(failed)));
        return result;
    }
    // The rename replaces an existing target in one step.
    if (std::rename(partName.constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        result.error = WriteError(path, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // The temporary name no longer exists after the rename; auto-removal is turned off so
    // destroying `part` does nothing.
    part.setAutoRemove(false);
    GiveUsualRights(target.absoluteFilePath(), previous);
    result.ok = true;
    result.rows = rows;
    return result;
}

ExportResult WriteCsv(const RecordsModel& model, const SheetExportOptions& options,
                      const QString& path) {
    ExportResult result;
    const SheetContent content(model, options);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = WriteError(path, file.errorString());
        return result;
    }
    // Fields containing a semicolon, quote, CR or LF are quoted with inner quotes doubled, e.g.
    // a"b becomes "a""b".
    auto field = [](const QString& s) {
        if (!s.contains(QLatin1Char(';')) && !s.contains(QLatin1Char('"')) &&
            !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
            return s;
        QString q = s;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    };
    // A UTF-8 byte order mark leads the file; each line ends with CR LF.
    QByteArray out("\xEF\xBB\xBF");
    const int columns = content.Columns();
    QString line;
    for (int c = 0; c < columns; ++c)
        line += (c ? QStringLiteral(";") : QString()) + field(SheetContent::Title(c));
    out += line.toUtf8() + "\r\n";
    const int rows = content.Rows();
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += QLatin1Char(';');
            line += field(content.CsvField(r, c));
        }
        out += line.toUtf8() + "\r\n";
        // The buffer is written out past 1 MiB so memory stays bounded; a failed write surfaces
        // when commit fails.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    if (!file.commit()) {
        result.error = WriteError(path, file.errorString());
        return result;
    }
    result.ok = true;
    result.rows = rows;
    return result;
}

ExportResult WriteSpreadsheet(const RecordsModel& model, const SheetExportOptions& options,
                              const QString& path) {
    // The suffix test ignores case, so ".CSV" also gives CSV.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return WriteCsv(model, options, path);
    return WriteXlsx(model, options, path);
}

} // namespace rof2
