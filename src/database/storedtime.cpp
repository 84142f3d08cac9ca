#include "database/storedtime.h"

namespace rof2 {
namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// The digits of text[from, from + count); false when any of them is not a digit.
template <typename Char> bool Digits(const Char* text, int from, int count, int& value) {
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const auto c = static_cast<char16_t>(text[i]);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// One reader for the text as Qt holds it (UTF-16) and as the database hands it over
// (UTF-8 bytes): every well-formed value is plain ASCII, so both see the same fields.
template <typename Char> std::optional<DeviceDateTime> Parse(const Char* text, qsizetype size) {
    if (size != kStoredDateTimeLength)
        return std::nullopt;
    static constexpr struct {
        int at;
        char16_t c;
    } kSeparators[] = {{4, u'-'}, {7, u'-'}, {10, u' '}, {13, u':'}, {16, u':'}, {19, u'.'}};
    for (const auto& s : kSeparators)
        if (static_cast<char16_t>(text[s.at]) != s.c)
            return std::nullopt;
    DeviceDateTime t;
    if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day) ||
        !Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) ||
        !Digits(text, 17, 2, t.second) || !Digits(text, 20, 3, t.msec) || !t.IsValid())
        return std::nullopt;
    return t;
}

} // namespace

QString ToStoredDateTime(const DeviceDateTime& t) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                             t.minute, t.second, t.msec);
}

QString ToStoredDateTime(const QDateTime& t) {
    if (!t.isValid())
        return {};
    // The wall-clock reading, whatever zone the value came in.
    return t.toLocalTime().toString(kFormat);
}

std::optional<DeviceDateTime> ParseStoredDateTime(const QString& text) {
    // Read by hand rather than by a pattern: the records view reads every row of the
    // table through here.
    return Parse(text.utf16(), text.size());
}

std::optional<DeviceDateTime> ParseStoredDateTime(const char* utf8, qsizetype size) {
    if (!utf8)
        return std::nullopt;
    // Bytes above 0x7F are no digit nor separator; as unsigned they never pass.
    return Parse(reinterpret_cast<const unsigned char*>(utf8), size);
}

std::optional<QDateTime> FromStoredDateTime(const QString& text) {
    const std::optional<DeviceDateTime> f = ParseStoredDateTime(text);
    if (!f)
        return std::nullopt;
    return QDateTime(QDate(f->year, f->month, f->day),
                     QTime(f->hour, f->minute, f->second, f->msec), Qt::LocalTime);
}

} // namespace rof2
