#pragma once
// What the records grid shows, worked out from a stored record: the display
// texts of the sensor count, the logger temperature and the 24 levels with their
// markers, the colour range of a temperature, and the hover hints. Plain
// functions: the decimals, the setpoint and the decimal separator come in as
// parameters, so the grid, the export and the tests share one set of rules.
#include "settings/settingstable.h"

#include <QDate>
#include <QString>

#include <cmath>
#include <limits>

namespace rof2 {

// An empty (null) temperature.
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool HasValue(double t) {
    return !std::isnan(t);
}

// What the view needs to know to write a temperature.
struct ViewFormat {
    int decimals = SettingDefault(SettingKey::Decs);
    // Temperatures strictly above it are marked.
    int setpoint = SettingDefault(SettingKey::tSetpoint);
    QString decimalPoint = QStringLiteral("."); // the user's locale's separator
};

// "%." + decimals + "f", the printf-style format of every temperature text.
QString TemperatureFormat(int decimals);
// A temperature written with that format and the locale's separator.
QString TemperatureText(double t, int decimals, const QString& decimalPoint);

// SensCntS: the count, and " !" when the suspension is registered with more sensors.
QString SensCntText(int sensCnt, int registered);
// TDevS: empty when the logger temperature is empty.
QString TDevText(double tDev, const ViewFormat& f);
// S01 ... S24 for level 1 ... 24: the value (" >" appended above the setpoint), "X" for a
// missing sensor within the registered count, empty above it.
QString LevelText(double t, int level, int registered, const ViewFormat& f);
// The markers as the texts carry them.
inline bool IsAboveSetpoint(double t, int setpoint) {
    return HasValue(t) && t > setpoint;
}

// Row 1 (hottest, t >= 50) to 7 (coldest, t < 0) of the colour range table, taken from
// the stored value, not from the rounded text.
int ColourRow(double t);

// --- Hover hints; grid columns as the user counts them: 0 the row indicator, 1 to 4 the
// date-time, suspension, sensor count and logger temperature, 5 onwards the levels. ---

// The description of a column, shown over the title row or when the grid is empty.
QString ColumnHint(int column);
// The hint of a data cell: "Подв. № 007" and, over a level column, the level's temperature
// and its difference to the logger temperature (one decimal each), or that the sensor is
// missing; the suspension's comment, when there is one, is the last line. Lines are
// separated by a carriage return. The comment is appended as it is and never read as a
// format, whatever characters it holds.
QString RecordHint(int podvN, int column, double level, double tDev, const QString& comment,
                   const QString& decimalPoint);

// --- Dates ---
// The date-time column: "dd.MM.yyyy hh:mm".
QString DateTimeText(const QDate& date, int secondsOfDay);
// A date of the date list and of the date filter: "dd.MM.yyyy", the same in every locale,
// like the grid's own date column.
QString DateListText(const QDate& date);
// The date a text of the date list stands for; invalid when no date is written exactly so.
QDate DateFromListText(const QString& text);

} // namespace rof2
