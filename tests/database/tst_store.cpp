#include "access/foldersecurity.h"
#include "common/pgtestserver.h"
#include "database/rof2store.h"
#include "database/schema.h"
#include "database/storedtime.h"
#include "database/synctable.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <sys/stat.h>

using namespace rof2;
using rof2::test::PgTestServer;

// The two stores the shared behaviour is tested on.
enum class StoreKind { Sqlite, Server };
Q_DECLARE_METATYPE(StoreKind)

Q_DECLARE_METATYPE(rof2::StoreOpenError)
Q_DECLARE_METATYPE(rof2::ViolationKind)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(rof2::Rof2Store::FolderMode)

namespace {

RecordBlock Record(int day, int second, uint32_t recN, int podvN = 1, int sensCnt = 2) {
    RecordBlock r;
    r.dateTime = DeviceDateTime{2024, 3, day, 12, 0, second, 0};
    r.recN = recN;
    r.podvN = podvN;
    r.sensCnt = sensCnt;
    r.tDev = 20.5;
    for (int i = 0; i < kMaxLevels; ++i)
        r.t[static_cast<size_t>(i)] = i * 0.25;
    return r;
}

// Whether the records reader hands over the record with this key.
bool HasRecord(Rof2Store& s, const DeviceDateTime& at, int recN) {
    std::vector<RecordRow> rows;
    if (!s.ReadRecords(rows))
        return false;
    const auto day = QDate(at.year, at.month, at.day).toJulianDay();
    const int seconds = at.hour * 3600 + at.minute * 60 + at.second;
    return std::any_of(rows.begin(), rows.end(), [&](const RecordRow& r) {
        return r.day == day && r.seconds == seconds && r.recN == recN;
    });
}

// Permission bits of a file or folder (links followed), or -1.
int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
}

QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A file written by a raw SQLite connection, to stand for files the store did not make.
void WriteRawDb(const QString& path, const QStringList& statements) {
    const QString name = QStringLiteral("raw-%1").arg(qHash(path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            QVERIFY2(q.exec(s), qPrintable(s + q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString Scalar(Rof2Store& s, const QString& sql) {
    QSqlQuery q(s.Database());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error %1>").arg(q.lastError().text());
    return q.value(0).toString();
}

// A fresh, empty store of either kind: a file in a folder of its own, or a database of its
// own on the test server.
struct FreshStore {
    QTemporaryDir dir;
    QString url;
    QString why;
    Rof2Store s;
    bool Open(StoreKind kind) {
        if (kind == StoreKind::Sqlite) {
            if (s.Open(dir.path()))
                return true;
            why = s.ErrorText();
            return false;
        }
        url = PgTestServer::FreshDatabase(&why);
        if (url.isEmpty())
            return false;
        if (s.OpenServer(url, PgTestServer::Password()))
            return true;
        why = s.ErrorText();
        return false;
    }
    // The same store opened once more (a second PC on the server).
    bool Reopen(StoreKind kind, Rof2Store& other) const {
        return kind == StoreKind::Sqlite ? other.Open(dir.path())
                                         : other.OpenServer(url, PgTestServer::Password());
    }
};

// The store of the row's kind, opened fresh; a server row skips without a test server.
#define OPEN_FRESH_STORE(fresh)                                                                    \
    QFETCH(StoreKind, kind);                                                                       \
    if (kind == StoreKind::Server)                                                                 \
        ROF2_REQUIRE_PG_TEST_SERVER();                                                             \
    FreshStore fresh;                                                                              \
    QVERIFY2(fresh.Open(kind), qPrintable(fresh.why))

// One row per store for a test without a table of its own.
void AddStoreRows() {
    QTest::addColumn<StoreKind>("kind");
    QTest::newRow("sqlite") << StoreKind::Sqlite;
    QTest::newRow("server") << StoreKind::Server;
}

// The rows of `rows` (called with the row-name prefix) for each store.
template <class F> void ForEachStore(F rows) {
    for (StoreKind kind : {StoreKind::Sqlite, StoreKind::Server})
        rows(kind,
             kind == StoreKind::Sqlite ? QStringLiteral("sqlite: ") : QStringLiteral("server: "));
}

// The schema as the catalog of either store describes it, in one form: the columns of each
// table, the named indexes with their fields and whether they are unique, and the keys.
QMap<QString, QString> SchemaFacts(Rof2Store& s) {
    QMap<QString, QString> facts;
    QSqlQuery q(s.Database());
    for (const char* table : {"ROF2", "Podvs", "Sync"}) {
        const QString t = QLatin1String(table);
        if (s.IsServer()) {
            q.prepare(QStringLiteral(
                "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid "
                "= to_regclass(quote_ident(?)) AND attnum > 0 AND NOT attisdropped"));
            q.addBindValue(t);
            q.exec();
            facts["columns " + t] = q.next() ? q.value(0).toString() : QString();
            q.prepare(QStringLiteral(
                "SELECT k.conname, (SELECT string_agg(a.attname, ',' ORDER BY u.o) FROM "
                "unnest(k.conkey) WITH ORDINALITY u(n, o) JOIN pg_attribute a ON a.attrelid = "
                "k.conrelid AND a.attnum = u.n) FROM pg_constraint k WHERE k.contype = 'p' AND "
                "k.conrelid = to_regclass(quote_ident(?))"));
            q.addBindValue(t);
            q.exec();
            facts["key " + t] =
                q.next() ? q.value(0).toString() + " " + q.value(1).toString() : QString();
            q.prepare(QStringLiteral(
                "SELECT c.relname, i.indisunique, (SELECT string_agg(a.attname, ',' ORDER BY u.o) "
                "FROM unnest(i.indkey::int2[]) WITH ORDINALITY u(n, o) JOIN pg_attribute a ON "
                "a.attrelid = i.indrelid AND a.attnum = u.n) FROM pg_index i JOIN pg_class c ON "
                "c.oid = i.indexrelid WHERE i.indrelid = to_regclass(quote_ident(?)) AND NOT "
                "i.indisprimary"));
            q.addBindValue(t);
            q.exec();
            while (q.next())
                facts["index " + q.value(0).toString()] =
                    (q.value(1).toBool() ? "unique " : "") + q.value(2).toString();
        } else {
            q.exec("SELECT group_concat(name, ',') FROM pragma_table_info('" + t + "')");
            facts["columns " + t] = q.next() ? q.value(0).toString() : QString();
            q.exec("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + t + "'");
            const QString sql = q.next() ? q.value(0).toString() : QString();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("CONSTRAINT (\\w+) PRIMARY KEY \\(([^)]*)\\)"))
                    .match(sql);
            facts["key " + t] =
                m.hasMatch() ? m.captured(1) + " " + m.captured(2).remove(' ') : QString();
            q.exec("SELECT l.name, l.\"unique\", group_concat(c.name, ',') FROM "
                   "pragma_index_list('" +
                   t +
                   "') l, pragma_index_info(l.name) c WHERE l.origin "
                   "= 'c' GROUP BY l.name");
            while (q.next())
                facts["index " + q.value(0).toString()] =
                    (q.value(1).toBool() ? "unique " : "") + q.value(2).toString();
        }
    }
    facts["version"] = QString::number(s.SchemaVersion());
    return facts;
}

// A database on the test server made as `kind` says (the same kinds as the files), that the
// store must refuse with `error` and a reason holding `reasonPart`, changing nothing.
void RefuseServerDatabase(const QString& kind, StoreOpenError error, const QString& reasonPart) {
    QString why;
    const QString url = PgTestServer::FreshDatabase(&why);
    QVERIFY2(!url.isEmpty(), qPrintable(why));
    PgTestServer::Connection raw(url);
    QVERIFY(raw.IsOpen());
    QStringList statements;
    const QStringList ours = ServerSchemaStatements();
    if (kind == QLatin1String("other-db")) {
        statements = {QStringLiteral("CREATE TABLE notes (x TEXT)"),
                      QStringLiteral("INSERT INTO notes VALUES ('keep me')")};
    } else if (kind == QLatin1String("newer")) {
        statements = ours;
        statements << QStringLiteral("UPDATE \"SchemaVersion\" SET \"Version\" = %1")
                          .arg(kSchemaVersion + 1);
    } else if (kind == QLatin1String("other-app")) {
        statements = ours;
        statements << QStringLiteral("UPDATE \"SchemaVersion\" SET \"Application\" = 'X'");
    } else if (kind == QLatin1String("no-table")) {
        statements = ours;
        statements << QStringLiteral("DROP TABLE \"Podvs\"");
    } else if (kind == QLatin1String("trigger")) {
        // It would empty the registry with the first record an import stores.
        statements = ours;
        statements << QStringLiteral("CREATE FUNCTION wipe_podvs() RETURNS trigger LANGUAGE "
                                     "plpgsql AS $$BEGIN DELETE FROM \"Podvs\"; RETURN NEW; "
                                     "END$$")
                   << QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON \"ROF2\" FOR EACH "
                                     "ROW EXECUTE FUNCTION wipe_podvs()")
                   << QStringLiteral("INSERT INTO \"Podvs\" VALUES (1, 8, 'a')");
    } else if (kind == QLatin1String("view")) {
        statements = ours;
        statements << QStringLiteral("CREATE VIEW v AS SELECT 1");
    } else if (kind == QLatin1String("index")) {
        statements = ours;
        statements << QStringLiteral("CREATE INDEX \"ByTDev\" ON \"ROF2\" (\"TDev\")");
    } else if (kind == QLatin1String("rule-dropped")) {
        statements = ours;
        statements << QStringLiteral("ALTER TABLE \"Podvs\" DROP CONSTRAINT \"Nomer_max\"");
    } else if (kind == QLatin1String("type-changed")) {
        statements = ours;
        statements << QStringLiteral("ALTER TABLE \"ROF2\" ALTER COLUMN \"T05\" TYPE real");
    } else if (kind == QLatin1String("not-null-dropped")) {
        statements = ours;
        statements << QStringLiteral(
            "ALTER TABLE \"Podvs\" ALTER COLUMN \"SensCnt\" DROP NOT NULL");
    }
    QVERIFY2(!statements.isEmpty(), qPrintable(kind));
    QSqlQuery q(raw.Db());
    for (const QString& sql : statements)
        QVERIFY2(q.exec(sql), qPrintable(sql + q.lastError().text()));
    // Everything the database holds, to see that a refusal changes nothing.
    const auto snapshot = [&] {
        QStringList all;
        QSqlQuery r(raw.Db());
        r.exec(QStringLiteral("SELECT relname || ':' || relkind || ':' || coalesce(reltuples, 0) "
                              "FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
                              "ORDER BY 1"));
        while (r.next())
            all << r.value(0).toString();
        r.exec(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal"));
        all << (r.next() ? r.value(0).toString() : QString());
        return all;
    };
    const QStringList before = snapshot();

    Rof2Store s;
    QVERIFY(!s.OpenServer(url, PgTestServer::Password()));
    QCOMPARE(s.OpenError(), error);
    QVERIFY2(s.ErrorText().contains(reasonPart), qPrintable(s.ErrorText()));
    QVERIFY(!s.IsOpen());
    QCOMPARE(snapshot(), before);
    if (kind == QLatin1String("other-db"))
        QCOMPARE(raw.Value(QStringLiteral("SELECT x FROM notes")).toString(),
                 QStringLiteral("keep me"));
}

// Child mode: open the store in the folder given and tell the parent what happened.
int OpenStoreChild(const QString& dir) {
    Rof2Store s;
    if (s.Open(dir)) {
        std::printf("OPENED\n");
        return 0;
    }
    std::printf("REFUSED %d %s\n", static_cast<int>(s.OpenError()), qPrintable(s.ErrorText()));
    return 1;
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void createsFolderAndSchema() {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("a/b/data"));
        Rof2Store s;
        QVERIFY2(s.Open(dir, Rof2Store::FolderMode::PerUser), qPrintable(s.ErrorText()));
        QVERIFY(s.Created());
        QVERIFY(QFile::exists(dir + QStringLiteral("/rof2.sqlite")));
        QCOMPARE(s.SchemaVersion(), kSchemaVersion);
        QCOMPARE(Scalar(s, QStringLiteral("PRAGMA application_id")).toInt(), kApplicationId);
        QCOMPARE(Scalar(s, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        QCOMPARE(Scalar(s, QStringLiteral("PRAGMA synchronous")), QStringLiteral("2")); // FULL
        QCOMPARE(Scalar(s, QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                                          "sqlite_master WHERE type = 'table' ORDER BY name)")),
                 QStringLiteral("Podvs,ROF2,Sync"));
        QCOMPARE(Scalar(s, QStringLiteral("SELECT \"unique\" FROM pragma_index_list('ROF2') "
                                          "WHERE name = 'ByDateTimeRecN'")),
                 QStringLiteral("1"));
        QCOMPARE(
            Scalar(s, QStringLiteral("SELECT \"unique\" || group_concat(c.name) FROM "
                                     "pragma_index_list('ROF2') l, pragma_index_info(l.name) c "
                                     "WHERE l.name = 'ByPodvN'")),
            QStringLiteral("0PodvN"));
        // The key's name is part of the file that older databases hold too.
        QVERIFY(Scalar(s, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Podvs'"))
                    .contains(QStringLiteral("CONSTRAINT PodvsKey PRIMARY KEY (Nomer)")));
        // The order of fields is the one every dataset exposes.
        QCOMPARE(Scalar(s, QStringLiteral(
                               "SELECT group_concat(name, ',') FROM pragma_table_info('Podvs')")),
                 QStringLiteral("Nomer,SensCnt,Comment"));
        QCOMPARE(Scalar(s, QStringLiteral(
                               "SELECT group_concat(name, ',') FROM pragma_table_info('Sync')")),
                 QStringLiteral("SerN,TimeSync,TimeCorr"));
        QCOMPARE(Scalar(s, QStringLiteral("SELECT count(*) FROM pragma_table_info('ROF2')")),
                 QStringLiteral("29"));

        QCOMPARE(s.InsertRecord(Record(1, 0, 7)), Rof2Store::InsertResult::Inserted);
        QVERIFY(s.InsertSuspension({5, 8, QStringLiteral("Склад 2")}).ok);
        s.Close();

        Rof2Store again;
        QVERIFY2(again.Open(dir), qPrintable(again.ErrorText()));
        QVERIFY(!again.Created());
        QCOMPARE(again.RecordCount(), 1);
        QCOMPARE(again.FindSuspension(5)->comment, QStringLiteral("Склад 2"));
    }

    void createsTheSameSchema_data() { AddStoreRows(); }
    // Both stores make the same tables, fields in the same order, keys and indexes under the
    // names the file has always had, and reopen what they made.
    void createsTheSameSchema() {
        OPEN_FRESH_STORE(fresh);
        QVERIFY(fresh.s.Created());
        QCOMPARE(fresh.s.IsServer(), kind == StoreKind::Server);
        QStringList levels;
        for (int i = 1; i <= kMaxLevels; ++i)
            levels << LevelFieldName(i);
        const QMap<QString, QString> expected = {
            {"columns ROF2", "DateTime,RecN,PodvN,SensCnt,TDev," + levels.join(',')},
            {"columns Podvs", "Nomer,SensCnt,Comment"},
            {"columns Sync", "SerN,TimeSync,TimeCorr"},
            {"key ROF2", "tblTemperIndex1 DateTime,RecN"},
            {"key Podvs", "PodvsKey Nomer"},
            {"key Sync", "SyncKey SerN"},
            {"index ByDateTimeRecN", "unique DateTime,RecN"},
            {"index ByPodvN", "PodvN"},
            {"version", QString::number(kSchemaVersion)},
        };
        QCOMPARE(SchemaFacts(fresh.s), expected);

        QCOMPARE(fresh.s.InsertRecord(Record(1, 0, 7)), Rof2Store::InsertResult::Inserted);
        QVERIFY(fresh.s.InsertSuspension({5, 8, QStringLiteral("Склад 2")}).ok);
        fresh.s.Close();
        Rof2Store again;
        QVERIFY2(fresh.Reopen(kind, again), qPrintable(again.ErrorText()));
        QVERIFY(!again.Created());
        QCOMPARE(again.RecordCount(), 1);
        QCOMPARE(again.FindSuspension(5)->comment, QStringLiteral("Склад 2"));
    }

    void refusesFilesItDoesNotOwn_data() {
        QTest::addColumn<StoreKind>("store");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<StoreOpenError>("error");
        QTest::addColumn<QString>("reasonPart");
        // What both stores refuse alike, each made in its own way.
        ForEachStore([](StoreKind store, const QString& prefix) {
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(prefix + QLatin1String(name))) << store;
            };
            row("other program's database")
                << "other-db" << StoreOpenError::Foreign << "не является базой";
            row("newer schema") << "newer" << StoreOpenError::Newer << "более новой версией";
            row("ours, table missing")
                << "no-table" << StoreOpenError::Damaged << "нет таблицы Podvs";
            row("ours with a trigger added")
                << "trigger" << StoreOpenError::Foreign << "лишний объект схемы (триггер wipe)";
            row("ours with a view added")
                << "view" << StoreOpenError::Foreign << "лишний объект схемы (представление v)";
            row("ours with an index added")
                << "index" << StoreOpenError::Foreign << "лишний объект схемы (индекс ByTDev)";
            row("ours with a rule dropped") << "rule-dropped" << StoreOpenError::Foreign
                                            << "изменён объект схемы (таблица Podvs)";
        });
        // A server database with a field of another type, or one whose required field may be
        // empty.
        QTest::newRow("server: field of another type")
            << StoreKind::Server << "type-changed" << StoreOpenError::Foreign
            << "изменён объект схемы (таблица ROF2)";
        QTest::newRow("server: required field made optional")
            << StoreKind::Server << "not-null-dropped" << StoreOpenError::Foreign
            << "изменён объект схемы (таблица Podvs)";
        // A server database whose version row is another program's.
        QTest::newRow("server: version of another program")
            << StoreKind::Server << "other-app" << StoreOpenError::Foreign << "не является базой";
        // What only a file can be.
        const auto file = [](const char* name) -> QTestData& {
            return QTest::newRow((QByteArray("sqlite: ") + name).constData()) << StoreKind::Sqlite;
        };
        file("text file") << "text" << StoreOpenError::Foreign << "не является базой";
        file("other application id")
            << "other-id" << StoreOpenError::Foreign << "не является базой";
        file("ours, no version") << "no-version" << StoreOpenError::Damaged << "повреждён";
        file("damaged pages") << "garbled" << StoreOpenError::Damaged << "повреждён";
        file("a folder in its place")
            << "folder" << StoreOpenError::Foreign << "не является файлом";
        file("empty database of another program")
            << "other-empty" << StoreOpenError::Foreign << "не является базой";
        file("link to a missing file")
            << "dangling-link" << StoreOpenError::Foreign << "ссылкой на несуществующий файл";
        file("link to an empty file elsewhere")
            << "empty-link" << StoreOpenError::Foreign << "пуст";
    }

    void refusesFilesItDoesNotOwn() {
        QFETCH(StoreKind, store);
        QFETCH(QString, kind);
        QFETCH(StoreOpenError, error);
        QFETCH(QString, reasonPart);
        if (store == StoreKind::Server) {
            ROF2_REQUIRE_PG_TEST_SERVER();
            RefuseServerDatabase(kind, error, reasonPart);
            return;
        }
        QTemporaryDir tmp;
        QTemporaryDir outside; // where a link may point
        const QString path = tmp.filePath(Rof2Store::kFileName);
        const QString id = QString::number(kApplicationId);
        const QStringList ours = SchemaStatements() << "PRAGMA application_id = " + id
                                                    << QStringLiteral("PRAGMA user_version = 1");
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("DateTime;RecN\n2024-01-01;1\n").repeated(20));
        } else if (kind == QLatin1String("other-db")) {
            WriteRawDb(path, {QStringLiteral("CREATE TABLE notes (x TEXT)"),
                              QStringLiteral("INSERT INTO notes VALUES ('keep me')")});
        } else if (kind == QLatin1String("other-id")) {
            WriteRawDb(path, {QStringLiteral("PRAGMA application_id = 12345"),
                              QStringLiteral("PRAGMA user_version = 1")});
        } else if (kind == QLatin1String("newer")) {
            WriteRawDb(path, {"PRAGMA application_id = " + id, "PRAGMA user_version = 2",
                              "CREATE TABLE ROF2 (future BLOB)"});
        } else if (kind == QLatin1String("no-table") || kind == QLatin1String("no-version")) {
            QStringList all = SchemaStatements();
            all.removeAt(3); // Podvs
            all << "PRAGMA application_id = " + id;
            if (kind == QLatin1String("no-table"))
                all << QStringLiteral("PRAGMA user_version = 1");
            else
                all = QStringList{"PRAGMA application_id = " + id, "CREATE TABLE ROF2 (x)"};
            WriteRawDb(path, all);
        } else if (kind == QLatin1String("garbled")) {
            {
                Rof2Store s;
                QVERIFY(s.Open(tmp.path()));
                QVERIFY(s.Begin());
                for (int i = 0; i < 400; ++i)
                    s.InsertRecord(Record(1 + i % 28, i % 60, static_cast<uint32_t>(i)));
                QVERIFY(s.Commit());
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 8 * 4096);
            for (int page = 1; page < 6; ++page) { // page headers and cell pointers
                f.seek(page * 4096);
                f.write(QByteArray(64, '\x5A'));
            }
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("other-empty")) {
            // An SQLite file with pages but without a table, application id or version.
            WriteRawDb(path,
                       {QStringLiteral("CREATE TABLE t (x)"), QStringLiteral("DROP TABLE t")});
        } else if (kind == QLatin1String("trigger")) {
            // It would empty the registry with the first record an import stores.
            WriteRawDb(path, QStringList(ours)
                                 << QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON ROF2 BEGIN "
                                                   "DELETE FROM Podvs; END")
                                 << QStringLiteral("INSERT INTO Podvs VALUES (1, 8, 'a')"));
        } else if (kind == QLatin1String("view")) {
            WriteRawDb(path, QStringList(ours) << QStringLiteral("CREATE VIEW v AS SELECT 1"));
        } else if (kind == QLatin1String("index")) {
            WriteRawDb(path, QStringList(ours)
                                 << QStringLiteral("CREATE INDEX ByTDev ON ROF2 (TDev)"));
        } else if (kind == QLatin1String("rule-dropped")) {
            QStringList changed = ours;
            const QString rule = QStringLiteral(" CONSTRAINT Nomer_max CHECK (Nomer <= 255)");
            QVERIFY(changed[3].contains(rule));
            changed[3].remove(rule);
            WriteRawDb(path, changed);
        } else if (kind == QLatin1String("dangling-link")) {
            QVERIFY(QFile::link(outside.filePath("elsewhere.sqlite"), path));
        } else if (kind == QLatin1String("empty-link")) {
            QFile target(outside.filePath("placeholder"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.close();
            QVERIFY(QFile::link(target.fileName(), path));
        }
        const QByteArray before = FileHash(path);
        const QStringList outsideBefore = Entries(outside.path());

        Rof2Store s;
        QVERIFY(!s.Open(tmp.path()));
        QCOMPARE(s.OpenError(), error);
        QVERIFY2(s.ErrorText().contains(reasonPart), qPrintable(s.ErrorText()));
        QVERIFY(!s.IsOpen());
        QCOMPARE(FileHash(path), before);                 // never overwritten
        QCOMPARE(Entries(outside.path()), outsideBefore); // nothing made through a link
        QCOMPARE(QFileInfo(outside.filePath("placeholder")).size(), 0);
    }

    void emptyFileIsInitialised() {
        // An empty file of the user's own holds nothing to lose; it is also what a first
        // start that ended before the tables were written leaves.
        QTemporaryDir tmp;
        const QString path = tmp.filePath(Rof2Store::kFileName);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Rof2Store s;
        QVERIFY2(s.Open(tmp.path()), qPrintable(s.ErrorText()));
        QVERIFY(s.Created());
        QCOMPARE(s.SchemaVersion(), kSchemaVersion);
        QCOMPARE(Mode(path), 0600);
    }

    void namedFolderThatIsMissingIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "typo";
        QTest::newRow("missing, with its parent") << "share/not-mounted";
    }
    void namedFolderThatIsMissingIsRefused() {
        QFETCH(QString, name);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(name);
        Rof2Store s;
        QVERIFY(!s.Open(dir, Rof2Store::FolderMode::MustExist));
        QCOMPARE(s.OpenError(), StoreOpenError::Folder);
        QVERIFY2(s.ErrorText().contains(QStringLiteral("не найдена")), qPrintable(s.ErrorText()));
        QVERIFY2(s.ErrorText().contains(QDir::cleanPath(dir)), qPrintable(s.ErrorText()));
        QVERIFY(!s.Created());
        QCOMPARE(Entries(tmp.path()), QStringList()); // nothing made
        // A file in the folder's place is no folder either.
        QFile file(dir);
        QVERIFY(QDir().mkpath(QFileInfo(dir).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!s.Open(dir));
        QCOMPARE(s.OpenError(), StoreOpenError::Folder);
    }

    void filesAreTheOwnersAlone_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<Rof2Store::FolderMode>("mode");
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("umask 022, per-user folder made")
            << 022 << Rof2Store::FolderMode::PerUser << false;
        QTest::newRow("umask 000, per-user folder made")
            << 0 << Rof2Store::FolderMode::PerUser << false;
        QTest::newRow("umask 000, per-user folder open to all")
            << 0 << Rof2Store::FolderMode::PerUser << true;
        QTest::newRow("umask 000, named folder") << 0 << Rof2Store::FolderMode::MustExist << true;
        QTest::newRow("umask 022, named folder") << 022 << Rof2Store::FolderMode::MustExist << true;
    }
    void filesAreTheOwnersAlone() {
        QFETCH(int, mask);
        QFETCH(Rof2Store::FolderMode, mode);
        QFETCH(bool, folderExists);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("share/rof2-service"));
        if (folderExists) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        }
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        Rof2Store s;
        const bool opened = s.Open(dir, mode);
        bool inserted = false;
        if (opened)
            inserted = s.InsertRecord(Record(3, 0, 1)) == Rof2Store::InsertResult::Inserted;
        ::umask(previous);
        QVERIFY2(opened, qPrintable(s.ErrorText()));
        QVERIFY(inserted);
        const QString db = QDir(dir).filePath(Rof2Store::kFileName);
        QCOMPARE(Mode(db), 0600);
        QVERIFY(QFile::exists(db + "-wal"));
        for (const QString& side : {db + "-wal", db + "-shm", db + "-journal"}) {
            if (QFile::exists(side))
                QCOMPARE(Mode(side), 0600);
        }
        if (mode == Rof2Store::FolderMode::PerUser) {
            QCOMPARE(Mode(dir), 0700);
            if (!folderExists) // folders made on the way too
                QCOMPARE(Mode(tmp.filePath(QStringLiteral("share"))), 0700);
        } else {
            QCOMPARE(Mode(dir), 0777); // a folder the user named keeps the rights it was given
        }
    }

    void dataFolderResolution_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("machine"); // install.ini's DataDir
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Rof2Store::FolderMode>("mode");
        const QString def =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                .filePath(QStringLiteral("rof2-service"));
        using M = Rof2Store::FolderMode;
        QTest::newRow("option wins") << "/srv/opt"
                                     << "/srv/env"
                                     << "/var/lib/rof2-service"
                                     << "/srv/opt" << M::MustExist;
        QTest::newRow("environment next") << ""
                                          << "/srv/env"
                                          << "/var/lib/rof2-service"
                                          << "/srv/env" << M::MustExist;
        QTest::newRow("machine-wide folder next") << ""
                                                  << ""
                                                  << "/var/lib/rof2-service"
                                                  << "/var/lib/rof2-service" << M::Shared;
        QTest::newRow("per-user folder last") << ""
                                              << ""
                                              << "" << def << M::PerUser;
    }

    void dataFolderResolution() {
        QFETCH(QString, option);
        QFETCH(QString, env);
        QFETCH(QString, machine);
        QFETCH(QString, expected);
        QFETCH(Rof2Store::FolderMode, mode);
        const QByteArray saved = qgetenv("ROF2_DATA_DIR");
        if (env.isEmpty())
            qunsetenv("ROF2_DATA_DIR");
        else
            qputenv("ROF2_DATA_DIR", env.toUtf8());
        const QString got = Rof2Store::ResolveDataDir(option, machine);
        const Rof2Store::DataFolder folder = Rof2Store::ResolveDataFolder(option, machine);
        if (saved.isNull())
            qunsetenv("ROF2_DATA_DIR");
        else
            qputenv("ROF2_DATA_DIR", saved);
        QCOMPARE(got, expected);
        QCOMPARE(folder.path, expected);
        // Only the per-user folder is ever made here; the others must be there.
        QCOMPARE(folder.mode, mode);
    }

    // In the machine-wide folder the database and its journal belong to the users' group as
    // the folder's default list gives them, whatever the umask; the folder itself must exist.
    void sharedFolderFilesFollowTheFolderList() {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("rof2-service"));
        Rof2Store missing;
        QVERIFY(!missing.Open(dir, Rof2Store::FolderMode::Shared));
        QCOMPARE(missing.OpenError(), StoreOpenError::Folder);
        QVERIFY(!QFileInfo::exists(dir));

        QVERIFY(QDir().mkdir(dir));
        TVexSecurity grant(dir);
        QVERIFY2(grant.ObjectSetAllowAllForEveryOne(), qPrintable(grant.error()));
        const mode_t previous = ::umask(077);
        Rof2Store s;
        const bool opened = s.Open(dir, Rof2Store::FolderMode::Shared);
        bool inserted = false;
        if (opened)
            inserted = s.InsertRecord(Record(3, 0, 1)) == Rof2Store::InsertResult::Inserted;
        ::umask(previous);
        QVERIFY2(opened, qPrintable(s.ErrorText()));
        QVERIFY(inserted);
        const QString db = QDir(dir).filePath(Rof2Store::kFileName);
        QVERIFY(QFile::exists(db + "-wal"));
        for (const QString& file : {db, db + "-wal"}) {
            // With an access list, the group bits of the mode are its mask.
            QCOMPARE(Mode(file), 0660);
            QString text;
            QVERIFY(TVexSecurity(file).ObjectGetSecurityDescriptorAsString(TVexSecurity::AccessList,
                                                                           &text));
            QVERIFY2(text.contains(QLatin1String("group:users:rwx")), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("other::---")), qPrintable(text));
        }
    }

    void secondStoreIsRefusedUntilTheFirstCloses() {
        QTemporaryDir tmp;
        auto first = std::make_unique<Rof2Store>();
        QVERIFY(first->Open(tmp.path()));
        Rof2Store second;
        QVERIFY(!second.Open(tmp.path()));
        QCOMPARE(second.OpenError(), StoreOpenError::Busy);
        QVERIFY(second.ErrorText().contains(QStringLiteral("занят другой программой")));
        first.reset();
        QVERIFY2(second.Open(tmp.path()), qPrintable(second.ErrorText()));
    }

    void secondProcessIsRefused() {
        QTemporaryDir tmp;
        Rof2Store s;
        QVERIFY(s.Open(tmp.path()));
        QVERIFY(s.InsertRecord(Record(2, 0, 1)) == Rof2Store::InsertResult::Inserted);

        auto runChild = [&] {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--open-store"), tmp.path()});
            if (!p.waitForFinished(60000))
                return QString("<child did not finish>");
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        const QString refused = runChild();
        QVERIFY2(refused.startsWith(
                     QStringLiteral("REFUSED %1 ").arg(static_cast<int>(StoreOpenError::Busy))),
                 qPrintable(refused));
        QVERIFY2(refused.contains(QStringLiteral("занят другой программой")), qPrintable(refused));
        // The holder goes on working while refused.
        QCOMPARE(s.RecordCount(), 1);
        s.Close();
        QCOMPARE(runChild(), QStringLiteral("OPENED"));
    }

    void recordRulesAndKeys_data() { AddStoreRows(); }
    void recordRulesAndKeys() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        RecordBlock r = Record(5, 30, 100, 4, 3);
        r.tDev.reset();
        QCOMPARE(s.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        // Same time, other number: a second record. Same key: never stored twice,
        // and the stored row keeps its values.
        RecordBlock other = r;
        other.recN = 101;
        QCOMPARE(s.InsertRecord(other), Rof2Store::InsertResult::Inserted);
        RecordBlock again = r;
        again.podvN = 9;
        QCOMPARE(s.InsertRecord(again), Rof2Store::InsertResult::Duplicate);
        QCOMPARE(s.RecordCount(), 2);
        QSqlQuery q(s.Database());
        QVERIFY(q.exec(QStringLiteral("SELECT \"DateTime\", \"PodvN\", \"TDev\", \"T01\", \"T03\", "
                                      "\"T04\", \"T24\" FROM \"ROF2\" WHERE \"RecN\" = 100")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2024-03-05 12:00:30.000"));
        QCOMPARE(q.value(1).toInt(), 4);
        QVERIFY(q.value(2).isNull());
        QCOMPARE(q.value(3).toDouble(), 0.0);
        QCOMPARE(q.value(4).toDouble(), 0.5);
        QVERIFY(q.value(5).isNull()); // above SensCnt: empty although the block had a value
        QVERIFY(q.value(6).isNull());
        QVERIFY(HasRecord(s, r.dateTime, 100));
        QVERIFY(!HasRecord(s, r.dateTime, 102));

        // The table refuses what the logger cannot hold, whoever writes.
        RecordBlock bad = Record(6, 0, 1, 257);
        WriteResult why;
        QCOMPARE(s.InsertRecord(bad, &why), Rof2Store::InsertResult::Failed);
        QCOMPARE(why.violation->kind, ViolationKind::AboveMaximum);
        QCOMPARE(why.violation->field, QStringLiteral("PodvN"));
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO \"ROF2\" (\"DateTime\", \"RecN\", \"PodvN\", "
                                       "\"SensCnt\") VALUES ('2024-03-05T12:00:00', 1, 1, 1)")));
        QCOMPARE(ViolationFromError(q.lastError())->field, QStringLiteral("DateTime"));
    }

    void datesSortAndKeepMilliseconds_data() { AddStoreRows(); }
    void datesSortAndKeepMilliseconds() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        // Inserted out of order across a year, a month and a day boundary.
        const QList<QPair<DeviceDateTime, uint32_t>> rows = {{{2010, 1, 1, 0, 0, 0, 0}, 5},
                                                             {{2009, 12, 31, 23, 59, 59, 0}, 9},
                                                             {{2010, 1, 1, 0, 0, 0, 0}, 3},
                                                             {{2010, 10, 2, 9, 5, 1, 0}, 1},
                                                             {{2010, 2, 1, 10, 0, 0, 0}, 2}};
        for (const auto& [t, n] : rows) {
            RecordBlock r = Record(1, 0, n);
            r.dateTime = t;
            QCOMPARE(s.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        }
        QStringList order;
        for (const RecordKey& k : s.OldestKeys(10))
            order << k.dateTime + "#" + QString::number(k.recN);
        QCOMPARE(order, (QStringList{"2009-12-31 23:59:59.000#9", "2010-01-01 00:00:00.000#3",
                                     "2010-01-01 00:00:00.000#5", "2010-02-01 10:00:00.000#2",
                                     "2010-10-02 09:05:01.000#1"}));

        // Sync keeps milliseconds, as local wall-clock time.
        const QDateTime when(QDate(2025, 3, 30), QTime(1, 59, 58, 987), Qt::LocalTime);
        QSqlQuery q(s.Database());
        QVERIFY(q.prepare(
            QStringLiteral("INSERT INTO \"Sync\" (\"SerN\", \"TimeSync\") VALUES (?, ?)")));
        q.addBindValue(QStringLiteral("0000123"));
        q.addBindValue(ToStoredDateTime(when));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("SELECT \"TimeSync\", \"TimeCorr\" FROM \"Sync\"")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2025-03-30 01:59:58.987"));
        QCOMPARE(FromStoredDateTime(q.value(0).toString()), std::optional<QDateTime>(when));
        QVERIFY(q.value(1).isNull());
        // Keys longer than 10 characters and malformed times are refused by the table.
        QVERIFY(q.prepare(
            QStringLiteral("INSERT INTO \"Sync\" (\"SerN\", \"TimeSync\") VALUES (?, ?)")));
        q.addBindValue(QStringLiteral("12345678901"));
        q.addBindValue(QVariant(QMetaType::fromType<QString>()));
        QVERIFY(!q.exec());
        QCOMPARE(ViolationFromError(q.lastError())->field, QStringLiteral("SerN"));
        q.addBindValue(QStringLiteral("1"));
        q.addBindValue(QStringLiteral("30.03.2025 01:59:58"));
        QVERIFY(!q.exec());
        QCOMPARE(ViolationFromError(q.lastError())->field, QStringLiteral("TimeSync"));
    }

    void trimDeletesTheOldestOneByOne_data() {
        QTest::addColumn<StoreKind>("kind");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("deleted");
        ForEachStore([](StoreKind kind, const QString& prefix) {
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(prefix + QLatin1String(name))) << kind;
            };
            row("1100 to 1022") << 1100 << 1022 << 78;
            row("at the maximum") << 1022 << 1022 << 0;
            row("below the maximum") << 10 << 1022 << 0;
        });
    }

    void storedTimeReadAlikeByEveryReader_data() {
        QTest::addColumn<StoreKind>("kind");
        QTest::addColumn<QString>("stored");
        ForEachStore([](StoreKind kind, const QString& prefix) {
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(prefix + QLatin1String(name))) << kind;
            };
            row("whole second") << QStringLiteral("2024-03-05 12:00:30.000");
            row("milliseconds") << QStringLiteral("2024-03-05 12:00:30.500");
            row("last of a year") << QStringLiteral("2024-12-31 23:59:59.999");
            row("leap day") << QStringLiteral("2000-02-29 00:00:00.001");
        });
    }

    // The records table and Sync hold the same form; a time written to either reads
    // back as the same day and second through its reader, and Sync keeps the rest.
    void storedTimeReadAlikeByEveryReader() {
        QFETCH(QString, stored);
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        QSqlQuery q(s.Database());
        q.prepare(QStringLiteral("INSERT INTO \"ROF2\" (\"DateTime\", \"RecN\", \"PodvN\", "
                                 "\"SensCnt\") VALUES (?, 7, 1, 0)"));
        q.addBindValue(stored);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        q.prepare(QStringLiteral("INSERT INTO \"Sync\" (\"SerN\", \"TimeSync\") VALUES ('A1', ?)"));
        q.addBindValue(stored);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

        const std::optional<DeviceDateTime> parsed = ParseStoredDateTime(stored);
        QVERIFY(parsed);
        QCOMPARE(ToStoredDateTime(*parsed), stored);

        std::vector<RecordRow> rows;
        QVERIFY(s.ReadRecords(rows));
        QCOMPARE(rows.size(), size_t(1));
        const std::optional<SyncRow> sync = SyncTable(s).Find(QStringLiteral("A1"));
        QVERIFY(sync && sync->timeSync);
        const QDateTime t = *sync->timeSync;
        QCOMPARE(rows[0].Date(), t.date());
        QCOMPARE(rows[0].seconds, t.time().msecsSinceStartOfDay() / 1000);
        QCOMPARE(ToStoredDateTime(t), stored);
        QCOMPARE(t.time().msec(), parsed->msec);
    }

    // The insert and the reader use one column list: every level comes back at its own
    // place, and levels above the sensor count stay empty.
    void recordColumnsRoundTrip_data() { AddStoreRows(); }
    void recordColumnsRoundTrip() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        RecordBlock r = Record(7, 15, 42, 9, kMaxLevels);
        for (int i = 0; i < kMaxLevels; ++i)
            r.t[static_cast<size_t>(i)] = 100 + i;
        r.tDev = -3.5;
        QCOMPARE(s.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        RecordBlock few = Record(7, 16, 43, 10, 3);
        QCOMPARE(s.InsertRecord(few), Rof2Store::InsertResult::Inserted);
        QCOMPARE(RecordColumns().size(), 5 + kMaxLevels);
        QCOMPARE(RecordColumns().first(), QStringLiteral("DateTime"));
        QCOMPARE(RecordColumns().last(), QStringLiteral("T24"));

        std::vector<RecordRow> rows;
        QVERIFY(s.ReadRecords(rows));
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].recN, 42);
        QCOMPARE(rows[0].podvN, int16_t(9));
        QCOMPARE(rows[0].sensCnt, int16_t(kMaxLevels));
        QCOMPARE(rows[0].tDev, -3.5);
        QCOMPARE(rows[0].seconds, 12 * 3600 + 15);
        for (int i = 0; i < kMaxLevels; ++i)
            QCOMPARE(rows[0].t[static_cast<size_t>(i)], 100.0 + i);
        QCOMPARE(rows[1].recN, 43);
        QCOMPARE(rows[1].t[2], 0.5);
        QVERIFY(!HasValue(rows[1].t[3]));
        QVERIFY(!HasValue(rows[1].t[kMaxLevels - 1]));
    }

    void suspensionReaderTellsFailureFromEmpty_data() { AddStoreRows(); }
    void suspensionReaderTellsFailureFromEmpty() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        std::vector<SuspensionRow> rows{SuspensionRow{}};
        QVERIFY(s.ReadSuspensions(rows));
        QVERIFY(rows.empty());
        QVERIFY(s.InsertSuspension({12, 4, QStringLiteral("южная")}));
        QVERIFY(s.InsertSuspension({3, 2, {}}));
        QVERIFY(s.ReadSuspensions(rows));
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].nomer, std::optional<int>(3));
        QVERIFY(rows[0].comment.isNull());
        QCOMPARE(rows[1].comment, QStringLiteral("южная"));
        QCOMPARE(s.FindSuspension(12)->sensCnt, std::optional<int>(4));
        QVERIFY(QSqlQuery(s.Database()).exec(QStringLiteral("DROP TABLE \"Podvs\"")));
        QVERIFY(!s.ReadSuspensions(rows));
        QVERIFY(rows.empty());
        QVERIFY(!s.ErrorText().isEmpty());
        s.Close();
        QVERIFY(!s.ReadSuspensions(rows));
        std::vector<RecordRow> records;
        QVERIFY(!s.ReadRecords(records));
    }

    void trimDeletesTheOldestOneByOne() {
        QFETCH(int, rows);
        QFETCH(int, maximum);
        QFETCH(int, deleted);
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        QVERIFY(s.Begin());
        // RecN runs against time, so an order by RecN would pick the wrong rows.
        for (int i = 0; i < rows; ++i)
            s.InsertRecord(Record(1 + i / 1440, i % 60, static_cast<uint32_t>(rows - i)));
        QVERIFY(s.Commit());
        const std::vector<RecordKey> keep = [&] {
            auto all = s.OldestKeys(rows);
            return std::vector<RecordKey>(all.begin() + deleted, all.end());
        }();
        QList<qint64> countdown;
        QCOMPARE(s.TrimRecords(maximum, [&](qint64 left) { countdown << left; }), deleted);
        QCOMPARE(s.RecordCount(), std::min(rows, maximum));
        const auto now = s.OldestKeys(rows);
        QCOMPARE(now.size(), keep.size());
        QVERIFY(std::equal(now.begin(), now.end(), keep.begin(), [](auto& a, auto& b) {
            return a.dateTime == b.dateTime && a.recN == b.recN;
        }));
        QCOMPARE(countdown.size(), deleted);
        if (deleted) {
            QCOMPARE(countdown.first(), deleted - 1);
            QCOMPARE(countdown.last(), 0);
        }
    }

    void emptyingTouchesOnlyRecords_data() { AddStoreRows(); }
    void emptyingTouchesOnlyRecords() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        s.InsertRecord(Record(1, 0, 1));
        s.InsertRecord(Record(1, 1, 2));
        QVERIFY(s.InsertSuspension({3, 4, QStringLiteral("над воротами")}).ok);
        QSqlQuery q(s.Database());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Sync\" (\"SerN\") VALUES ('77')")));
        QVERIFY(s.EmptyRecords());
        QCOMPARE(s.RecordCount(), 0);
        QCOMPARE(s.FindSuspension(3)->comment, QStringLiteral("над воротами"));
        QCOMPARE(Scalar(s, QStringLiteral("SELECT count(*) FROM \"Sync\"")), QStringLiteral("1"));
        QVERIFY(s.EmptyRecords()); // an empty table empties again
    }

    // The registry's rules are the table's: both stores refuse the same rows with the same
    // kind of report naming the same field, write nothing then, and go on working.
    void suspensionRulesReportAlike_data() {
        QTest::addColumn<StoreKind>("kind");
        QTest::addColumn<std::optional<int>>("nomer");
        QTest::addColumn<std::optional<int>>("sensCnt");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<ViolationKind>("violation");
        QTest::addColumn<QString>("field");
        const std::optional<int> none;
        ForEachStore([&](StoreKind kind, const QString& prefix) {
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(prefix + QLatin1String(name))) << kind;
            };
            row("number 0") << std::optional(0) << std::optional(4) << QString()
                            << ViolationKind::BelowMinimum << "Nomer";
            row("number 256") << std::optional(256) << std::optional(4) << QString()
                              << ViolationKind::AboveMaximum << "Nomer";
            row("number 70000") << std::optional(70000) << std::optional(4) << QString()
                                << ViolationKind::AboveMaximum << "Nomer";
            row("no number") << none << std::optional(4) << QString() << ViolationKind::MissingValue
                             << "Nomer";
            row("sensors 0") << std::optional(9) << std::optional(0) << QString()
                             << ViolationKind::BelowMinimum << "SensCnt";
            row("sensors 30") << std::optional(9) << std::optional(30) << QString()
                              << ViolationKind::AboveMaximum << "SensCnt";
            row("no sensor count") << std::optional(9) << none << QString()
                                   << ViolationKind::MissingValue << "SensCnt";
            row("number taken") << std::optional(3) << std::optional(4) << QString()
                                << ViolationKind::DuplicateKey << "Nomer";
            row("description of 129")
                << std::optional(9) << std::optional(4) << QString(129, QChar(u'ж'))
                << ViolationKind::AboveMaximum << "Comment";
        });
    }
    void suspensionRulesReportAlike() {
        QFETCH(std::optional<int>, nomer);
        QFETCH(std::optional<int>, sensCnt);
        QFETCH(QString, comment);
        QFETCH(ViolationKind, violation);
        QFETCH(QString, field);
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        QVERIFY(s.InsertSuspension({3, 2, QStringLiteral("у ворот")}).ok);
        QVERIFY(s.InsertSuspension({5, 2, {}}).ok);
        // A new row, and the same values as a change of row 5.
        for (bool update : {false, true}) {
            const SuspensionRow row{nomer, sensCnt, comment};
            const WriteResult w = update ? s.UpdateSuspension(5, row) : s.InsertSuspension(row);
            QVERIFY(!w.ok);
            QVERIFY2(w.violation, qPrintable(w.error));
            QCOMPARE(w.violation->kind, violation);
            QCOMPARE(w.violation->field, field);
            QVERIFY2(w.error.contains(field), qPrintable(w.error));
        }
        std::vector<SuspensionRow> rows;
        QVERIFY(s.ReadSuspensions(rows));
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[1].sensCnt, std::optional<int>(2));
        // Within a transaction too, and the transaction goes on.
        QVERIFY(s.Begin());
        QVERIFY(!s.InsertSuspension({nomer, sensCnt, comment}).ok);
        QVERIFY(s.InsertSuspension({7, 24, QString(128, QChar(u'ж'))}).ok);
        QVERIFY2(s.Commit(), qPrintable(s.ErrorText()));
        QCOMPARE(s.FindSuspension(7)->sensCnt, std::optional<int>(24));
    }

    void raiseKeepsTheHigherCountAndTheDescription_data() { AddStoreRows(); }
    void raiseKeepsTheHigherCountAndTheDescription() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        QVERIFY(s.InsertSuspension({4, 6, QStringLiteral("северная")}).ok);
        bool changed = true;
        QVERIFY(s.RaiseSuspension(4, 5, &changed).ok); // lower: stays
        QVERIFY(!changed);
        QVERIFY(s.RaiseSuspension(4, 9, &changed).ok);
        QVERIFY(changed);
        QVERIFY(s.RaiseSuspension(11, 3, &changed).ok); // new
        QVERIFY(changed);
        QCOMPARE(s.FindSuspension(4)->sensCnt, std::optional<int>(9));
        QCOMPARE(s.FindSuspension(4)->comment, QStringLiteral("северная"));
        QCOMPARE(s.FindSuspension(11)->sensCnt, std::optional<int>(3));
        QVERIFY(s.FindSuspension(11)->comment.isNull());
        const WriteResult w = s.RaiseSuspension(4, 25, &changed);
        QVERIFY(!w.ok && !changed);
        QCOMPARE(w.violation->kind, ViolationKind::AboveMaximum);
        QCOMPARE(w.violation->field, QStringLiteral("SensCnt"));
        QCOMPARE(s.RaiseSuspension(256, 3).violation->field, QStringLiteral("Nomer"));
    }

    void syncRowsKeepTheOtherTime_data() { AddStoreRows(); }
    void syncRowsKeepTheOtherTime() {
        OPEN_FRESH_STORE(fresh);
        SyncTable sync(fresh.s);
        const QDateTime first(QDate(2026, 3, 1), QTime(10, 0, 0, 250), Qt::LocalTime);
        const QDateTime later = first.addDays(3).addMSecs(17);
        QVERIFY2(sync.SetTimeSync(QStringLiteral("00001234567890"), first),
                 qPrintable(sync.ErrorText()));
        QVERIFY(sync.SetTimeCorr(QStringLiteral("0000123456"), later)); // the same ten
        QVERIFY(sync.SetTimeSync(QStringLiteral("A7"), later));
        const std::vector<SyncRow> rows = sync.Rows();
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].serN, QStringLiteral("0000123456"));
        QCOMPARE(rows[0].timeSync, std::optional<QDateTime>(first));
        QCOMPARE(rows[0].timeCorr, std::optional<QDateTime>(later));
        QCOMPARE(rows[1].serN, QStringLiteral("A7"));
        QVERIFY(!rows[1].timeCorr);
        QVERIFY(sync.SetTimeSync(QStringLiteral("0000123456"), later));
        QCOMPARE(sync.Find(QStringLiteral("00001234567890"))->timeSync,
                 std::optional<QDateTime>(later));
        QVERIFY(!sync.Find(QStringLiteral("B1")));
    }

    void valuesAreBoundNeverSpliced_data() { AddStoreRows(); }
    void valuesAreBoundNeverSpliced() {
        OPEN_FRESH_STORE(fresh);
        Rof2Store& s = fresh.s;
        const QString nasty = QStringLiteral("x'); DROP TABLE ROF2; --");
        QVERIFY(s.InsertSuspension({12, 3, nasty}).ok);
        QCOMPARE(s.FindSuspension(12)->comment, nasty);
        QCOMPARE(s.RecordCount(), 0); // the table is still there
    }

    void violationsFromSqliteTexts_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isViolation");
        QTest::addColumn<ViolationKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::newRow("min") << "CHECK constraint failed: SensCnt_min" << true
                             << ViolationKind::BelowMinimum << "SensCnt";
        QTest::newRow("type") << "CHECK constraint failed: Nomer_type" << true
                              << ViolationKind::Other << "Nomer";
        QTest::newRow("unnamed") << "CHECK constraint failed: x > 0" << true << ViolationKind::Other
                                 << "";
        QTest::newRow("not null") << "NOT NULL constraint failed: Podvs.Nomer" << true
                                  << ViolationKind::MissingValue << "Nomer";
        QTest::newRow("two-field key") << "UNIQUE constraint failed: ROF2.DateTime, ROF2.RecN"
                                       << true << ViolationKind::DuplicateKey << "DateTime, RecN";
        QTest::newRow("no rule") << "database or disk is full" << false << ViolationKind::Other
                                 << "";
    }

    void violationsFromSqliteTexts() {
        QFETCH(QString, message);
        QFETCH(bool, isViolation);
        QFETCH(ViolationKind, kind);
        QFETCH(QString, field);
        const auto v = ViolationFromMessage(message);
        QCOMPARE(v.has_value(), isViolation);
        if (!v)
            return;
        QCOMPARE(v->kind, kind);
        QCOMPARE(v->field, field);
        if (!field.isEmpty())
            QVERIFY(v->text.contains(field));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--open-store")
        return OpenStoreChild(QString::fromLocal8Bit(argv[2]));
    TestStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_store.moc"
