/*
 * Calendar checks for the logger's clock fields: month lengths with the Gregorian leap rule, range
 * validation of every field, and the ISO weekday of a date.
 */
#include "device/devicetime.h"

#include <chrono>

namespace rof2 {

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // Under this rule 1900 is not a leap year and 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool DeviceDateTime::IsValid() const {
    // A month outside 1..12 makes DaysInMonth return 0, so the day test fails as well.
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month) && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && msec >= 0 &&
           msec <= 999;
}

int DeviceDateTime::Weekday() const {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year},
                             std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    const weekday wd{sys_days{ymd}};
    // iso_encoding gives Monday 1 through Sunday 7, shifted here to 0..6.
    return static_cast<int>(wd.iso_encoding()) - 1;
}

} // namespace rof2
