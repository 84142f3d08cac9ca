// rof2ctl info: the connected logger, its battery and its clock.
#include "cli/clockreport.h"
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "models/recordsview.h"
#include "operations/clocksync.h"
#include "operations/parampoll.h"
#include "operations/statustext.h"
#include "settings/settingstable.h"

#include <QJsonObject>

#include <array>

namespace rof2::cli {

namespace {

// The two named speed constants get the connection log's names; any other value is printed as its
// plain number.
QString SpeedText(int speed) {
    // As the connection log names them.
    if (speed == kSpeedLowOrFull)
        return QStringLiteral("LS or FS");
    if (speed == kSpeedHigh)
        return QStringLiteral("HS");
    return QString::number(speed);
}

// bcdDevice as the descriptor dump writes it: "1.0A".
QString DeviceVersionText(const std::array<uint8_t, 18>& d) {
    // The high byte d[13] is the major part and the low byte d[12] the minor part, padded to two
    // hex digits. For example, d[13]=0x01 and d[12]=0x0A give "1" + "." + "0A" = "1.0A".
    return QString::number(d[13], 16).toUpper() + QLatin1Char('.') +
           QStringLiteral("%1").arg(d[12], 2, 16, QLatin1Char('0')).toUpper();
}

// Run opens the store before connecting the logger because the clock part reads the last sync from
// the store's sync table. The text lines and the JSON are built side by side, so both outputs
// carry the same facts.
int Run(CliSession& s, Arguments& args) {
    if (!args.CheckNothingLeft())
        return UsageError(s, args.Error());
    if (const int rc = s.OpenStore(CliSession::StoreUse::Existing))
        return rc;
    // Whether a logger is connected is the first thing info tells, also as JSON.
    if (const int rc = s.ConnectLogger({{QStringLiteral("connected"), false}}))
        return rc;

    // The product name and serial number are shown whether or not the USB device object is
    // available below.
    UsbLink& link = s.Link();
    QStringList lines;
    QJsonObject o;
    o.insert(QStringLiteral("connected"), true);
    lines << QStringLiteral("РОФ-2 подключен");
    lines << QStringLiteral("Устройство: ") + link.ProductName;
    lines << QStringLiteral("Серийный номер: ") + link.SerialNumber;
    o.insert(QStringLiteral("product"), link.ProductName);
    o.insert(QStringLiteral("serialNumber"), link.SerialNumber);
    // With no device object, the version and speed are left out of both outputs.
    if (UsbDevice* dev = link.Device()) {
        std::array<uint8_t, 18> d{};
        // When the descriptor cannot be read, only the version is left out; the speed is still
        // shown.
        if (dev->DeviceDescriptor(d)) {
            lines << QStringLiteral("Версия устройства: ") + DeviceVersionText(d);
            o.insert(QStringLiteral("deviceVersion"), DeviceVersionText(d));
        }
        lines << QStringLiteral("Скорость USB: ") + SpeedText(dev->Speed());
        o.insert(QStringLiteral("speed"), SpeedText(dev->Speed()));
    }

    // Starts as success and is lowered by each failed part below; a failed part does not stop the
    // later ones.
    int exit = kExitOk;
    QString failure;
    ParamPollResult params;
    TimeReadResult clock;
    std::optional<SyncRow> last;
    {
        // One device operation covers the parameter poll, the last-sync lookup and the time read,
        // and it is released before any output is built.
        const DeviceSession::Operation op(s.Device(), {true, false, false});
        params = PollParams(link);
        SyncTable sync(s.Store());
        // The PC time is taken through the session's Now(), the same clock the other commands use
        // for "today".
        ClockSync clocks(link, sync, [&s] { return s.Now(); });
        last = clocks.LastSync();
        clock = clocks.ReadTime();
    }

    // params.battery and params.params are dereferenced only when the poll returned kRcOk.
    if (params.code == kRcOk) {
        const BatteryState& b = *params.battery;
        // The Decs setting sets the temperature's decimals. The voltage is always printed with two
        // decimals.
        const int decimals = s.UserSettings().integer(SettingKey::Decs);
        lines << QStringLiteral("Аккумулятор: %1 В, заряд %2%, %3")
                     .arg(QString::number(params.params->U, 'f', 2))
                     .arg(b.chargePercent)
                     .arg(b.charging ? QStringLiteral("заряжается")
                                     : QStringLiteral("зарядка окончена"));
        lines << QStringLiteral("Температура РОФ-2: %1 °C")
                     .arg(QString::asprintf(qPrintable(TemperatureFormat(decimals)),
                                            params.params->T));
        QJsonObject battery;
        battery.insert(QStringLiteral("voltage"), params.params->U);
        battery.insert(QStringLiteral("chargePercent"), b.chargePercent);
        battery.insert(QStringLiteral("charging"), b.charging);
        o.insert(QStringLiteral("battery"), battery);
        o.insert(QStringLiteral("loggerTemperature"), params.params->T);
    } else {
        // When the parameters cannot be read, the clock part still runs.
        exit = kExitLink;
        failure = QStringLiteral("параметры РОФ-2 не прочитаны: ") +
                  ResultText(params.code).value_or(QString::number(params.code));
    }

    // The clock lines and the clock JSON object are added even when the time read failed.
    QJsonObject c;
    AddClock(lines, c, clock.pc, clock.view);
    AddLastSync(lines, c, last);
    o.insert(QStringLiteral("clock"), c);
    // A clock failure replaces any parameter failure message, since both map to kExitLink. An
    // undecodable answer lowers the exit code only when nothing has failed so far.
    if (clock.code != kRcOk) {
        exit = kExitLink;
        failure = QStringLiteral("время РОФ-2 не прочитано: ") +
                  ResultText(clock.code).value_or(QString::number(clock.code));
    } else if (clock.undecodable() && exit == kExitOk) {
        exit = kExitIncomplete;
        failure = QStringLiteral("ответ РОФ-2 на чтение времени не распознан");
    }
    // In text mode all lines are written at once, before Report.
    if (!s.Json())
        CliSession::Out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return s.Report(exit, failure, o);
}

} // namespace

// Both the usage text and the help text are empty because info takes no options.
const Command& InfoCommand() {
    static const Command c{
        QStringLiteral("info"),
        QString(),
        QStringLiteral("подключен ли РОФ-2: устройство, серийный номер, версия, скорость USB, "
                       "аккумулятор, температура, время и разница с компьютером"),
        QString(),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
