#pragma once
// The battery figures shown by the window after a successful parameter poll.
#include <QString>

namespace rof2 {

// Rounds to the nearest integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double value);

struct BatteryState {
    bool charging = false;
    double level = 0; // 1.0 is full; capped there, no lower limit
    int chargePercent = 0;
    // Hint of the gauges: the charging state, "\r", then the charge line.
    QString hint;
};

// Battery voltage U in volts and the charging figure C (non-zero: charging).
// Empty is 3.20 V (3.25 V while charging), full 0.98 V above that.
BatteryState ComputeBattery(double U, double C);

} // namespace rof2
