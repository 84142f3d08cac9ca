#pragma once
// The three tables, their keys and indexes, and the marks that tell this
// program's database file from any other.
#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace rof2 {

// Raised by one whenever the tables change; a file with a higher number was
// written by a newer program and is left alone.
inline constexpr int kSchemaVersion = 1;
// PRAGMA application_id of our files: "ROF2" in ASCII.
inline constexpr int kApplicationId = 0x524F4632;

// Names of the level fields: "T01" ... "T24".
QString LevelFieldName(int level);

// The columns of the records table in the table's order: DateTime, RecN, PodvN,
// SensCnt, TDev, T01 ... T24. The one list that the schema, the insert and the reader use.
QStringList RecordColumns();

// The columns of the suspensions table as every reader of it selects them.
inline const QString kSuspensionColumns = QStringLiteral("\"Nomer\", \"SensCnt\", \"Comment\"");

// The statements that create the tables and indexes of kSchemaVersion.
QStringList SchemaStatements();

// Checks that the tables, columns and indexes are all there; on failure puts
// what is missing into `problem`.
bool VerifySchema(QSqlDatabase& db, QString& problem);

// Checks that the file holds exactly the tables and indexes that SchemaStatements() makes,
// with the same definitions, and nothing else: no trigger, view, index or table of anyone
// else's (they would run or be used with every import). On failure `problem` names the
// first object that differs.
bool VerifySchemaObjects(QSqlDatabase& db, QString& problem);

// --- The same tables on a PostgreSQL server ---
// Names are quoted there, so that the tables, fields, keys and indexes keep the very names
// the file has (the server would fold unquoted names to lower case). The rules keep their
// names too, so that a refused row is reported as with the file. Date-times are the same
// text as in the file, compared byte by byte (COLLATE "C"), so the key order is the same.

// The table that marks a database as this program's and holds its schema version.
inline const QString kServerVersionTable = QStringLiteral("SchemaVersion");
inline const QString kServerApplication = QStringLiteral("ROF2");

// The statements that create the tables, indexes and the version row of kSchemaVersion.
QStringList ServerSchemaStatements();

// Every table of the server schema with its columns in order, and every index and rule
// (constraint) by table, as ServerSchemaStatements() makes them.
struct ServerTableShape {
    QString table;
    QStringList columns;
    QStringList indexes;     // the key's index included
    QStringList constraints; // keys and rules
    QStringList types;       // of each column, as the server names it, with " NOT NULL"
};
QList<ServerTableShape> ServerSchemaShape();

} // namespace rof2
