#pragma once
// Between the host's QDateTime and the logger's wall-clock fields.
#include "device/devicetime.h"

#include <QDateTime>

namespace rof2 {

// The wire form of a host time: its fields as they read, milliseconds dropped.
inline DeviceDateTime ToDeviceDateTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    return DeviceDateTime{d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), 0};
}

} // namespace rof2
