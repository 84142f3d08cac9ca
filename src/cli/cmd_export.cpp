// rof2ctl export: the records into a spreadsheet file, as the window's export writes them.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "models/recordset.h"
#include "models/recordsview.h"
#include "output/headlessexport.h"

#include <QDir>
#include <QJsonObject>

namespace rof2::cli {

namespace {

// Run reads and checks every option before the store is opened, so a usage error never touches the
// database. It then fills one HeadlessExportRequest and passes it to ExportRecords together with
// the user's settings.
int Run(CliSession& s, Arguments& args) {
    HeadlessExportRequest req;
    const std::optional<QString> xlsx = args.TakeValue(QStringLiteral("--xlsx"));
    const std::optional<QString> csv = args.TakeValue(QStringLiteral("--csv"));
    const bool asText = args.TakeFlag(QStringLiteral("--as-text"));
    const std::optional<QString> layout = args.TakeValue(QStringLiteral("--layout"));
    const std::optional<QString> date = args.TakeValue(QStringLiteral("--date"));
    const std::optional<QString> suspensionArg = args.TakeValue(QStringLiteral("--suspension"));
    // The return value is not used here; a leftover-argument error is caught by the Error() check
    // that follows.
    args.CheckNothingLeft();
    if (!args.Error().isEmpty())
        return UsageError(s, args.Error());
    // The two has_value() results are equal in exactly two cases, both options given or neither
    // given, and both cases are refused with the same message.
    if (xlsx.has_value() == csv.has_value())
        return UsageError(s, QStringLiteral("нужен ровно один из --xlsx ФАЙЛ и --csv ФАЙЛ"));
    // After the check above exactly one optional holds a value, so this dereferences the one that
    // was given.
    req.file = xlsx ? *xlsx : *csv;
    // An empty value such as --csv "" passes the either-or test, which is why it needs its own
    // check.
    if (req.file.isEmpty())
        return UsageError(s, QStringLiteral("не указано имя файла"));
    // The option's name says what is wanted; a file named otherwise still gets that type.
    req.format = xlsx ? HeadlessExportRequest::Format::Xlsx : HeadlessExportRequest::Format::Csv;
    // Without --as-text the stored values: a script gets the same file whatever the window's
    // option was left at.
    req.asText = asText;
    // The layout name is checked before the --csv conflict, so "--csv f --layout bad" reports the
    // unknown name. Without --layout, req.layout keeps the request's default.
    if (layout) {
        if (*layout == QLatin1String("calc"))
            req.layout = SheetLayout::Calc;
        else if (*layout == QLatin1String("excel"))
            req.layout = SheetLayout::Excel;
        else
            return UsageError(s, QStringLiteral("вид «%1» не calc или excel").arg(*layout));
        // A known layout name given together with --csv is refused even though it would have no
        // effect.
        if (csv)
            return UsageError(s, QStringLiteral("--layout относится только к --xlsx"));
    }
    // The parsed QDate is kept in the request. Text that DateFromListText cannot turn into a valid
    // date is refused.
    if (date) {
        req.date = DateFromListText(*date);
        if (!req.date.isValid())
            return UsageError(s, QStringLiteral("дата «%1» не в виде ДД.ММ.ГГГГ").arg(*date));
    }
    // ParseSuspension returns no value for bad text, and the message then comes from
    // BadSuspensionText.
    if (suspensionArg) {
        const std::optional<int> n = ParseSuspension(*suspensionArg);
        if (!n)
            return UsageError(s, BadSuspensionText(*suspensionArg));
        req.suspension = *n;
    }

    // Any nonzero code from OpenStore becomes this command's exit code unchanged.
    // StoreUse::Existing is passed because an export reads the store.
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    // The JSON is built before the ok check, so the failure report and the success report both
    // carry the file and the row count.
    const ExportResult r = ExportRecords(s.Store(), s.UserSettings(), req);
    // absolutePath() resolves a relative name against the current directory. For example,
    // "out.csv" is shown with the working folder in front of it.
    QJsonObject json{{QStringLiteral("file"), QDir(req.file).absolutePath()},
                     {QStringLiteral("records"), r.rows}};
    if (!r.ok)
        return s.Report(kExitIncomplete, r.error, json);
    // The human line appears only outside JSON mode. It shows the name as given, with native
    // separators, while the JSON holds the absolute path.
    if (!s.Json())
        CliSession::Note(QStringLiteral("Записей: %1, файл %2")
                             .arg(r.rows)
                             .arg(QDir::toNativeSeparators(req.file)));
    return s.Report(kExitOk, {}, json);
}

} // namespace

// The Command is built once, on the first call, as a function-local static. Its fields are the
// name, the usage line, the summary, the help text and the handler.
const Command& ExportCommand() {
    static const Command c{
        QStringLiteral("export"),
        QStringLiteral("--xlsx ФАЙЛ | --csv ФАЙЛ [--as-text] [--layout calc|excel] "
                       "[--date ДД.ММ.ГГГГ] [--suspension N]"),
        QStringLiteral("записи в файл электронной таблицы"),
        QStringLiteral(
            "Записи, как их показывает таблица записей, с настройками из ROF2.ini\n"
            "(знаков после запятой, допустимая t, столбцы датчиков).\n"
            "--xlsx ФАЙЛ    книга .xlsx; --layout excel (по умолчанию: даты и числа)\n"
            "               или calc (все ячейки - текст, как при экспорте в Calc)\n"
            "--csv ФАЙЛ     текст CSV: разделитель \";\", десятичная запятая, UTF-8 с BOM\n"
            "--as-text      тексты таблицы с отметками \" >\", \" !\" и \"X\"\n"
            "--date, --suspension  фильтры по дате и по номеру подвески\n"
            "Файл, который не удалось записать: код завершения 1."),
        &Run};
    return c;
}

} // namespace rof2::cli
