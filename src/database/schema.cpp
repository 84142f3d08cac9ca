/*
 * Builds the SQL that creates this program's three tables (records, suspensions and sync) and
 * their indexes, in the SQLite dialect for the file and in the PostgreSQL dialect for a server. It
 * also checks an opened file against those definitions. Small helpers write each field's rules as
 * CHECK constraints named <Field>_<rule>, so a refused row names its field the same way in both
 * dialects. SchemaStatements() is used twice: once to create a file, and once to build a reference
 * database in memory, whose stored definitions VerifySchemaObjects() compares with the file's.
 * ServerSchemaShape() lists, table by table, what ServerSchemaStatements() is expected to leave on
 * the server.
 */
#include "database/schema.h"

#include "database/storedtime.h"
#include "device/recordblock.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace rof2 {
namespace {

// Fixed-width "yyyy-MM-dd hh:mm:ss.zzz" (see storedtime.h); anything else would
// break the time order of the text.
QString DateTimeCheck(const QString& field, bool nullable) {
    // The pattern is filled once per field. For "DateTime" it gives "DateTime GLOB '[0-9]…' AND
    // length(DateTime) = " followed by kStoredDateTimeLength. GLOB matches each position to one
    // digit, space, dash, colon or dot, and the length clause restates the fixed width.
    const QString shape =
        QStringLiteral(
            "%1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]."
            "[0-9][0-9][0-9]' AND length(%1) = %2")
            .arg(field)
            .arg(kStoredDateTimeLength);
    // For a nullable field the shape is wrapped, as in "TimeSync IS NULL OR (TimeSync GLOB …)", so
    // NULL passes and any other value must have the full shape. For a required field the shape
    // stands alone, and NULL is left to the column's NOT NULL.
    return QStringLiteral("CONSTRAINT %1_format CHECK (%2)")
        .arg(field, nullable ? QStringLiteral("%1 IS NULL OR (%2)").arg(field, shape) : shape);
}

// Integer field with a range. The CHECK names follow <Field>_<rule>, which is
// how a refused row is traced back to its field and kind (storeviolation.cpp).
QString IntegerField(const QString& name, const char* type, int min, int max) {
    // The multi-argument arg() fills %1 and %2, and then min and max fill %3 and %4. For example,
    // ("RecN", "INTEGER", 0, 16777215) yields RecN_type, RecN_min >= 0 and RecN_max <= 16777215.
    // The typeof rule refuses whatever SQLite would store as something other than an integer, such
    // as 1.5 or 'abc', which the column's type alone would keep.
    return QStringLiteral("%1 %2 NOT NULL"
                          " CONSTRAINT %1_type CHECK (typeof(%1) = 'integer')"
                          " CONSTRAINT %1_min CHECK (%1 >= %3)"
                          " CONSTRAINT %1_max CHECK (%1 <= %4)")
        .arg(name, QLatin1String(type))
        .arg(min)
        .arg(max);
}

struct TableShape {
    const char* table;
    QStringList columns;
};

// The order of the tables decides which table a failed check reports first. Each column list must
// match the table's order exactly.
QList<TableShape> ExpectedTables() {
    return {
        {"ROF2", RecordColumns()},
        {"Podvs", {QStringLiteral("Nomer"), QStringLiteral("SensCnt"), QStringLiteral("Comment")}},
        {"Sync", {QStringLiteral("SerN"), QStringLiteral("TimeSync"), QStringLiteral("TimeCorr")}},
    };
}

// One sqlite_master row: its kind, the table it belongs to, and the CREATE text SQLite stored. The
// object's name is the key of the map that holds it.
struct SchemaObject {
    QString type;
    QString table;
    QString sql;
};

// Every object of the file's schema by name, but those SQLite makes on its own (indexes of
// constraints, the statistics tables).
bool ReadSchemaObjects(QSqlDatabase& db, QMap<QString, SchemaObject>& objects) {
    QSqlQuery q(db);
    // Autoindexes with NULL sql are the ones SQLite makes for PRIMARY KEY and UNIQUE. The stat
    // tables appear after ANALYZE. Both are left out so they count as neither extra nor missing.
    if (!q.exec(QStringLiteral(
            "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE NOT ("
            "(type = 'index' AND name LIKE 'sqlite\\_autoindex\\_%' ESCAPE '\\' AND sql IS NULL)"
            " OR (type = 'table' AND name IN ('sqlite_stat1', 'sqlite_stat4')))")))
        return false;
    // Rows are added to the caller's map, which is not cleared first.
    while (q.next())
        objects.insert(q.value(1).toString(),
                       {q.value(0).toString(), q.value(2).toString(), q.value(3).toString()});
    return true;
}

// The objects as SchemaStatements() makes them, in a database in memory, so that the
// definitions compare as SQLite keeps them.
bool ExpectedSchemaObjects(QMap<QString, SchemaObject>& objects) {
    // Each call gets its own connection name, such as "rof2-schema-reference-1" and then "-2".
    // Calls made at the same time or one after another therefore never share or reopen a
    // registered connection.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("rof2-schema-reference-%1").arg(++counter);
    bool ok = true;
    {
        // The block makes db and q go out of scope before removeDatabase() below, because Qt
        // expects no QSqlDatabase or query to still use a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ok = db.open();
        QSqlQuery q(db);
        // Once any statement fails, ok stays false and the remaining statements are skipped, so
        // the reference is never read from a half-built schema.
        for (const QString& stmt : SchemaStatements())
            ok = ok && q.exec(stmt);
        // Releases the last statement's result before ReadSchemaObjects() runs its own query on
        // the same connection.
        q.finish();
        ok = ok && ReadSchemaObjects(db, objects);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Turns a sqlite_master type into the word used in the Russian problem messages. An unknown type
// gets the generic word for "object".
QString KindName(const QString& type) {
    if (type == QLatin1String("table"))
        return QStringLiteral("таблица");
    if (type == QLatin1String("index"))
        return QStringLiteral("индекс");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("триггер");
    if (type == QLatin1String("view"))
        return QStringLiteral("представление");
    return QStringLiteral("объект");
}

} // namespace

// "%.2d" pads to two digits: level 1 gives "T01" and level 24 gives "T24".
QString LevelFieldName(int level) {
    return QString::asprintf("T%.2d", level);
}

QStringList RecordColumns() {
    QStringList columns = {QStringLiteral("DateTime"), QStringLiteral("RecN"),
                           QStringLiteral("PodvN"), QStringLiteral("SensCnt"),
                           QStringLiteral("TDev")};
    // Five fixed columns followed by one column per level, T01 to T{kMaxLevels}.
    for (int i = 1; i <= kMaxLevels; ++i)
        columns << LevelFieldName(i);
    return columns;
}

QStringList SchemaStatements() {
    // Records: the key is (DateTime, RecN) and the table is stored in key order
    // (WITHOUT ROWID), so the oldest-first order costs nothing. ByDateTimeRecN
    // repeats the key under the name the records view switches back to.
    QString levels;
    // Each level carries its own leading ",\n". Placed right after "TDev REAL" through %5, this
    // lets the levels follow TDev without a trailing comma.
    for (int i = 1; i <= kMaxLevels; ++i)
        levels += QStringLiteral(",\n  %1 REAL").arg(LevelFieldName(i));
    // The ranges become RecN_min/_max 0..16777215, PodvN 1..256 and SensCnt 0..255, each with its
    // own _type rule.
    const QString rof2 =
        QStringLiteral("CREATE TABLE ROF2 (\n"
                       "  DateTime TEXT NOT NULL %1,\n"
                       "  %2,\n"
                       "  %3,\n"
                       "  %4,\n"
                       "  TDev REAL%5,\n"
                       "  CONSTRAINT tblTemperIndex1 PRIMARY KEY (DateTime, RecN)\n"
                       ") WITHOUT ROWID")
            .arg(DateTimeCheck(QStringLiteral("DateTime"), false),
                 IntegerField(QStringLiteral("RecN"), "INTEGER", 0, 16777215),
                 IntegerField(QStringLiteral("PodvN"), "SMALLINT", 1, 256),
                 IntegerField(QStringLiteral("SensCnt"), "SMALLINT", 0, 255), levels);

    // Suspensions: the registry's rules live here, so the editor and the import
    // are refused alike. Not a rowid alias: a NULL Nomer must be refused, not numbered.
    const QString suspensions =
        QStringLiteral(
            "CREATE TABLE Podvs (\n"
            "  %1,\n"
            "  %2,\n"
            "  Comment VARCHAR(128)"
            " CONSTRAINT Comment_max CHECK (Comment IS NULL OR length(Comment) <= 128),\n"
            "  CONSTRAINT PodvsKey PRIMARY KEY (Nomer)\n"
            ") WITHOUT ROWID")
            .arg(IntegerField(QStringLiteral("Nomer"), "SMALLINT", 1, 255),
                 IntegerField(QStringLiteral("SensCnt"), "SMALLINT", 1, 24));

    // SerN must be stored as text of at most 10 characters. Both time fields may be NULL but
    // otherwise must have the stored date-time shape.
    const QString sync = QStringLiteral("CREATE TABLE Sync (\n"
                                        "  SerN VARCHAR(10) NOT NULL"
                                        " CONSTRAINT SerN_type CHECK (typeof(SerN) = 'text')"
                                        " CONSTRAINT SerN_max CHECK (length(SerN) <= 10),\n"
                                        "  TimeSync TEXT %1,\n"
                                        "  TimeCorr TEXT %2,\n"
                                        "  CONSTRAINT SyncKey PRIMARY KEY (SerN)\n"
                                        ") WITHOUT ROWID")
                             .arg(DateTimeCheck(QStringLiteral("TimeSync"), true),
                                  DateTimeCheck(QStringLiteral("TimeCorr"), true));

    // Each table comes before the indexes on it, because they are executed in this order.
    return {
        rof2,
        QStringLiteral("CREATE UNIQUE INDEX ByDateTimeRecN ON ROF2 (DateTime, RecN)"),
        QStringLiteral("CREATE INDEX ByPodvN ON ROF2 (PodvN)"),
        suspensions,
        sync,
    };
}

namespace {

// Wraps a name in double quotes without escaping; every name passed here is a constant of this
// file or of the header.
QString Quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The same rule as DateTimeCheck(), in the server's dialect.
QString ServerDateTimeCheck(const QString& field, bool nullable) {
    // The regular expression is anchored at both ends and fixes every position, so it admits the
    // same texts as the GLOB plus length rule of the file.
    const QString shape =
        QStringLiteral("%1 ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}$'")
            .arg(Quoted(field));
    return QStringLiteral("CONSTRAINT %1 CHECK (%2)")
        .arg(Quoted(field + QStringLiteral("_format")),
             nullable ? QStringLiteral("%1 IS NULL OR (%2)").arg(Quoted(field), shape) : shape);
}

// INTEGER whatever the range: a value out of a 16-bit type's range would be refused by the
// type with no field named, where the file's rule says "above the maximum" of the field.
QString ServerIntegerField(const QString& name, int min, int max) {
    // The arguments fill %1/%2 (the quoted name and "<name>_min"), then %3 (min), then %4
    // ("<name>_max"), then %5 (max). For example, ("Nomer", 1, 255) gives "Nomer" INTEGER NOT NULL
    // with "Nomer_min" >= 1 and "Nomer_max" <= 255.
    return QStringLiteral("%1 INTEGER NOT NULL CONSTRAINT %2 CHECK (%1 >= %3)"
                          " CONSTRAINT %4 CHECK (%1 <= %5)")
        .arg(Quoted(name), Quoted(name + QStringLiteral("_min")))
        .arg(min)
        .arg(Quoted(name + QStringLiteral("_max")))
        .arg(max);
}

// Text with a length rule of its own (a VARCHAR(n) would refuse a longer text with no field
// named).
QString ServerTextField(const QString& name, int length, bool required) {
    // With ("SerN", 10, true) the result is "SerN" VARCHAR COLLATE "C" NOT NULL CONSTRAINT
    // "SerN_max" CHECK (char_length("SerN") <= 10). With required false, NOT NULL is dropped and
    // the check begins with "Comment" IS NULL OR.
    return QStringLiteral(
               "%1 VARCHAR COLLATE \"C\"%2 CONSTRAINT %3 CHECK (%4char_length(%1) <= %5)")
        .arg(Quoted(name), required ? QStringLiteral(" NOT NULL") : QString(),
             Quoted(name + QStringLiteral("_max")),
             required ? QString() : QStringLiteral("%1 IS NULL OR ").arg(Quoted(name)))
        .arg(length);
}

} // namespace

QStringList ServerSchemaStatements() {
    QString levels;
    for (int i = 1; i <= kMaxLevels; ++i)
        levels += QStringLiteral(",\n  %1 DOUBLE PRECISION").arg(Quoted(LevelFieldName(i)));
    const QString rof2 = QStringLiteral("CREATE TABLE \"ROF2\" (\n"
                                        "  \"DateTime\" TEXT COLLATE \"C\" NOT NULL %1,\n"
                                        "  %2,\n"
                                        "  %3,\n"
                                        "  %4,\n"
                                        "  \"TDev\" DOUBLE PRECISION%5,\n"
                                        "  CONSTRAINT \"tblTemperIndex1\" PRIMARY KEY "
                                        "(\"DateTime\", \"RecN\")\n"
                                        ")")
                             .arg(ServerDateTimeCheck(QStringLiteral("DateTime"), false),
                                  ServerIntegerField(QStringLiteral("RecN"), 0, 16777215),
                                  ServerIntegerField(QStringLiteral("PodvN"), 1, 256),
                                  ServerIntegerField(QStringLiteral("SensCnt"), 0, 255), levels);
    const QString suspensions = QStringLiteral("CREATE TABLE \"Podvs\" (\n"
                                               "  %1,\n"
                                               "  %2,\n"
                                               "  %3,\n"
                                               "  CONSTRAINT \"PodvsKey\" PRIMARY KEY (\"Nomer\")\n"
                                               ")")
                                    .arg(ServerIntegerField(QStringLiteral("Nomer"), 1, 255),
                                         ServerIntegerField(QStringLiteral("SensCnt"), 1, 24),
                                         ServerTextField(QStringLiteral("Comment"), 128, false));
    const QString sync = QStringLiteral("CREATE TABLE \"Sync\" (\n"
                                        "  %1,\n"
                                        "  \"TimeSync\" TEXT COLLATE \"C\" %2,\n"
                                        "  \"TimeCorr\" TEXT COLLATE \"C\" %3,\n"
                                        "  CONSTRAINT \"SyncKey\" PRIMARY KEY (\"SerN\")\n"
                                        ")")
                             .arg(ServerTextField(QStringLiteral("SerN"), 10, true),
                                  ServerDateTimeCheck(QStringLiteral("TimeSync"), true),
                                  ServerDateTimeCheck(QStringLiteral("TimeCorr"), true));
    // Both values are constants of this program.
    const QString version =
        QStringLiteral("CREATE TABLE %1 (\n"
                       "  \"Application\" TEXT NOT NULL,\n"
                       "  \"Version\" INTEGER NOT NULL,\n"
                       "  CONSTRAINT %2 PRIMARY KEY (\"Application\")\n"
                       ")")
            .arg(Quoted(kServerVersionTable), Quoted(kServerVersionTable + QStringLiteral("Key")));
    // The INSERT of the version row comes last, after the CREATE of the table it writes to. The
    // row marks the database as this program's at kSchemaVersion.
    return {
        rof2,
        QStringLiteral("CREATE UNIQUE INDEX \"ByDateTimeRecN\" ON \"ROF2\" (\"DateTime\", "
                       "\"RecN\")"),
        QStringLiteral("CREATE INDEX \"ByPodvN\" ON \"ROF2\" (\"PodvN\")"),
        suspensions,
        sync,
        version,
        QStringLiteral("INSERT INTO %1 (\"Application\", \"Version\") VALUES ('%2', %3)")
            .arg(Quoted(kServerVersionTable), kServerApplication)
            .arg(kSchemaVersion),
    };
}

QList<ServerTableShape> ServerSchemaShape() {
    // Gives "<field>_min" and "<field>_max" for each field named, in the order the fields are
    // given.
    auto rules = [](std::initializer_list<const char*> fields) {
        QStringList out;
        for (const char* f : fields)
            out << QStringLiteral("%1_min").arg(QLatin1String(f))
                << QStringLiteral("%1_max").arg(QLatin1String(f));
        return out;
    };
    const QString required = QStringLiteral(" NOT NULL");
    const QString integer = QStringLiteral("integer") + required;
    QStringList recordTypes = {QStringLiteral("text") + required, integer, integer, integer};
    // Runs kMaxLevels + 1 times: one double for TDev, then one for each level T01 onward. The four
    // earlier types then line up with DateTime, RecN, PodvN and SensCnt.
    for (int i = 0; i <= kMaxLevels; ++i) // TDev and the levels
        recordTypes << QStringLiteral("double precision");
    // The order of each types list follows the table's columns. Each constraints list holds the
    // key together with every named rule that ServerSchemaStatements() writes for that table.
    return {
        {QStringLiteral("ROF2"),
         RecordColumns(),
         {QStringLiteral("tblTemperIndex1"), QStringLiteral("ByDateTimeRecN"),
          QStringLiteral("ByPodvN")},
         QStringList{QStringLiteral("tblTemperIndex1"), QStringLiteral("DateTime_format")}
             << rules({"RecN", "PodvN", "SensCnt"}),
         recordTypes},
        {QStringLiteral("Podvs"),
         {QStringLiteral("Nomer"), QStringLiteral("SensCnt"), QStringLiteral("Comment")},
         {QStringLiteral("PodvsKey")},
         QStringList{QStringLiteral("PodvsKey"), QStringLiteral("Comment_max")}
             << rules({"Nomer", "SensCnt"}),
         {integer, integer, QStringLiteral("character varying")}},
        {QStringLiteral("Sync"),
         {QStringLiteral("SerN"), QStringLiteral("TimeSync"), QStringLiteral("TimeCorr")},
         {QStringLiteral("SyncKey")},
         {QStringLiteral("SyncKey"), QStringLiteral("SerN_max"), QStringLiteral("TimeSync_format"),
          QStringLiteral("TimeCorr_format")},
         {QStringLiteral("character varying") + required, QStringLiteral("text"),
          QStringLiteral("text")}},
        {kServerVersionTable,
         {QStringLiteral("Application"), QStringLiteral("Version")},
         {kServerVersionTable + QStringLiteral("Key")},
         {kServerVersionTable + QStringLiteral("Key")},
         {QStringLiteral("text") + required, integer}},
    };
}

// Checks names and order only, not types or rules, which VerifySchemaObjects() compares.
bool VerifySchema(QSqlDatabase& db, QString& problem) {
    QSqlQuery q(db);
    for (const TableShape& t : ExpectedTables()) {
        // A table name cannot be bound; these come from the list above, never from outside.
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t.table)))) {
            problem = QStringLiteral("таблица %1 не читается").arg(QLatin1String(t.table));
            return false;
        }
        QStringList have;
        while (q.next())
            have << q.value(1).toString();
        if (have != t.columns) {
            problem = have.isEmpty()
                          ? QStringLiteral("нет таблицы %1").arg(QLatin1String(t.table))
                          : QStringLiteral("поля таблицы %1 не те").arg(QLatin1String(t.table));
            return false;
        }
    }
    // Both index names must exist on ROF2, so the count has to be exactly 2.
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                             "tbl_name = 'ROF2' AND name IN ('ByDateTimeRecN', 'ByPodvN')"));
    if (!q.exec() || !q.next() || q.value(0).toInt() != 2) {
        problem = QStringLiteral("нет индексов ByDateTimeRecN и ByPodvN");
        return false;
    }
    return true;
}

// The first loop reports an object that is extra or changed, and the second reports one that is
// missing. The first difference found ends the check.
bool VerifySchemaObjects(QSqlDatabase& db, QString& problem) {
    QMap<QString, SchemaObject> expected, actual;
    if (!ExpectedSchemaObjects(expected)) {
        problem = QStringLiteral("схема не проверяется");
        return false;
    }
    if (!ReadSchemaObjects(db, actual)) {
        problem = QStringLiteral("схема не читается");
        return false;
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        const auto want = expected.constFind(it.key());
        if (want == expected.cend()) {
            problem =
                QStringLiteral("лишний объект схемы (%1 %2)").arg(KindName(it->type), it.key());
            return false;
        }
        // The CREATE texts are compared exactly as SQLite stored them, which is why the expected
        // side comes from running the same statements rather than from the strings themselves.
        if (want->type != it->type || want->table != it->table || want->sql != it->sql) {
            problem =
                QStringLiteral("изменён объект схемы (%1 %2)").arg(KindName(it->type), it.key());
            return false;
        }
    }
    // Any expected object not seen in the file is reported by name alone, since the file holds no
    // kind for it.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key())) {
            problem = QStringLiteral("нет объекта схемы %1").arg(it.key());
            return false;
        }
    }
    return true;
}

} // namespace rof2
