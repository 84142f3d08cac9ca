#pragma once
// A row the tables refused, told as one of the four kinds of rule the tables
// enforce, with the field it concerns. The tables carry the rules themselves
// (NOT NULL, CHECK, keys), so every writer -- the registry editor, the import,
// anything later -- gets the same report.
#include <QString>

#include <optional>

class QSqlError;

namespace rof2 {

enum class ViolationKind {
    DuplicateKey,
    BelowMinimum,
    AboveMaximum,
    MissingValue,
    Other, // a rule of the tables that is none of the four (e.g. a value of the wrong type)
};

struct StoreViolation {
    ViolationKind kind = ViolationKind::Other;
    QString field; // "Nomer", "SensCnt", "Comment", ...; empty when not known
    QString text;  // the store's own wording; always names the field when it is known
};

// The violation behind a failed statement, or nothing when the failure was not
// a broken rule (disk full, locked file, ...).
std::optional<StoreViolation> ViolationFromError(const QSqlError& error);

// Same, from SQLite's message text alone ("CHECK constraint failed: Nomer_min").
std::optional<StoreViolation> ViolationFromMessage(const QString& message);

// Same, from a PostgreSQL server's SQLSTATE and message ("23514", "new row for relation
// \"Podvs\" violates check constraint \"Nomer_min\"").
std::optional<StoreViolation> ViolationFromServer(const QString& state, const QString& message);

} // namespace rof2
