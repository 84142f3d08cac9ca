/*
 * Holds the program's long time format in one function-local optional: the first read fills it
 * with the locale's format without time-zone letters, and SetLongTimeFormat replaces it for the
 * rest of the run.
 */
#include "output/timeformat.h"

#include <QLocale>

#include <optional>

namespace rof2 {
namespace {

std::optional<QString>& Current() {
    static std::optional<QString> format;
    return format;
}

} // namespace

QString SystemLongTimeFormat() {
    return LongTimeFormatOf(QLocale());
}

QString LongTimeFormatOf(const QLocale& locale) {
    const QString f = locale.timeFormat(QLocale::LongFormat);
    // "t", "tt" ... stand for the time zone; quoted text stays as it is.
    QString out;
    bool quoted = false;
    for (const QChar c : f) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Unquoted "t" letters are dropped, and trimming then removes the leftover blank, so
        // "HH:mm:ss t" becomes "HH:mm:ss".
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

QString LongTimeFormat() {
    if (!Current())
        Current() = SystemLongTimeFormat();
    return *Current();
}

void SetLongTimeFormat(const QString& format) {
    Current() = format;
}

} // namespace rof2
