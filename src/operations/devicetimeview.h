#pragma once
// Decoding a clock reply for the Time tab: the logger's time, its difference to
// the computer, the correction in force, the weekday, and the correction that the
// drift since the last synchronisation calls for.
#include "device/protocol.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace rof2 {

// " Понедельник" ... " Воскресенье" for 0 = Monday ... 6 = Sunday; empty otherwise.
QString WeekDayName(int index);
// The name of the computer's weekday of `t`.
QString WeekDayName(const QDateTime& t);
// The logger's weekday byte: its name below 7, otherwise the byte in decimal.
QString DeviceWeekDayText(uint8_t weekday);

// Dates and times are shown the Russian way whatever the system locale: the program's users
// read Russian, and "15 Dec 2026" beside Russian labels is no help to them.
QLocale DisplayLocale();
// The logger's clock as the Time tab shows it: the short date, then the long time without a
// zone (the logger's clock has none); the time is left out when it is exactly midnight.
QString DeviceTimeText(const QDateTime& t);

// One unit of correction is 4 periods of the 32768 Hz crystal per minute.
inline constexpr double kCorrectionPeriodsPerUnit = 4.0;
inline constexpr double kCrystalHz = 32768.0;
inline constexpr int kCorrectionMin = -128;
inline constexpr int kCorrectionMax = 127;

// Whole seconds between the logger's time and the computer's (absolute, truncated),
// positive when the logger is behind.
qint64 SecondsBehind(const QDateTime& deviceTime, const QDateTime& pc);

// e * 60 * 32768 / (4 * h) + current, rounded half to even and held within
// -128 ... 127. Nothing when h is 0 (no interval to measure the drift over).
std::optional<int> ProposeCorrection(qint64 e, qint64 h, int current);

struct DeviceTimeView {
    QDateTime deviceTime; // local time, whole seconds
    qint64 deltaT = 0;    // LEDeltaT: logger minus computer, whole seconds
    int8_t currentCorr = 0;
    QString weekDay; // STDevWeekDay
    // The new correction proposed, when there is a previous synchronisation of
    // this logger and a non-zero interval since it.
    std::optional<int> proposedCorr;
    // A previous synchronisation exists but lies exactly at pc: nothing to measure.
    bool noInterval = false;
};

// ShowDeviceTime: the decoded clock reply, compared with the computer time `pc`;
// `lastSync` is the TimeSync of this logger's row, none when it has no row (or
// the row has never been synchronised). Nothing when there is no reply (it was
// not exactly 9 bytes) or it does not hold a local date and time.
std::optional<DeviceTimeView> ShowDeviceTime(const std::optional<ClockReply>& reply,
                                             const QDateTime& pc,
                                             const std::optional<QDateTime>& lastSync);

} // namespace rof2
