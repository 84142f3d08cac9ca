// rof2ctl records: the stored records, filtered as the records view filters them.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "cli/textformat.h"
#include "models/recordset.h"
#include "models/recordsmodel.h"
#include "models/recordsview.h"
#include "settings/settingstable.h"

#include <QJsonArray>
#include <QJsonObject>

namespace rof2::cli {

namespace {

// Field names of the records table: what a script finds in CSV and JSON.
QStringList FieldNames() {
    // The five fixed fields come first, then one T field per level with a two-digit number, for
    // example level 7 gives "T07". The JSON branch depends on this order through names[0..4] and
    // names[5+i].
    QStringList names = {QStringLiteral("DateTime"), QStringLiteral("RecN"),
                         QStringLiteral("PodvN"), QStringLiteral("SensCnt"),
                         QStringLiteral("TDev")};
    for (int i = 1; i <= kMaxLevels; ++i)
        names << QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

// Seconds since midnight are added to a zero QTime. For example, seconds = 3725 gives 01:02:05.
// QTime::addSecs wraps around midnight.
QDateTime StoredDateTime(const RecordRow& r) {
    return QDateTime(r.Date(), QTime(0, 0).addSecs(r.seconds));
}

// QString::number writes a decimal point regardless of locale. A value without data becomes an
// empty cell.
QString PlainNumber(double v) {
    return HasValue(v) ? QString::number(v, 'f', 2) : QString();
}

// A value without data becomes JSON null instead of a number.
QJsonValue JsonNumber(double v) {
    return HasValue(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

int Run(CliSession& s, Arguments& args) {
    RecordFilter filter;
    const std::optional<QString> date = args.TakeValue(QStringLiteral("--date"));
    const bool today = args.TakeFlag(QStringLiteral("--today"));
    const std::optional<QString> suspensionArg = args.TakeValue(QStringLiteral("--suspension"));
    const std::optional<QString> format = args.TakeValue(QStringLiteral("--format"));
    // The return value is not used; the Error() check below reports any leftover argument.
    args.CheckNothingLeft();
    if (!args.Error().isEmpty())
        return UsageError(s, args.Error());
    if (date && today)
        return UsageError(s, QStringLiteral("--date и --today нельзя указать вместе"));
    if (date) {
        // The date list's own form, the only one the view's filter knows.
        if (!DateFromListText(*date).isValid())
            return UsageError(s, QStringLiteral("дата «%1» не в виде ДД.ММ.ГГГГ").arg(*date));
        // dateText keeps the text exactly as given, and the JSON filter reports it back later.
        filter.date = RecordFilter::DateChosen;
        filter.dateText = *date;
    } else if (today) {
        // The actual day is taken when the filter is applied, from the session's Now().
        filter.date = RecordFilter::DateToday;
    }
    if (suspensionArg) {
        const std::optional<int> n = ParseSuspension(*suspensionArg);
        if (!n)
            return UsageError(s, BadSuspensionText(*suspensionArg));
        filter.suspension = RecordFilter::SuspensionChosen;
        // The text is rebuilt from the parsed number, so the filter sees the number's plain
        // decimal form.
        filter.suspensionText = QString::number(*n);
    }
    // The default follows --json. An explicit --format overrides it, so "--json --format table"
    // prints the table.
    ListFormat form = s.Json() ? ListFormat::Json : ListFormat::Table;
    if (format) {
        const std::optional<ListFormat> f = ParseListFormat(*format);
        if (!f)
            return UsageError(s, QStringLiteral("формат «%1» не table, csv или json").arg(*format));
        form = *f;
    }

    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    RecordSet rows;
    SuspensionIndex suspensions;
    QString error;
    // Thanks to short-circuiting, the suspensions are loaded only when the rows load; either
    // failure reports through the same error string.
    if (!rows.Load(s.Store(), &error) || !suspensions.Load(s.Store(), &error))
        return s.Fail(kExitDatabase, QStringLiteral("записи не прочитаны: ") + error);
    RecordsModel model;
    // Both containers are moved into the model and are not used again here.
    model.SetData(std::move(rows), std::move(suspensions));
    // The filter is applied before the format is set; the date passed in is only used by
    // DateToday.
    model.ApplyFilter(filter, s.Now().date());
    ViewFormat view;
    // The displayed texts use the Decs and tSetpoint settings.
    view.decimals = s.UserSettings().integer(SettingKey::Decs);
    view.setpoint = s.UserSettings().integer(SettingKey::tSetpoint);
    model.SetFormat(view);

    if (form == ListFormat::Table) {
        // The grid's columns and texts, markers included; as many level columns
        // as the view lays out.
        const int levels = model.SensorColumns(s.UserSettings().boolean(SettingKey::ExcColsDis));
        const int columns = RecordsModel::ColFirstLevel + levels;
        QStringList header;
        QList<bool> right;
        for (int c = 0; c < columns; ++c) {
            header << RecordsModel::Title(c);
            // Every column is right-aligned except the date-time column.
            right << (c != RecordsModel::ColDateTime);
        }
        QList<QStringList> lines;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << model.Text(r, c);
            lines << cells;
        }
        CliSession::Out(TableText(header, lines, right));
        // The row count is written through Note, apart from the table written through Out.
        CliSession::Note(QStringLiteral("Записей: %1").arg(model.rowCount()));
        return kExitOk;
    }
    if (form == ListFormat::Csv) {
        // The CSV takes stored values from each row rather than the grid's texts, and writes every
        // level column whatever the view would show.
        QString text = CsvLine(FieldNames());
        for (int r = 0; r < model.rowCount(); ++r) {
            const RecordRow& row = model.RowAt(r);
            QStringList cells = {
                StoredDateTime(row).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                QString::number(row.recN), QString::number(row.podvN), QString::number(row.sensCnt),
                PlainNumber(row.tDev)};
            // Each value in row.t becomes a cell after the five fixed fields.
            for (double t : row.t)
                cells << PlainNumber(t);
            text += CsvLine(cells);
        }
        CliSession::Out(text);
        return kExitOk;
    }
    // Reached only when form is Json, since the other two branches return above.
    QJsonArray list;
    const QStringList names = FieldNames();
    for (int r = 0; r < model.rowCount(); ++r) {
        const RecordRow& row = model.RowAt(r);
        QJsonObject o;
        // The date-time is written in ISO form, not the CSV's dd.MM.yyyy form.
        o.insert(names[0], StoredDateTime(row).toString(Qt::ISODate));
        o.insert(names[1], row.recN);
        o.insert(names[2], row.podvN);
        o.insert(names[3], row.sensCnt);
        o.insert(names[4], JsonNumber(row.tDev));
        for (int i = 0; i < kMaxLevels; ++i)
            o.insert(names[5 + i], JsonNumber(row.t[static_cast<size_t>(i)]));
        list.append(o);
    }
    QJsonObject result;
    QJsonObject f;
    // For --today the JSON shows the day actually used; for --date it shows the given text; with
    // neither it shows null.
    f.insert(QStringLiteral("date"), filter.date == RecordFilter::DateToday
                                         ? s.Now().date().toString(QStringLiteral("dd.MM.yyyy"))
                                         : (date ? QJsonValue(*date) : QJsonValue()));
    // The suspension is reported as a number, or null when it was not given.
    f.insert(QStringLiteral("suspension"),
             suspensionArg ? QJsonValue(filter.suspensionText.toInt()) : QJsonValue());
    result.insert(QStringLiteral("filter"), f);
    result.insert(QStringLiteral("count"), model.rowCount());
    result.insert(QStringLiteral("records"), list);
    s.PrintJson(result, true);
    // The records command returns kExitOk directly, without going through Report.
    return kExitOk;
}

} // namespace

// The Command is built once as a function-local static.
const Command& RecordsCommand() {
    static const Command c{
        QStringLiteral("records"),
        QStringLiteral("[--date ДД.ММ.ГГГГ | --today] [--suspension N] [--format table|csv|json]"),
        QStringLiteral("записи базы данных с фильтрами по дню и по подвеске, как на вкладке "
                       "«Записи»"),
        QStringLiteral("  --date ДД.ММ.ГГГГ   только записи этого дня\n"
                       "  --today             только записи сегодняшнего дня\n"
                       "  --suspension N      только записи подвески N\n"
                       "  --format table      таблица с текстами вкладки «Записи» (по умолчанию)\n"
                       "  --format csv        поля таблицы ROF2, десятичная точка\n"
                       "  --format json       то же объектом JSON (как --json)\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
