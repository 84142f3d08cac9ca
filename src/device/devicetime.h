#pragma once
// A date and time as the logger's clock knows it: local time, no zone,
// whole seconds on the wire (milliseconds only on the host side).
#include <cstdint>

namespace rof2 {

struct DeviceDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    // A real calendar date (Gregorian, leap years included) and a real time of day.
    bool IsValid() const;
    // ISO weekday minus one: 0 = Monday ... 6 = Sunday. Only for valid dates.
    int Weekday() const;

    friend bool operator==(const DeviceDateTime&, const DeviceDateTime&) = default;
};

int DaysInMonth(int year, int month);

} // namespace rof2
