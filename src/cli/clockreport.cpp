/*
 * Formats a clock reading and the last Sync row twice: as Russian text lines appended to the
 * caller's list and as members of the caller's JSON object. Both forms are filled from the same
 * values in one call, so a run's text and JSON describe the same reading. JsonTime is the point
 * where a missing or invalid time becomes JSON null.
 */
#include "cli/clockreport.h"

namespace rof2::cli {

QString StoredTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
}

QJsonValue JsonTime(const std::optional<QDateTime>& t) {
    // An invalid QDateTime counts as missing, so the JSON never carries an empty or malformed time
    // string.
    if (!t || !t->isValid())
        return QJsonValue(QJsonValue::Null);
    return t->toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
}

void AddClock(QStringList& lines, QJsonObject& json, const QDateTime& pc,
              const std::optional<DeviceTimeView>& view) {
    lines
        << QStringLiteral("Дата и время компьютера: %1%2").arg(StoredTimeText(pc), WeekDayName(pc));
    json.insert(QStringLiteral("computerTime"), JsonTime(pc));
    // Without a reading only loggerTime is set, to null; the difference and correction members are
    // left out rather than set to null.
    if (!view) {
        json.insert(QStringLiteral("loggerTime"), QJsonValue(QJsonValue::Null));
        return;
    }
    lines << QStringLiteral("Дата и время РОФ2: %1%2")
                 .arg(DeviceTimeText(view->deviceTime), view->weekDay);
    lines << QStringLiteral("Разница во времени, с: %1").arg(view->deltaT);
    lines << QStringLiteral("Поправка текущая: %1").arg(view->currentCorr);
    if (view->proposedCorr)
        lines << QStringLiteral("Поправка новая (предлагаемая): %1").arg(*view->proposedCorr);
    json.insert(QStringLiteral("loggerTime"), JsonTime(view->deviceTime));
    // In the text the week day follows the date directly; the JSON gets it trimmed of surrounding
    // spaces.
    json.insert(QStringLiteral("loggerWeekDay"), view->weekDay.trimmed());
    json.insert(QStringLiteral("differenceSeconds"), view->deltaT);
    json.insert(QStringLiteral("currentCorrection"), view->currentCorr);
    json.insert(QStringLiteral("proposedCorrection"), view->proposedCorr
                                                          ? QJsonValue(*view->proposedCorr)
                                                          : QJsonValue(QJsonValue::Null));
}

void AddLastSync(QStringList& lines, QJsonObject& json, const std::optional<SyncRow>& row) {
    // A missing row and a row without that time both print "нет" and give null.
    const std::optional<QDateTime> sync = row ? row->timeSync : std::nullopt;
    const std::optional<QDateTime> corr = row ? row->timeCorr : std::nullopt;
    lines << QStringLiteral("Последняя синхронизация: %1")
                 .arg(sync ? StoredTimeText(*sync) : QStringLiteral("нет"));
    lines << QStringLiteral("Последняя коррекция: %1")
                 .arg(corr ? StoredTimeText(*corr) : QStringLiteral("нет"));
    json.insert(QStringLiteral("lastSync"), JsonTime(sync));
    json.insert(QStringLiteral("lastCorrection"), JsonTime(corr));
}

} // namespace rof2::cli
