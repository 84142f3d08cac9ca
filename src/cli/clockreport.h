#pragma once
// How info and the clock commands print what the logger's clock said: the same
// fields as the Time tab, as lines for people and as JSON members for scripts.
#include "database/synctable.h"
#include "operations/devicetimeview.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace rof2::cli {

// "dd.MM.yyyy hh:mm:ss.zzz", as the service mode shows every time it stores.
QString StoredTimeText(const QDateTime& t);
// A time for JSON: ISO 8601 with milliseconds, local time; null when there is none.
QJsonValue JsonTime(const std::optional<QDateTime>& t);

// The computer's time and, when the logger answered with a clock reading, the
// logger's time, the difference, the correction in force and the proposal.
void AddClock(QStringList& lines, QJsonObject& json, const QDateTime& pc,
              const std::optional<DeviceTimeView>& view);
// The last synchronisation and correction of the logger (its Sync row).
void AddLastSync(QStringList& lines, QJsonObject& json, const std::optional<SyncRow>& row);

} // namespace rof2::cli
