#include "database/storedtime.h"

#include <QRegularExpression>

namespace rof2 {
namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

bool ParseFields(const QString& text, DeviceDateTime& t) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    t = DeviceDateTime{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                       m.captured(7).toInt()};
    return t.IsValid();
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

std::optional<QDateTime> FromStoredDateTime(const QString& text) {
    DeviceDateTime f;
    if (!ParseFields(text, f))
        return std::nullopt;
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.msec),
                     Qt::LocalTime);
}

std::optional<DeviceDateTime> DeviceTimeFromStored(const QString& text) {
    DeviceDateTime f;
    if (!ParseFields(text, f))
        return std::nullopt;
    return f;
}

} // namespace rof2
