/*
 * Turns a decoded clock reply into the values the Time tab shows: the device time, its offset from
 * the computer, the weekday text and, given a previous synchronisation, a proposed rate
 * correction. ShowDeviceTime builds a local time from the reply, SecondsBehind gives the offset,
 * and ProposeCorrection scales that offset by the interval since the last sync.
 */
#include "operations/devicetimeview.h"

#include "device/protocol.h"
#include "operations/battery.h"

#include <algorithm>
#include <array>

namespace rof2 {

QString WeekDayName(int index) {
    static const std::array<QString, 7> kNames = {
        QStringLiteral(" Понедельник"), QStringLiteral(" Вторник"), QStringLiteral(" Среда"),
        QStringLiteral(" Четверг"),     QStringLiteral(" Пятница"), QStringLiteral(" Суббота"),
        QStringLiteral(" Воскресенье")};
    if (index < 0 || index >= static_cast<int>(kNames.size()))
        return {};
    return kNames[static_cast<size_t>(index)];
}

QString WeekDayName(const QDateTime& t) {
    // Qt numbers Monday 1 to Sunday 7, so Monday maps to index 0.
    return t.isValid() ? WeekDayName(t.date().dayOfWeek() - 1) : QString();
}

QString DeviceWeekDayText(uint8_t weekday) {
    // Weekday byte 0 is Monday. Out-of-range values show as the raw number, so 9 shows "9".
    return weekday < 7 ? WeekDayName(weekday) : QString::number(weekday);
}

QLocale DisplayLocale() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QString DeviceTimeText(const QDateTime& t) {
    const QLocale l = DisplayLocale();
    const QString date = l.toString(t.date(), QLocale::ShortFormat);
    // A time of exactly midnight shows the date alone.
    if (t.time() == QTime(0, 0))
        return date;
    QString f = l.timeFormat(QLocale::LongFormat);
    // The time-zone part of the long format is removed, and the spaces it leaves are trimmed.
    f.remove(QLatin1Char('t'));
    return date + QLatin1Char(' ') + l.toString(t.time(), f.trimmed());
}

qint64 SecondsBehind(const QDateTime& deviceTime, const QDateTime& pc) {
    // Division truncates toward zero: the absolute difference truncated, with its sign.
    return deviceTime.msecsTo(pc) / 1000;
}

std::optional<int> ProposeCorrection(qint64 e, qint64 h, int current) {
    // With no interval since the last sync, no correction can be derived, and the caller sets
    // noInterval.
    if (h == 0)
        return std::nullopt;
    const double value = static_cast<double>(e) * 60.0 * kCrystalHz /
                             (kCorrectionPeriodsPerUnit * static_cast<double>(h)) +
                         current;
    // Held in range before rounding, so that no drift, however large, overflows.
    const double held = std::clamp(value, kCorrectionMin - 1.0, kCorrectionMax + 1.0);
    return std::clamp(RoundHalfEven(held), kCorrectionMin, kCorrectionMax);
}

std::optional<DeviceTimeView> ShowDeviceTime(const std::optional<ClockReply>& c,
                                             const QDateTime& pc,
                                             const std::optional<QDateTime>& lastSync) {
    if (!c)
        return std::nullopt;
    DeviceTimeView v;
    v.deviceTime = QDateTime(QDate(c->time.year, c->time.month, c->time.day),
                             QTime(c->time.hour, c->time.minute, c->time.second), Qt::LocalTime);
    // A time that the local clock skips (the spring-forward hour) is no time here.
    if (!v.deviceTime.isValid() || !pc.isValid())
        return std::nullopt;
    const qint64 e = SecondsBehind(v.deviceTime, pc);
    // deltaT is device minus computer, so a clock 5 s behind shows -5.
    v.deltaT = -e;
    v.currentCorr = c->correction;
    v.weekDay = DeviceWeekDayText(c->weekday);
    if (lastSync && lastSync->isValid()) {
        // The interval is taken in whole seconds and made positive, so a last sync recorded after
        // pc still gives a length.
        const qint64 h = std::abs(lastSync->msecsTo(pc) / 1000);
        v.proposedCorr = ProposeCorrection(e, h, v.currentCorr);
        v.noInterval = !v.proposedCorr;
    }
    return v;
}

} // namespace rof2
