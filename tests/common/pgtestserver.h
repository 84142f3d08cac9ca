#pragma once
// The PostgreSQL server the tests of the server store run against: scripts/test.sh starts a
// throwaway cluster (scripts/pg-test-cluster.sh) and hands it to CTest as ROF2_TEST_PG_URL
// (postgresql://127.0.0.1:PORT/postgres?user=NAME) and ROF2_TEST_PG_PASSWORD. A test asks
// for a fresh, empty database of its own, so that tests running at the same time never see
// each other's rows:
//
//     ROF2_REQUIRE_PG_TEST_SERVER();                       // skips without a server
//     const QString url = PgTestServer::FreshDatabase();   // postgresql://…/rof2_t_…?user=…
//     store.OpenServer(url, PgTestServer::Password());
//
// Without ROF2_TEST_PG_URL the test skips, saying why; with it, a server that cannot be
// reached fails the test (the run meant to test the server store).
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <unistd.h>

namespace rof2::test {

class PgTestServer {
public:
    // Where the server is, as the cluster script hands it over.
    struct Address {
        QString host;
        int port = 5432;
        QString database;
        QString user;
    };

    // The URL of the server's maintenance database; empty when no server was given.
    static QString AdminUrl() { return qEnvironmentVariable("ROF2_TEST_PG_URL"); }
    static QString Password() { return qEnvironmentVariable("ROF2_TEST_PG_PASSWORD"); }
    // A server was handed to this run (it may still be unreachable).
    static bool Configured() { return !AdminUrl().isEmpty(); }

    // postgresql://host[:port]/name?user=NAME; false for anything else.
    // A QPSQL connection named `name` to `a`, opened with the test server's password.
    static QSqlDatabase AddConnection(const QString& name, const Address& a) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(a.host);
        db.setPort(a.port);
        db.setDatabaseName(a.database);
        db.setUserName(a.user);
        db.setPassword(Password());
        db.open();
        return db;
    }

    static bool Parse(const QString& text, Address* out) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("postgresql") || url.host().isEmpty())
            return false;
        Address a;
        a.host = url.host();
        a.port = url.port(5432);
        a.database = url.path().mid(1);
        a.user = QUrlQuery(url).queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
        if (a.database.isEmpty() || a.database.contains(QLatin1Char('/')) || a.user.isEmpty())
            return false;
        *out = a;
        return true;
    }

    // True when a server was given and answers; otherwise `why` says what is missing.
    static bool Available(QString* why) {
        State& s = state();
        if (!s.checked) {
            s.checked = true;
            s.available = Check(&s.why);
        }
        if (why)
            *why = s.why;
        return s.available;
    }

    // Makes a new, empty database with a name of its own and returns its URL (the admin URL
    // with the database replaced); empty on failure, with the server's reason in `why`.
    static QString FreshDatabase(QString* why = nullptr) {
        QString error;
        if (!Available(&error)) {
            if (why)
                *why = error;
            return {};
        }
        Address a;
        Parse(AdminUrl(), &a);
        // Letters, digits and underscores only, lower case: a name that needs no quoting and
        // that PostgreSQL keeps as written. The process id and a counter keep the tests that
        // CTest runs at the same time apart; the random part keeps a rerun clear of leftovers.
        const QString name =
            QStringLiteral("rof2_t_%1_%2_%3")
                .arg(::getpid())
                .arg(++state().counter)
                .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
        {
            QSqlDatabase db = AdminConnection();
            QSqlQuery q(db);
            // template0: nothing that a site added to template1 can leak into the test.
            const QString sql =
                QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                    .arg(db.driver()->escapeIdentifier(name, QSqlDriver::TableName));
            if (!q.exec(sql)) {
                if (why)
                    *why = q.lastError().text();
                return {};
            }
        }
        state().created << name;
        return UrlOf(a, name);
    }

    // The URL of `database` on the test server.
    static QString UrlOf(const Address& a, const QString& database) {
        QUrl url;
        url.setScheme(QStringLiteral("postgresql"));
        url.setHost(a.host);
        url.setPort(a.port);
        url.setPath(QLatin1Char('/') + database);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("user"), a.user);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    // A connection to a database of the test server (closed and removed with the returned
    // guard); for a test to look at the tables as the server holds them.
    class Connection {
    public:
        explicit Connection(const QString& url) {
            static int serial = 0;
            name_ = QStringLiteral("rof2-pgtest-%1").arg(++serial);
            Address a;
            if (!Parse(url, &a))
                return;
            AddConnection(name_, a);
        }
        ~Connection() {
            {
                QSqlDatabase db = QSqlDatabase::database(name_, false);
                if (db.isValid())
                    db.close();
            }
            QSqlDatabase::removeDatabase(name_);
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }
        bool IsOpen() const { return Db().isOpen(); }
        // The first column of the first row of `sql`; an invalid QVariant when it fails.
        QVariant Value(const QString& sql) const {
            QSqlQuery q(Db());
            if (!q.exec(sql) || !q.next())
                return {};
            return q.value(0);
        }

    private:
        QString name_;
    };

    // Drops the databases FreshDatabase made in this process (also while a connection that
    // a killed child left behind is still open). For cleanupTestCase(); the throwaway
    // cluster is removed at the end of the run anyway.
    static void DropFreshDatabases() {
        State& s = state();
        if (s.created.isEmpty() || !s.available)
            return;
        QSqlDatabase db = AdminConnection();
        for (const QString& name : std::as_const(s.created)) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                       .arg(db.driver()->escapeIdentifier(name, QSqlDriver::TableName)));
        }
        s.created.clear();
    }

    // The names of the databases this process made (for a test of this helper).
    static QStringList FreshDatabaseNames() { return state().created; }

private:
    struct State {
        bool checked = false;
        bool available = false;
        QString why;
        int counter = 0;
        QStringList created;
    };
    static State& state() {
        static State s;
        return s;
    }

    static constexpr const char* kAdminConnection = "rof2-pgtest-admin";

    static QSqlDatabase AdminConnection() {
        const QString name = QString::fromLatin1(kAdminConnection);
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (!db.isOpen())
                db.open();
            return db;
        }
        Address a;
        Parse(AdminUrl(), &a);
        return AddConnection(name, a);
    }

    static bool Check(QString* why) {
        if (!Configured()) {
            *why = QStringLiteral("no PostgreSQL test server: ROF2_TEST_PG_URL is not set "
                                  "(scripts/test.sh starts one with scripts/pg-test-cluster.sh)");
            return false;
        }
        Address a;
        if (!Parse(AdminUrl(), &a)) {
            *why =
                QStringLiteral("ROF2_TEST_PG_URL is not postgresql://host[:port]/name?user=…: ") +
                AdminUrl();
            return false;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            *why = QStringLiteral("Qt's PostgreSQL driver QPSQL is missing (libqt6sql6-psql)");
            return false;
        }
        QSqlDatabase db = AdminConnection();
        if (!db.isOpen()) {
            *why = QStringLiteral("the PostgreSQL test server %1:%2 does not answer: %3")
                       .arg(a.host)
                       .arg(a.port)
                       .arg(db.lastError().text());
            return false;
        }
        why->clear();
        return true;
    }
};

} // namespace rof2::test

// Skips the test when no server was given to the run; fails it when one was given but cannot
// be used (a broken cluster must not look like a skipped test).
#define ROF2_REQUIRE_PG_TEST_SERVER()                                                              \
    do {                                                                                           \
        QString rof2PgWhy_;                                                                        \
        if (!::rof2::test::PgTestServer::Available(&rof2PgWhy_)) {                                 \
            if (::rof2::test::PgTestServer::Configured())                                          \
                QFAIL(qPrintable(rof2PgWhy_));                                                     \
            QSKIP(qPrintable(rof2PgWhy_));                                                         \
        }                                                                                          \
    } while (false)
