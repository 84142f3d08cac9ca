#pragma once
// How date-times are kept in the store.
//
// Every date-time column holds text in the form "yyyy-MM-dd hh:mm:ss.zzz": the
// logger's local clock (or, in Sync, the computer's local clock) exactly as it
// reads, with no zone and no conversion. Fixed-width text sorts in time order,
// so the key (DateTime, RecN) and every ORDER BY give the order the user sees,
// and Sync keeps its milliseconds. Records always carry ".000".
#include "device/devicetime.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace rof2 {

inline constexpr int kStoredDateTimeLength = 23;

QString ToStoredDateTime(const DeviceDateTime& t);
// Invalid or null times give an empty string; store them as NULL instead.
QString ToStoredDateTime(const QDateTime& t);

// The one reader of the stored form, for every table: the fields exactly as
// written, or nothing when the text is not in that form or names no real time.
std::optional<DeviceDateTime> ParseStoredDateTime(const QString& text);
// The same reader over the UTF-8 bytes of the text, as the database hands them over.
std::optional<DeviceDateTime> ParseStoredDateTime(const char* utf8, qsizetype size);
// The same as local time (Qt::LocalTime) with milliseconds.
std::optional<QDateTime> FromStoredDateTime(const QString& text);

} // namespace rof2
