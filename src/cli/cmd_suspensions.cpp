// rof2ctl suspensions: the registry of suspensions.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "cli/textformat.h"
#include "models/suspensionmodel.h"

#include <QJsonArray>
#include <QJsonObject>

namespace rof2::cli {

namespace {

// A missing value becomes empty text rather than 0, so its table or CSV cell stays blank.
QString Optional(const std::optional<int>& v) {
    return v ? QString::number(*v) : QString();
}

QJsonValue JsonOptional(const std::optional<int>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

int Run(CliSession& s, Arguments& args) {
    const std::optional<QString> format = args.TakeValue(QStringLiteral("--format"));
    args.CheckNothingLeft();
    if (!args.Error().isEmpty())
        return UsageError(s, args.Error());
    // The global --json sets the default, and an explicit --format overrides it: --json --format
    // csv gives CSV.
    ListFormat form = s.Json() ? ListFormat::Json : ListFormat::Table;
    if (format) {
        const std::optional<ListFormat> f = ParseListFormat(*format);
        if (!f)
            return UsageError(s, QStringLiteral("формат «%1» не table, csv или json").arg(*format));
        form = *f;
    }
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    std::vector<SuspensionRow> rows;
    // ReadSuspensions fills rows. On false, the store's error text goes out with kExitDatabase.
    if (!s.Store().ReadSuspensions(rows))
        return s.Fail(kExitDatabase,
                      QStringLiteral("подвески не прочитаны: ") + s.Store().ErrorText());

    switch (form) {
    case ListFormat::Table: {
        QStringList header;
        // The header takes the window's column titles, trimmed. TableText sizes the columns by
        // this header, so any row cells beyond it are dropped and missing ones left blank.
        for (int c = 0; c < SuspensionModel::kColumnCount; ++c)
            header << SuspensionModel::Title(c).trimmed();
        QList<QStringList> lines;
        for (const SuspensionRow& r : rows)
            lines << QStringList{Optional(r.nomer), Optional(r.sensCnt), r.comment};
        // The number and sensor count are right-aligned, and the comment is left-aligned.
        CliSession::Out(TableText(header, lines, {true, true, false}));
        CliSession::Note(QStringLiteral("Подвесок: %1").arg(rows.size()));
        return kExitOk;
    }
    case ListFormat::Csv: {
        // The CSV header uses fixed field names, not the window's titles, so scripts don't depend
        // on the titles.
        QString text = CsvLine(
            {QStringLiteral("Nomer"), QStringLiteral("SensCnt"), QStringLiteral("Comment")});
        for (const SuspensionRow& r : rows)
            text += CsvLine({Optional(r.nomer), Optional(r.sensCnt), CsvUserText(r.comment)});
        CliSession::Out(text);
        return kExitOk;
    }
    // JSON breaks out of the switch into the code below it.
    case ListFormat::Json:
        break;
    }
    QJsonArray list;
    for (const SuspensionRow& r : rows) {
        QJsonObject o;
        o.insert(QStringLiteral("Nomer"), JsonOptional(r.nomer));
        o.insert(QStringLiteral("SensCnt"), JsonOptional(r.sensCnt));
        // A null comment becomes JSON null, while an empty but non-null one stays "", so the two
        // remain distinct.
        o.insert(QStringLiteral("Comment"),
                 r.comment.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(r.comment));
        list.append(o);
    }
    QJsonObject result;
    // The count is given beside the array, so a script need not count it.
    result.insert(QStringLiteral("count"), static_cast<int>(rows.size()));
    result.insert(QStringLiteral("suspensions"), list);
    s.PrintJson(result, true);
    return kExitOk;
}

} // namespace

const Command& SuspensionsCommand() {
    static const Command c{
        QStringLiteral("suspensions"),
        QStringLiteral("[--format table|csv|json]"),
        QStringLiteral("реестр подвесок: номер, количество датчиков, описание"),
        QStringLiteral(
            "  --format table|csv|json   вид вывода (по умолчанию table; json как --json)\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
