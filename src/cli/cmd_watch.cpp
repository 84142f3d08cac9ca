// rof2ctl watch: the self-heating findings of the stored records, for a daily job that
// mails the storekeeper when something warms.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "models/selfheating.h"
#include "settings/settingstable.h"

namespace rof2::cli {

namespace {

// Both options are checked against the settings table's limits before the store is opened. Then
// all records are read and judged with the settings file's thresholds, each option given replacing
// its own threshold.
int Run(CliSession& s, Arguments& args) {
    const std::optional<QString> days = args.TakeValue(QStringLiteral("--days"));
    const std::optional<QString> threshold = args.TakeValue(QStringLiteral("--threshold"));
    args.CheckNothingLeft();
    if (!args.Error().isEmpty())
        return UsageError(s, args.Error());
    // The limits of the settings table, so that the tool judges as the window can.
    std::optional<int> dayCount;
    if (days) {
        bool ok = false;
        // toInt fails on anything that isn't a whole number, such as "3d" or "2.5". Both that and
        // a value outside the WatchDays limits give a usage error.
        const int n = days->toInt(&ok);
        if (!ok || n < SettingMinimum(SettingKey::WatchDays) ||
            n > SettingMaximum(SettingKey::WatchDays))
            return UsageError(s, QStringLiteral("окно «%1» не число суток от %2 до %3")
                                     .arg(*days)
                                     .arg(SettingMinimum(SettingKey::WatchDays))
                                     .arg(SettingMaximum(SettingKey::WatchDays)));
        dayCount = n;
    }
    std::optional<int> rateTenths;
    if (threshold) {
        // The threshold is kept in tenths, as the division below shows. Its range is checked in
        // tenths against the WatchRate limits, and the message shows those limits back as decimal
        // text.
        rateTenths = Settings::parseTenths(*threshold);
        if (!rateTenths || *rateTenths < SettingMinimum(SettingKey::WatchRate) ||
            *rateTenths > SettingMaximum(SettingKey::WatchRate))
            return UsageError(
                s, QStringLiteral("порог «%1» не число от %2 до %3 °C/сут.")
                       .arg(*threshold, Settings::tenthsText(SettingMinimum(SettingKey::WatchRate)),
                            Settings::tenthsText(SettingMaximum(SettingKey::WatchRate))));
    }
    // A nonzero code from OpenStore is returned unchanged.
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    std::vector<RecordRow> rows;
    if (!s.Store().ReadRecords(rows))
        return s.Fail(kExitDatabase,
                      QStringLiteral("записи не прочитаны: ") + s.Store().ErrorText());

    // The settings file's limits, the options given over them.
    WatchThresholds limits = WatchThresholds::FromSettings(s.UserSettings());
    // Only the fields given on the command line are replaced. Everything else comes from the
    // settings file.
    if (dayCount)
        limits.days = *dayCount;
    if (rateTenths)
        limits.rate = *rateTenths / 10.0;
    const WatchResult result = FindSelfHeating(rows, limits);
    // Findings give kExitFindings, which the help gives as 10, so a daily job can tell "something
    // warms" from success and from failures.
    const int code = result.findings.empty() ? kExitOk : kExitFindings;
    if (s.Json()) {
        QJsonObject json = WatchReportJson(result);
        // count and exitCode are added to the report object, so a script can read both from stdout
        // without counting or checking the process code.
        json.insert(QStringLiteral("count"), static_cast<int>(result.findings.size()));
        json.insert(QStringLiteral("exitCode"), code);
        s.PrintJson(json, true);
    } else {
        CliSession::Out(WatchReportText(result));
    }
    return code;
}

} // namespace

// Built on the first call and kept for the whole run.
const Command& WatchCommand() {
    static const Command c{
        QStringLiteral("watch"),
        QStringLiteral("[--days N] [--threshold R]"),
        QStringLiteral("самосогревание: места, где температура растет день за днем"),
        QStringLiteral(
            "  --days N        окно: последние N суток записей каждой подвески\n"
            "                  (по умолчанию из ROF2.ini, иначе 3)\n"
            "  --threshold R   наименьшая скорость роста, °C/сут. (по умолчанию из ROF2.ini,\n"
            "                  иначе 0.5); подъем за окно не менее WatchRise из ROF2.ini (1.0)\n"
            "Код завершения 0, когда самосогревания нет, и 10, когда оно найдено.\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
