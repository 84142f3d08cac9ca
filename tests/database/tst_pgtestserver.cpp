// The throwaway PostgreSQL server of the test run and the fresh databases it hands out: each
// test gets an empty database of its own, the server asks for the password and listens on
// the loopback address only, and the databases go again at the end.
#include "common/pgtestserver.h"

#include <QtTest/QTest>

using rof2::test::PgTestServer;

class TstPgTestServer : public QObject {
    Q_OBJECT

private:
    // Tables outside the system's own schemas.
    static int UserTables(const PgTestServer::Connection& c) {
        return c
            .Value(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname "
                                  "NOT IN ('pg_catalog', 'information_schema')"))
            .toInt();
    }

private slots:
    void initTestCase() { ROF2_REQUIRE_PG_TEST_SERVER(); }

    void freshDatabasesAreDistinctAndEmpty() {
        QString why;
        const QString first = PgTestServer::FreshDatabase(&why);
        QVERIFY2(!first.isEmpty(), qPrintable(why));
        const QString second = PgTestServer::FreshDatabase(&why);
        QVERIFY2(!second.isEmpty(), qPrintable(why));
        QVERIFY(first != second);

        PgTestServer::Address a1, a2;
        QVERIFY(PgTestServer::Parse(first, &a1));
        QVERIFY(PgTestServer::Parse(second, &a2));
        QVERIFY(a1.database != a2.database);
        PgTestServer::Address admin;
        QVERIFY(PgTestServer::Parse(PgTestServer::AdminUrl(), &admin));
        QCOMPARE(a1.host, admin.host);
        QCOMPARE(a1.port, admin.port);
        QCOMPARE(a1.user, admin.user);

        const PgTestServer::Connection c1(first);
        const PgTestServer::Connection c2(second);
        QVERIFY2(c1.IsOpen(), qPrintable(c1.Db().lastError().text()));
        QVERIFY2(c2.IsOpen(), qPrintable(c2.Db().lastError().text()));
        QCOMPARE(c1.Value(QStringLiteral("SELECT current_database()")).toString(), a1.database);
        QCOMPARE(c2.Value(QStringLiteral("SELECT current_database()")).toString(), a2.database);
        QCOMPARE(UserTables(c1), 0);
        QCOMPARE(UserTables(c2), 0);
        QCOMPARE(c1.Value(QStringLiteral("SHOW server_encoding")).toString(),
                 QStringLiteral("UTF8"));

        // What one test writes, the other does not see.
        QSqlQuery q(c1.Db());
        QVERIFY2(q.exec(QStringLiteral("CREATE TABLE t (n integer)")),
                 qPrintable(q.lastError().text()));
        QCOMPARE(UserTables(c1), 1);
        QCOMPARE(UserTables(c2), 0);
    }

    // The cluster of the run is reachable with its password only, and from this machine only.
    void serverAsksForThePasswordAndListensLocally() {
        PgTestServer::Address a;
        QVERIFY(PgTestServer::Parse(PgTestServer::AdminUrl(), &a));
        QVERIFY(!PgTestServer::Password().isEmpty());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"),
                                                        QStringLiteral("wrong-password"));
            db.setHostName(a.host);
            db.setPort(a.port);
            db.setDatabaseName(a.database);
            db.setUserName(a.user);
            db.setPassword(PgTestServer::Password() + QStringLiteral("x"));
            QVERIFY(!db.open());
            QVERIFY2(db.lastError().text().contains(QStringLiteral("password")),
                     qPrintable(db.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("wrong-password"));

        const PgTestServer::Connection admin(PgTestServer::AdminUrl());
        QVERIFY(admin.IsOpen());
        QCOMPARE(admin.Value(QStringLiteral("SHOW listen_addresses")).toString(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(admin.Value(QStringLiteral("SHOW password_encryption")).toString(),
                 QStringLiteral("scram-sha-256"));
    }

    // Runs last (slots run in order): what the run made is gone again.
    void dropRemovesTheFreshDatabases() {
        QVERIFY(!PgTestServer::FreshDatabase().isEmpty());
        const QStringList made = PgTestServer::FreshDatabaseNames();
        QVERIFY(made.size() >= 1);
        // A connection left open (a killed child's, say) does not keep a database alive.
        const PgTestServer::Connection stillOpen(PgTestServer::UrlOf(
            [] {
                PgTestServer::Address a;
                PgTestServer::Parse(PgTestServer::AdminUrl(), &a);
                return a;
            }(),
            made.last()));
        QVERIFY(stillOpen.IsOpen());

        PgTestServer::DropFreshDatabases();
        QVERIFY(PgTestServer::FreshDatabaseNames().isEmpty());
        const PgTestServer::Connection admin(PgTestServer::AdminUrl());
        for (const QString& name : made) {
            QSqlQuery q(admin.Db());
            q.prepare(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"));
            q.addBindValue(name);
            QVERIFY(q.exec() && q.next());
            QVERIFY2(q.value(0).toInt() == 0, qPrintable(name));
        }
    }

    void cleanupTestCase() { PgTestServer::DropFreshDatabases(); }
};

QTEST_GUILESS_MAIN(TstPgTestServer)
#include "tst_pgtestserver.moc"
