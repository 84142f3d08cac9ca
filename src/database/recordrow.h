#pragma once
// One row of the records table (ROF2) as the store's reader hands it over: kept
// compact, because the records view holds the whole table in memory, with the
// date-time as a day and a second of that day and NaN for an empty temperature.
#include "device/recordblock.h"

#include <QDate>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rof2 {

// An empty (null) temperature.
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool HasValue(double t) {
    return !std::isnan(t);
}

struct RecordRow {
    int32_t day = 0;     // Julian day of DateTime
    int32_t seconds = 0; // seconds of the day (records carry whole seconds)
    int32_t recN = 0;
    int16_t podvN = 0;
    int16_t sensCnt = 0;
    double tDev = kNoValue;
    std::array<double, kMaxLevels> t{}; // kNoValue where a level is empty

    QDate Date() const { return QDate::fromJulianDay(day); }
};

} // namespace rof2
