#include "database/nativeread.h"

#include "database/storedtime.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace rof2 {
namespace {

constexpr int kFirstTemperature = 4; // DateTime, RecN, PodvN, SensCnt, then TDev, T01 ...

sqlite3* Handle(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// The value as the QtSql driver hands it over, for the columns whose type is not the
// one the table declares (something else wrote them): so that their conversion is Qt's
// own, as when the rows were read through QtSql.
QVariant AsQtSql(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, column));
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)),
                          sqlite3_column_bytes(st, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                                 sqlite3_column_bytes(st, column));
    }
}

int Integer(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) == SQLITE_INTEGER)
        return static_cast<int>(sqlite3_column_int64(st, column));
    return AsQtSql(st, column).toInt();
}

double Temperature(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
        return kNoValue;
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
        return sqlite3_column_double(st, column);
    default:
        return AsQtSql(st, column).toDouble();
    }
}

struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

int64_t CountRows(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM ROF2", -1, &raw, nullptr) != SQLITE_OK)
        return -1;
    const std::unique_ptr<sqlite3_stmt, Finalize> st(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : -1;
}

} // namespace

NativeReadResult ReadRecordsNative(const QSqlDatabase& db, const QString& select,
                                   PackedRecords& out, QString& error) {
    sqlite3* h = Handle(db);
    if (!h)
        return NativeReadResult::NotSqlite;
    if (const int64_t n = CountRows(h); n > 0)
        out.Reserve(out.Size() + static_cast<size_t>(n));
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = select.toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(h));
        out.Clear();
        return NativeReadResult::Failed;
    }
    const std::unique_ptr<sqlite3_stmt, Finalize> st(raw);
    if (sqlite3_column_count(raw) != kFirstTemperature + 1 + kMaxLevels) {
        error = QStringLiteral("Неверный список столбцов таблицы записей");
        out.Clear();
        return NativeReadResult::Failed;
    }
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // The table's CHECK keeps DateTime well formed; a row that is not is left out
        // rather than shown at a made-up time.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const std::optional<DeviceDateTime> at =
            ParseStoredDateTime(text, text ? sqlite3_column_bytes(raw, 0) : 0);
        if (!at)
            continue;
        PackedRecord p;
        p.day = DayOf(*at);
        p.seconds = SecondOfDay(*at);
        p.recN = Integer(raw, 1);
        p.podvN = static_cast<int16_t>(Integer(raw, 2));
        p.sensCnt = static_cast<int16_t>(Integer(raw, 3));
        bool fits = true;
        for (int c = 0; c <= kMaxLevels && fits; ++c)
            fits = PackedRecord::Pack(Temperature(raw, kFirstTemperature + c),
                                      p.v[static_cast<size_t>(c)]);
        if (fits) {
            out.AppendPacked(p);
            continue;
        }
        // A value the packed form cannot hold exactly: the row goes in whole.
        RecordRow r;
        r.day = p.day;
        r.seconds = p.seconds;
        r.recN = p.recN;
        r.podvN = p.podvN;
        r.sensCnt = p.sensCnt;
        r.tDev = Temperature(raw, kFirstTemperature);
        for (int l = 0; l < kMaxLevels; ++l)
            r.t[static_cast<size_t>(l)] = Temperature(raw, kFirstTemperature + 1 + l);
        out.Append(r);
    }
    if (rc != SQLITE_DONE) {
        error = QString::fromUtf8(sqlite3_errmsg(h));
        out.Clear();
        return NativeReadResult::Failed;
    }
    if (out.CapacityBytes() > out.Size() * sizeof(PackedRecord) * 9 / 8)
        out.ShrinkToFit(); // rows left out, or the count was not to be had
    return NativeReadResult::Done;
}

NativeReadResult ReadRecordDatesNative(const QSqlDatabase& db, std::vector<QDate>& out,
                                       QString& error) {
    out.clear();
    sqlite3* h = Handle(db);
    if (!h)
        return NativeReadResult::NotSqlite;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT min(DateTime) FROM ROF2 WHERE DateTime >= ?", -1, &raw,
                           nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(h));
        return NativeReadResult::Failed;
    }
    const std::unique_ptr<sqlite3_stmt, Finalize> st(raw);
    // The stored text starts with yyyy-MM-dd, so the key order is the date order; a
    // day's 10 characters and then 0xFF sort after every text of that day.
    QByteArray from;
    for (;;) {
        sqlite3_reset(raw);
        sqlite3_bind_text(raw, 1, from.constData(), static_cast<int>(from.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(raw);
        if (rc != SQLITE_ROW) {
            error = QString::fromUtf8(sqlite3_errmsg(h));
            out.clear();
            return NativeReadResult::Failed;
        }
        if (sqlite3_column_type(raw, 0) == SQLITE_NULL)
            return NativeReadResult::Done;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const int size = sqlite3_column_bytes(raw, 0);
        const QByteArray day(text, std::min(size, 10));
        const QDate d = QDate::fromString(QString::fromLatin1(day), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            out.push_back(d);
        from = day + '\xFF';
    }
}

} // namespace rof2
