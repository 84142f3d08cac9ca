// The readers of the store: one per table, each the only place that selects that
// table's rows, with the one column list and the one date-time reader.
#include "database/rof2store.h"

#include "database/nativeread.h"
#include "database/schema.h"
#include "database/storedtime.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace rof2 {
namespace {

double Temperature(const QVariant& v) {
    return v.isNull() ? kNoValue : v.toDouble();
}

// Whether a read through the connection's own handle settled the matter: read, or
// failed with `errorText` set. Not settled on a connection that is not SQLite's.
bool NativeSettled(NativeReadResult result, const QString& error, bool& ok, QString& errorText) {
    if (result == NativeReadResult::NotSqlite)
        return false;
    ok = result == NativeReadResult::Done;
    if (!ok)
        errorText = error;
    return true;
}

} // namespace

SuspensionRow Rof2Store::SuspensionOf(const QSqlQuery& q) {
    SuspensionRow row;
    row.nomer = q.value(0).toInt();
    row.sensCnt = q.value(1).toInt();
    row.comment = q.value(2).isNull() ? QString() : q.value(2).toString();
    return row;
}

bool Rof2Store::ReadRecords(std::vector<RecordRow>& out) {
    out.clear();
    PackedRecords packed;
    if (!ReadRecords(packed))
        return false;
    out.reserve(packed.Size());
    for (size_t i = 0; i < packed.Size(); ++i)
        out.push_back(packed.Row(i));
    return true;
}

bool Rof2Store::ReadRecords(PackedRecords& out) {
    out.Clear();
    if (!Ready())
        return false; // ErrorText() keeps why it is not open
    QStringList columns;
    for (const QString& c : RecordColumns())
        columns << QLatin1Char('"') + c + QLatin1Char('"');
    const QString select = QStringLiteral("SELECT %1 FROM \"ROF2\" ORDER BY \"DateTime\", \"RecN\"")
                               .arg(columns.join(QStringLiteral(", ")));
    QString error;
    if (bool ok = false;
        !IsServer() &&
        NativeSettled(ReadRecordsNative(Database(), select, out, error), error, ok, errorText_))
        return ok;
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.exec(select)) {
        errorText_ = FailureText(q.lastError());
        return false;
    }
    PackedRecords rows;
    while (q.next()) {
        // The table's CHECK keeps DateTime well formed; a row that is not is left out
        // rather than shown at a made-up time.
        const std::optional<DeviceDateTime> at = ParseStoredDateTime(q.value(0).toString());
        if (!at)
            continue;
        RecordRow r;
        r.day = DayOf(*at);
        r.seconds = SecondOfDay(*at);
        r.recN = q.value(1).toInt();
        r.podvN = static_cast<int16_t>(q.value(2).toInt());
        r.sensCnt = static_cast<int16_t>(q.value(3).toInt());
        r.tDev = Temperature(q.value(4));
        for (int i = 0; i < kMaxLevels; ++i)
            r.t[static_cast<size_t>(i)] = Temperature(q.value(5 + i));
        rows.Append(r);
    }
    if (q.lastError().isValid()) {
        errorText_ = FailureText(q.lastError());
        return false;
    }
    out = std::move(rows);
    return true;
}

bool Rof2Store::ReadRecordDates(std::vector<QDate>& out) {
    out.clear();
    if (!Ready())
        return false; // ErrorText() keeps why it is not open
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    QString error;
    if (bool ok = false; !IsServer() && NativeSettled(ReadRecordDatesNative(Database(), out, error),
                                                      error, ok, errorText_))
        return ok;
    // The stored text starts with yyyy-MM-dd, so the key order is the date order.
    if (!q.exec(QStringLiteral(
            "SELECT DISTINCT substr(\"DateTime\", 1, 10) FROM \"ROF2\" ORDER BY 1"))) {
        errorText_ = FailureText(q.lastError());
        return false;
    }
    while (q.next()) {
        const QDate d = QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            out.push_back(d);
    }
    return true;
}

bool Rof2Store::ReadSuspensions(std::vector<SuspensionRow>& out) {
    out.clear();
    if (!Ready())
        return false; // ErrorText() keeps why it is not open
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM \"Podvs\" ORDER BY \"Nomer\"")
                    .arg(kSuspensionColumns))) {
        errorText_ = FailureText(q.lastError());
        return false;
    }
    while (q.next())
        out.push_back(SuspensionOf(q));
    return true;
}

std::vector<SuspensionRow> Rof2Store::Suspensions() {
    std::vector<SuspensionRow> rows;
    ReadSuspensions(rows);
    return rows;
}

} // namespace rof2
