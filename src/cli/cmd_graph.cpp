// rof2ctl graph: the temperature graph of one suspension drawn into a PNG picture, the same
// chart as the window's "График" tab, without a window.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "models/recordsview.h"
#include "output/graphpicture.h"

#include <QJsonObject>

namespace rof2::cli {

namespace {

// Run checks the options in a fixed order, opens the store only when all of them are accepted,
// then calls WriteGraphPicture. Each result status is mapped to its own exit code.
int Run(CliSession& s, Arguments& args) {
    const std::optional<QString> suspensionArg = args.TakeValue(QStringLiteral("--suspension"));
    const std::optional<QString> level = args.TakeValue(QStringLiteral("--level"));
    const bool allLevels = args.TakeFlag(QStringLiteral("--all-levels"));
    const std::optional<QString> date = args.TakeValue(QStringLiteral("--date"));
    const std::optional<QString> png = args.TakeValue(QStringLiteral("--png"));
    const std::optional<QString> size = args.TakeValue(QStringLiteral("--size"));
    // The return value is not used; the Error() check just below reports leftover or malformed
    // arguments.
    args.CheckNothingLeft();
    if (!args.Error().isEmpty())
        return UsageError(s, args.Error());

    GraphPictureRequest request;
    // --suspension is the one required option and is checked first among the values.
    if (!suspensionArg)
        return UsageError(s, QStringLiteral("не указана подвеска (--suspension N)"));
    const std::optional<int> suspension = ParseSuspension(*suspensionArg);
    if (!suspension)
        return UsageError(s, BadSuspensionText(*suspensionArg));
    request.suspension = *suspension;
    // ok is filled by toInt below and is only read in the --level branch.
    bool ok = false;
    // The conflict is checked before either option is applied.
    if (level && allLevels)
        return UsageError(s, QStringLiteral("--level и --all-levels нельзя указать вместе"));
    // kAllLevels marks all levels. With neither option, request.level keeps the request's default,
    // which the help text gives as level 1.
    if (allLevels)
        request.level = kAllLevels;
    if (level) {
        // toInt clears ok for text that is not a number. The range 1..kMaxLevels is inclusive, so
        // "0" and kMaxLevels+1 are both refused.
        request.level = level->toInt(&ok);
        if (!ok || request.level < 1 || request.level > kMaxLevels)
            return UsageError(
                s, QStringLiteral("уровень «%1» не число от 1 до %2").arg(*level).arg(kMaxLevels));
    }
    // The text is only validated here. request.date keeps the text as given, unlike export, which
    // stores the parsed QDate.
    if (date) {
        if (!DateFromListText(*date).isValid())
            return UsageError(s, QStringLiteral("дата «%1» не в виде ДД.ММ.ГГГГ").arg(*date));
        request.date = *date;
    }
    // A missing --png and an empty --png get the same message.
    if (!png || png->isEmpty())
        return UsageError(s, QStringLiteral("не указан файл рисунка (--png FILE)"));
    request.file = *png;
    if (size) {
        // ParseGraphSize returns no value for text it cannot accept, and the message then names
        // both bounds.
        const std::optional<QSize> wh = ParseGraphSize(*size);
        if (!wh)
            return UsageError(s, QStringLiteral("размер «%1» не в виде ШxВ от %2x%3 до %4x%5")
                                     .arg(*size)
                                     .arg(kGraphMinSize.width())
                                     .arg(kGraphMinSize.height())
                                     .arg(kGraphMaxSize.width())
                                     .arg(kGraphMaxSize.height()));
        request.size = *wh;
    }

    // The store is opened only after every option has been accepted.
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    const GraphPictureResult result = WriteGraphPicture(s.Store(), s.UserSettings(), request);
    // The JSON is filled before the switch, so every outcome's report carries the suspension,
    // level, file and point count.
    QJsonObject json;
    json.insert(QStringLiteral("suspension"), request.suspension);
    // The level goes out either as the string "all" or as a number, depending on the kAllLevels
    // marker.
    json.insert(QStringLiteral("level"), request.level == kAllLevels
                                             ? QJsonValue(QStringLiteral("all"))
                                             : QJsonValue(request.level));
    json.insert(QStringLiteral("file"), request.file);
    json.insert(QStringLiteral("points"), result.points);
    switch (result.status) {
    case GraphPictureResult::Written:
        // On success the message is printed as a plain line outside JSON mode, and it is also
        // added to the JSON object.
        if (!s.Json())
            CliSession::Line(result.message);
        json.insert(QStringLiteral("message"), result.message);
        return s.Report(kExitOk, {}, json);
    case GraphPictureResult::NoData:
        return s.Report(kExitNoData, result.message, json);
    case GraphPictureResult::BadRequest:
        // A BadRequest from the picture writer is reported like an option error; this report does
        // not carry the JSON object built above.
        return UsageError(s, result.message);
    case GraphPictureResult::StoreFailed:
        return s.Report(kExitDatabase, result.message, json);
    case GraphPictureResult::WriteFailed:
        // WriteFailed leaves the switch. Any status not listed here also reaches the kExitOutput
        // report after the switch.
        break;
    }
    return s.Report(kExitOutput, result.message, json);
}

} // namespace

// The Command is built once as a function-local static and returned by reference.
const Command& GraphCommand() {
    static const Command c{
        QStringLiteral("graph"),
        QStringLiteral("--suspension N [--level L | --all-levels] [--date ДД.ММ.ГГГГ] --png FILE "
                       "[--size ШxВ]"),
        QStringLiteral("график температуры подвески в рисунок PNG, как на вкладке «График»"),
        QStringLiteral("  --suspension N      подвеска N\n"
                       "  --level L           уровень L (1…24; по умолчанию 1)\n"
                       "  --all-levels        все уровни подвески, с подписями\n"
                       "  --date ДД.ММ.ГГГГ   только записи этого дня (без него все)\n"
                       "  --png FILE          файл рисунка; пишется целиком или не пишется\n"
                       "  --size ШxВ          размер рисунка в точках (по умолчанию 1000x600)\n"
                       "Где нет ни одной точки, рисунок не пишется: «Нет данных», код 7.\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
