// rof2ctl report: the daily report of one day as a PDF file, as the window prints it.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "models/recordsview.h"
#include "output/reportfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace rof2::cli {

namespace {

// All three options are taken before CheckNothingLeft, so any other argument is an error. Every
// check runs before the store is opened, so a usage error never touches the database.
int Run(CliSession& s, Arguments& args) {
    const std::optional<QString> date = args.TakeValue(QStringLiteral("--date"));
    const std::optional<QString> pdf = args.TakeValue(QStringLiteral("--pdf"));
    const std::optional<QString> orientation = args.TakeValue(QStringLiteral("--orientation"));
    args.CheckNothingLeft();
    if (!args.Error().isEmpty())
        return UsageError(s, args.Error());
    if (!date)
        return UsageError(s, QStringLiteral("не указана дата (--date ДД.ММ.ГГГГ)"));
    ReportRequest request;
    request.date = DateFromListText(*date);
    // An invalid QDate from DateFromListText, such as one from "31.02.2024", is reported as a
    // usage error.
    if (!request.date.isValid())
        return UsageError(s, QStringLiteral("дата «%1» не в виде ДД.ММ.ГГГГ").arg(*date));
    if (!pdf || pdf->isEmpty())
        return UsageError(s, QStringLiteral("не указан файл отчета (--pdf FILE)"));
    // The path is made absolute against the current directory, so the writer and the "file" field
    // of the JSON see the same full path.
    request.pdfPath = QFileInfo(*pdf).absoluteFilePath();
    // Left unset when the option is absent. A name that PaperOrientFromName does not know comes
    // back empty and is a usage error.
    if (orientation) {
        request.paperOrient = PaperOrientFromName(*orientation);
        if (!request.paperOrient)
            return UsageError(s, QStringLiteral("ориентация «%1» не auto, portrait или landscape")
                                     .arg(*orientation));
    }
    request.now = s.Now();

    // A nonzero code from OpenStore is already the exit code and is returned as it is.
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    const ReportOutcome out = WriteDailyReport(s.UserSettings(), s.Store(), request);
    // The JSON is built for every outcome, so a script gets date, file, records and pages even
    // when the report failed.
    QJsonObject json;
    json.insert(QStringLiteral("date"), DateListText(request.date));
    json.insert(QStringLiteral("file"), QDir::toNativeSeparators(request.pdfPath));
    json.insert(QStringLiteral("records"), out.rows);
    json.insert(QStringLiteral("pages"), out.pages);
    // Written gives 0, and StoreFailed gives kExitDatabase. NoRecords and FileFailed fall through
    // to kExitIncomplete, the code 1 that the help promises.
    switch (out.status) {
    case ReportOutcome::Status::Written:
        // The writer's message is printed as a line only in text mode.
        if (!s.Json())
            CliSession::Line(out.message);
        return s.Report(kExitOk, {}, json);
    case ReportOutcome::Status::StoreFailed:
        return s.Report(kExitDatabase, QStringLiteral("записи не прочитаны: ") + out.message, json);
    case ReportOutcome::Status::NoRecords:
    case ReportOutcome::Status::FileFailed:
        break;
    }
    return s.Report(kExitIncomplete, out.message, json);
}

} // namespace

// Built on the first call. The dispatcher's table keeps its address for the rest of the run.
const Command& ReportCommand() {
    static const Command c{
        QStringLiteral("report"),
        QStringLiteral("--date ДД.ММ.ГГГГ --pdf FILE [--orientation auto|portrait|landscape]"),
        QStringLiteral("суточный отчет за день в файл PDF, как его печатает программа"),
        QStringLiteral(
            "  --date ДД.ММ.ГГГГ      день отчета\n"
            "  --pdf FILE             файл PDF (записывается целиком или не записывается)\n"
            "  --orientation auto|portrait|landscape\n"
            "                         ориентация бумаги; без него - из ROF2.ini (auto:\n"
            "                         альбомная при более чем 16 столбцах датчиков)\n"
            "Заголовки, допустимая t и знаки после запятой берутся из ROF2.ini.\n"
            "Код 1, если за этот день записей нет или файл не записан.\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
