/*
 * Turns a battery voltage and a charging flag into a charge fraction, a whole percent and the
 * gauges' hint text.
 */
#include "operations/battery.h"

#include <cmath>

namespace rof2 {

int RoundHalfEven(double value) {
    // Ties are found from the fractional part. For 2.5, down is 2 and diff is 0.5; fmod gives 0,
    // so the result is 2. For 3.5 the result is 4.
    const double down = std::floor(value);
    const double diff = value - down;
    double r = down;
    if (diff > 0.5)
        r = down + 1;
    else if (diff == 0.5)
        r = std::fmod(down, 2.0) == 0 ? down : down + 1;
    return static_cast<int>(r);
}

BatteryState ComputeBattery(double U, double C) {
    BatteryState s;
    s.charging = C != 0;
    if (s.charging) {
        s.hint = QStringLiteral("Аккумулятор заряжается.");
        // Worked example: charging at 3.74 V gives (3.74-3.25)/0.98, about 0.5, shown as 50%.
        s.level = (U - 3.2 - 0.05) / 0.98;
    } else {
        s.hint = QStringLiteral("Зарядка окончена.");
        s.level = (U - 3.2) / 0.98;
    }
    if (s.level > 1)
        s.level = 1;
    s.chargePercent = RoundHalfEven(s.level * 100);
    s.hint += QStringLiteral("\rЗаряд %1%.").arg(s.chargePercent);
    return s;
}

} // namespace rof2
