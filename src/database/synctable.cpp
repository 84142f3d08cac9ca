/*
 * Reads and writes the Sync table of a Rof2Store: one row per logger serial with its
 * synchronisation time and its correction time. Each method first checks that the store is Ready.
 * A failure leaves the store's message in error_ and returns nothing, an empty list or false.
 * Serials are cut to kSerNLength by Key in both lookups and writes. Each setter is an upsert on
 * SerN that touches only its own column, so the other time of the row is kept.
 */
#include "database/synctable.h"

#include "database/storedtime.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace rof2 {
namespace {

// A NULL gives nothing, and so does text that is not in the stored form.
std::optional<QDateTime> TimeOf(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return FromStoredDateTime(v.toString());
}

// The column positions follow the column order of kSelectSync.
SyncRow RowOf(const QSqlQuery& q) {
    return SyncRow{q.value(0).toString(), TimeOf(q.value(1)), TimeOf(q.value(2))};
}

// One statement per column: the column name is never built from outside input.
constexpr const char* kUpsertSync =
    "INSERT INTO \"Sync\" (\"SerN\", \"TimeSync\") VALUES (?, ?) "
    "ON CONFLICT (\"SerN\") DO UPDATE SET \"TimeSync\" = excluded.\"TimeSync\"";
constexpr const char* kUpsertCorr =
    "INSERT INTO \"Sync\" (\"SerN\", \"TimeCorr\") VALUES (?, ?) "
    "ON CONFLICT (\"SerN\") DO UPDATE SET \"TimeCorr\" = excluded.\"TimeCorr\"";
constexpr const char* kSelectSync = "SELECT \"SerN\", \"TimeSync\", \"TimeCorr\" FROM \"Sync\"";

} // namespace

// "ABCDEFGHIJKL" is kept as "ABCDEFGHIJ"; a shorter serial stays unchanged.
QString SyncTable::Key(const QString& serialNumber) {
    return serialNumber.left(kSerNLength);
}

std::optional<SyncRow> SyncTable::Find(const QString& serialNumber) {
    if (!store_.Ready()) {
        error_ = store_.ErrorText();
        return std::nullopt;
    }
    QSqlQuery q(store_.Database());
    q.prepare(QLatin1String(kSelectSync) + QStringLiteral(" WHERE \"SerN\" = ?"));
    q.addBindValue(Key(serialNumber));
    if (!q.exec()) {
        error_ = store_.FailureText(q.lastError());
        return std::nullopt;
    }
    // When no row matches, the result is nothing and error_ is left as it was.
    if (!q.next())
        return std::nullopt;
    return RowOf(q);
}

bool SyncTable::Set(const char* statement, const QString& serialNumber, const QDateTime& t) {
    if (!store_.Ready()) {
        error_ = store_.ErrorText();
        return false;
    }
    const QString stored = ToStoredDateTime(t);
    QSqlQuery q(store_.Database());
    q.prepare(QLatin1String(statement));
    q.addBindValue(Key(serialNumber));
    // An invalid time gives an empty string, which is bound as a typed NULL string, so the column
    // becomes NULL.
    q.addBindValue(stored.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(stored));
    if (!q.exec()) {
        error_ = store_.FailureText(q.lastError());
        return false;
    }
    return true;
}

bool SyncTable::SetTimeSync(const QString& serialNumber, const QDateTime& t) {
    return Set(kUpsertSync, serialNumber, t);
}

bool SyncTable::SetTimeCorr(const QString& serialNumber, const QDateTime& t) {
    return Set(kUpsertCorr, serialNumber, t);
}

std::vector<SyncRow> SyncTable::Rows() {
    std::vector<SyncRow> rows;
    if (!store_.Ready()) {
        error_ = store_.ErrorText();
        return rows;
    }
    QSqlQuery q(store_.Database());
    if (!q.exec(QLatin1String(kSelectSync) + QStringLiteral(" ORDER BY \"SerN\""))) {
        error_ = store_.FailureText(q.lastError());
        return rows;
    }
    while (q.next())
        rows.push_back(RowOf(q));
    return rows;
}

} // namespace rof2
