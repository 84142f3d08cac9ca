#pragma once
// Made-up series of readings for the self-heating watch: one suspension read at a
// fixed interval, each level following a function of time.
#include "database/recordrow.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace rof2::test {

inline const QDate kFirstDay(2026, 11, 1);

// Readings of one suspension every `hours` hours for `days` days from kFirstDay; a level's
// value is f(level, days since the start), NaN for an empty one.
using LevelValue = std::function<double(int level, double day)>;

inline void AddSeries(std::vector<RecordRow>& rows, int podvN, int levels, double days,
                      double hours, const LevelValue& f, double startDay = 0) {
    const int steps = static_cast<int>(std::lround(days * 24.0 / hours));
    for (int i = 0; i <= steps; ++i) {
        const double d = startDay + i * hours / 24.0;
        const qint64 total = std::llround(d * 86400.0);
        const qint64 whole = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
        RecordRow r;
        r.day = static_cast<int32_t>(kFirstDay.toJulianDay() + whole);
        r.seconds = static_cast<int32_t>(total - whole * 86400);
        r.podvN = static_cast<int16_t>(podvN);
        r.sensCnt = static_cast<int16_t>(levels);
        r.recN = static_cast<int32_t>(rows.size() + 1);
        r.t.fill(kNoValue);
        for (int level = 1; level <= levels; ++level)
            r.t[static_cast<size_t>(level - 1)] = f(level, d);
        rows.push_back(r);
    }
}

// A steady level with a daily swing of `swing` degrees either way, warmest mid-afternoon.
inline double Daily(double day, double swing) {
    return swing * std::sin(2 * std::numbers::pi * (day - 9.0 / 24.0));
}

// `rate` °C a day on the levels in `warm`, 12 °C flat on the others.
inline LevelValue Warming(std::vector<int> warm, double rate, double swing = 0) {
    return [warm, rate, swing](int level, double day) {
        const bool w = std::find(warm.begin(), warm.end(), level) != warm.end();
        return 12.0 + (w ? rate * day : 0.0) + Daily(day, swing);
    };
}

} // namespace rof2::test
