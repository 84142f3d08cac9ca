/*
 * Turns values of the records table into display texts: temperatures with a set number of decimals
 * and a chosen decimal separator, sensor counts and level cells with warning marks, a colour band
 * per temperature, tooltips per column and per record, and dates as dd.MM.yyyy. The functions
 * share no state. DateTimeText builds on DateListText, and DateFromListText accepts only what
 * DateListText would write.
 */
#include "models/recordsview.h"

#include <array>

namespace rof2 {
namespace {

// printf always writes a point, so the separator is swapped in afterwards: 12.345 with 1 decimal
// and "," gives "12,3".
QString Fixed(double t, int decimals, const QString& decimalPoint) {
    QString s = QString::asprintf("%.*f", decimals, t);
    if (decimalPoint != QLatin1String("."))
        s.replace(QLatin1Char('.'), decimalPoint);
    return s;
}

// Holds for 0 ≤ v ≤ 99 only: 7 gives "07", 45 gives "45".
QString TwoDigits(int v) {
    return QString(QLatin1Char(static_cast<char>('0' + v / 10))) +
           QLatin1Char(static_cast<char>('0' + v % 10));
}

} // namespace

QString TemperatureFormat(int decimals) {
    return QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f');
}

// A count below the registered number is flagged: 10 of 12 gives "10 !".
QString SensCntText(int sensCnt, int registered) {
    QString s = QString::number(sensCnt);
    if (sensCnt < registered)
        s += QStringLiteral(" !");
    return s;
}

QString TDevText(double tDev, const ViewFormat& f) {
    return HasValue(tDev) ? Fixed(tDev, f.decimals, f.decimalPoint) : QString();
}

// A reading above the setpoint gets " >" (setpoint 25, t 26.4, one decimal gives "26.4 >"). A
// missing reading shows "X" only on a registered level, and nothing otherwise.
QString LevelText(double t, int level, int registered, const ViewFormat& f) {
    if (HasValue(t)) {
        QString s = Fixed(t, f.decimals, f.decimalPoint);
        if (t > f.setpoint)
            s += QStringLiteral(" >");
        return s;
    }
    return level <= registered ? QStringLiteral("X") : QString();
}

// Bands are 10 °C wide from the top: 50 and above is row 1, 35 is row 3, 0 to 10 is row 6. Below
// 0, or a value that fails every comparison, is row 7.
int ColourRow(double t) {
    static constexpr std::array<double, 6> kLower = {50, 40, 30, 20, 10, 0};
    for (size_t i = 0; i < kLower.size(); ++i)
        if (t >= kLower[i])
            return static_cast<int>(i) + 1;
    return 7;
}

QString ColumnHint(int column) {
    switch (column) {
    case 1:
        return QStringLiteral("Дата и время измерения");
    case 2:
        return QStringLiteral("Заводской номер подвески");
    case 3:
        return QStringLiteral("Количество обнаруженных датчиков");
    case 4:
        return QStringLiteral("Температура прибора");
    default:
        break;
    }
    // Columns 5 to 28 are levels 1 to 24.
    if (column >= 5 && column <= 28)
        return QStringLiteral("Температура на уровне ") + QString::number(column - 4);
    return QStringLiteral("Таблица замеров температуры");
}

QString RecordHint(int podvN, int column, double level, double tDev, const QString& comment,
                   const QString& decimalPoint) {
    // %.3d pads the number to three digits: 7 gives "007".
    QString hint = QStringLiteral("Подв. № ") + QString::asprintf("%.3d", podvN);
    if (column >= 5) {
        if (HasValue(level)) {
            hint += QStringLiteral(",  t ур.") + QString::number(column - 4) + QLatin1Char(' ') +
                    Fixed(level, 1, decimalPoint) + QStringLiteral("°C");
            if (HasValue(tDev))
                hint += QStringLiteral("\rразница с tпр. ") + Fixed(level - tDev, 1, decimalPoint) +
                        QStringLiteral("°C");
        } else {
            hint += QStringLiteral(", датчик отсутствует");
        }
    }
    // Added after the rest is written, so nothing in the user's text acts as a directive.
    if (!comment.isEmpty())
        hint += QLatin1Char('\r') + comment;
    return hint;
}

// Seconds of the day become HH:MM, with seconds dropped: 37800 gives "10:30".
QString DateTimeText(const QDate& date, int secondsOfDay) {
    return DateListText(date) + QLatin1Char(' ') + TwoDigits(secondsOfDay / 3600) +
           QLatin1Char(':') + TwoDigits(secondsOfDay / 60 % 60);
}

QString DateListText(const QDate& date) {
    return TwoDigits(date.day()) + QLatin1Char('.') + TwoDigits(date.month()) + QLatin1Char('.') +
           QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
}

// A date counts only when writing it back gives exactly the same text; anything else yields a null
// QDate.
QDate DateFromListText(const QString& text) {
    const QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return d.isValid() && DateListText(d) == text ? d : QDate();
}

} // namespace rof2
