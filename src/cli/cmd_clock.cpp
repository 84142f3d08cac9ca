// rof2ctl clock read | sync | correct N: the Time tab's three clock operations,
// with the Sync rows stored as the window stores them.
#include "cli/clockreport.h"
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "operations/clocksync.h"
#include "operations/statustext.h"
#include "settings/installsettings.h"
#include "settings/settingstable.h"

#include <QJsonObject>

namespace rof2::cli {

namespace {

// The environment variable that carries the service access code. Not an
// argument: the arguments of a process are visible to every user of the machine.
constexpr const char* kServiceCodeVariable = "ROF2_SERVICE_CODE";

// Falls back to "код N" with the numeric value when ResultText has no text for the code.
QString CodeText(ResultCode code) {
    return ResultText(code).value_or(QStringLiteral("код %1").arg(static_cast<int>(code)));
}

// With --json nothing is printed here; the same data reaches stdout only as the object Report
// writes.
void PrintLines(CliSession& s, const QStringList& lines) {
    if (!s.Json())
        CliSession::Out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

int Read(CliSession& s) {
    // Any nonzero code ends the command, its reason already reported by the step itself. Existing
    // keeps a read from creating a database.
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    if (const int rc = s.ConnectLogger())
        return rc;
    SyncTable table(s.Store());
    ClockSync clock(s.Link(), table, [&s] { return s.Now(); });
    TimeReadResult r;
    std::optional<SyncRow> last;
    {
        // Both reads happen inside the Operation's scope; all output is built after that scope has
        // ended.
        const DeviceSession::Operation op(s.Device(), {true, false, false});
        last = clock.LastSync();
        r = clock.ReadTime();
    }
    QStringList lines;
    QJsonObject o;
    AddClock(lines, o, r.pc, r.view);
    AddLastSync(lines, o, last);
    PrintLines(s, lines);
    // The lines are printed before the exit code is chosen, so a failed read still shows the
    // computer's time and the last synchronisation.
    if (r.code != kRcOk)
        return s.Report(kExitLink, QStringLiteral("время РОФ-2 не прочитано: ") + CodeText(r.code),
                        o);
    // A reply that came back with kRcOk but could not be decoded gets its own exit code, apart
    // from link failures.
    if (r.undecodable())
        return s.Report(kExitIncomplete,
                        QStringLiteral("ответ РОФ-2 на чтение времени не распознан"), o);
    return s.Report(kExitOk, {}, o);
}

int Sync(CliSession& s) {
    if (const int rc = s.OpenStore(CliSession::StoreUse::CreateWhenMissing))
        return rc;
    if (const int rc = s.ConnectLogger())
        return rc;
    SyncTable table(s.Store());
    ClockSync clock(s.Link(), table, [&s] { return s.Now(); });
    SyncResult r;
    {
        const DeviceSession::Operation op(s.Device(), {true, false, false});
        // The Time tab's delay: the moment the logger will have taken the time.
        r = clock.Synchronise(s.UserSettings().integer(SettingKey::TimeRdDelay));
    }
    QStringList lines;
    QJsonObject o;
    lines << QStringLiteral("Синхронизация: %1").arg(StoredTimeText(r.sent));
    o.insert(QStringLiteral("syncTime"), JsonTime(r.sent));
    AddClock(lines, o, r.sent, r.view);
    lines << QStringLiteral("Результат: ") + CodeText(r.code);
    o.insert(QStringLiteral("result"), CodeText(r.code));
    o.insert(QStringLiteral("resultCode"), static_cast<int>(r.code));
    o.insert(QStringLiteral("recorded"), r.recorded);
    PrintLines(s, lines);
    // The time is stored whatever the exchange gave: the logger may have set its
    // clock and only the reply got lost.
    if (!r.recorded)
        return s.Report(kExitDatabase,
                        QStringLiteral("время синхронизации не сохранено: ") + r.storeError, o);
    if (r.code != kRcOk)
        return s.Report(kExitLink,
                        QStringLiteral("синхронизация не подтверждена: ") + CodeText(r.code), o);
    // An acknowledged sync whose reply gave no clock view is incomplete rather than failed.
    if (!r.view)
        return s.Report(kExitIncomplete,
                        QStringLiteral("ответ РОФ-2 на синхронизацию не распознан"), o);
    return s.Report(kExitOk, {}, o);
}

int Correct(CliSession& s, const QString& valueText) {
    bool ok = false;
    const int value = valueText.toInt(&ok);
    // Example: "200" converts but is above kCorrectionMax and "abc" does not convert; both are
    // refused as usage errors before anything is opened.
    if (!ok || value < kCorrectionMin || value > kCorrectionMax)
        return UsageError(s, QStringLiteral("поправка «%1» не целое число от %2 до %3")
                                 .arg(valueText)
                                 .arg(kCorrectionMin)
                                 .arg(kCorrectionMax));
    // Writing a correction is a service operation, as in the window.
    const InstallSettings install = InstallSettings::load();
    // The access code is checked before OpenStore and ConnectLogger, so a refused run touches
    // neither the database nor the logger.
    if (!InstallSettings::IsServiceAccessCode(qEnvironmentVariable(kServiceCodeVariable),
                                              install.serviceAccessCode()))
        return s.Fail(kExitDenied, QStringLiteral("запись поправки доступна только в сервисном "
                                                  "режиме: укажите код доступа в переменной "
                                                  "окружения %1")
                                       .arg(QLatin1String(kServiceCodeVariable)));
    if (const int rc = s.OpenStore(CliSession::StoreUse::CreateWhenMissing))
        return rc;
    if (const int rc = s.ConnectLogger())
        return rc;
    SyncTable table(s.Store());
    ClockSync clock(s.Link(), table, [&s] { return s.Now(); });
    TimeReadResult read;
    CorrectionResult r;
    {
        const DeviceSession::Operation op(s.Device(), {true, false, false});
        // Only a clock that has just answered gets a correction, as on the Time tab.
        read = clock.ReadTime();
        // On a failed read r keeps its default value; the branch below returns before r is used.
        if (read.code == kRcOk)
            r = clock.WriteCorrection(value);
    }
    QStringList lines;
    QJsonObject o;
    AddClock(lines, o, read.pc, read.view);
    o.insert(QStringLiteral("correction"), value);
    if (read.code != kRcOk) {
        PrintLines(s, lines);
        return s.Report(kExitLink,
                        QStringLiteral("время РОФ-2 не прочитано, поправка не записана: ") +
                            CodeText(read.code),
                        o);
    }
    lines << QStringLiteral("Поправка записана: %1").arg(value);
    lines << QStringLiteral("Поправка РОФ-2: %1")
                 .arg(r.echo ? QString::number(*r.echo) : QStringLiteral("нет ответа"));
    o.insert(QStringLiteral("echo"), r.echo ? QJsonValue(*r.echo) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("echoed"), r.echoed);
    o.insert(QStringLiteral("recorded"), r.recorded);
    // correctionTime appears only when the time was stored.
    if (r.recorded)
        o.insert(QStringLiteral("correctionTime"), JsonTime(r.written));
    PrintLines(s, lines);
    // An unconfirmed correction is reported as incomplete ahead of any storage error, since no
    // time is stored then.
    if (!r.echoed)
        return s.Report(kExitIncomplete,
                        QStringLiteral("РОФ-2 не подтвердил поправку %1; время коррекции не "
                                       "сохранено")
                            .arg(value),
                        o);
    if (!r.recorded)
        return s.Report(kExitDatabase,
                        QStringLiteral("время коррекции не сохранено: ") + r.storeError, o);
    return s.Report(kExitOk, {}, o);
}

int Run(CliSession& s, Arguments& args) {
    // Options placed before the action are skipped here and left for CheckNothingLeft to report.
    const std::optional<QString> action = args.TakePositional();
    if (!action)
        return UsageError(s, QStringLiteral("не указано действие: read, sync или correct N"));
    if (*action == QLatin1String("read") || *action == QLatin1String("sync")) {
        if (!args.CheckNothingLeft())
            return UsageError(s, args.Error());
        s.SetCommandName(QStringLiteral("clock ") + *action);
        return *action == QLatin1String("read") ? Read(s) : Sync(s);
    }
    if (*action == QLatin1String("correct")) {
        // A negative correction such as "-5" is accepted here because it parses as a number.
        const std::optional<QString> value = args.TakePositional();
        if (!value)
            return UsageError(s, QStringLiteral("не указана поправка: correct N"));
        if (!args.CheckNothingLeft())
            return UsageError(s, args.Error());
        s.SetCommandName(QStringLiteral("clock correct"));
        return Correct(s, *value);
    }
    // An unknown action is refused before OpenStore, so no database or logger is touched.
    return UsageError(
        s, QStringLiteral("неизвестное действие %1: read, sync или correct N").arg(*action));
}

} // namespace

const Command& ClockCommand() {
    // A function-local static, built on the first call and shared by every later one.
    static const Command c{
        QStringLiteral("clock"),
        QStringLiteral("read | sync | correct N"),
        QStringLiteral("время РОФ-2: чтение, синхронизация с компьютером, запись поправки хода"),
        QStringLiteral(
            "  read        время РОФ-2, разница с компьютером, текущая и предлагаемая поправка\n"
            "  sync        устанавливает время РОФ-2 по компьютеру (с задержкой TimeRdDelay из\n"
            "              ROF2.ini) и сохраняет время синхронизации\n"
            "  correct N   записывает поправку хода N (от -128 до 127) и сохраняет время\n"
            "              коррекции; сервисная операция: код доступа в переменной окружения\n"
            "              ROF2_SERVICE_CODE\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
