#pragma once
// Reading the whole records table through the SQLite connection's own handle.
// QtSql wraps every value of every row in a QVariant; for the records view,
// which reads every row of a table of up to hundreds of thousands, that wrapping
// costs more than SQLite's own work. The rows come out exactly as the QtSql
// reader gives them, packed for the view.
#include "database/recordrow.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace rof2 {

enum class NativeReadResult {
    NotSqlite, // the connection is not a SQLite one: read through QtSql instead
    Done,
    Failed, // `error` says why; `out` is then empty
};

// Runs `select` (the record columns of the store's reader, in their order) on the
// connection of `db` and appends every row with a well-formed DateTime to `out`.
NativeReadResult ReadRecordsNative(const QSqlDatabase& db, const QString& select,
                                   PackedRecords& out, QString& error);

// The distinct days of the records, ascending: one look-up in the key per day (the
// first date-time after the day before), not a pass over every row.
NativeReadResult ReadRecordDatesNative(const QSqlDatabase& db, std::vector<QDate>& out,
                                       QString& error);

} // namespace rof2
