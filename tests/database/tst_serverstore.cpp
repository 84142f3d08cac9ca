// The store on a database server, where several PCs work on one database at once: what only
// the server store does (the address it accepts, the password it never shows, several
// connections at a time, a connection lost and opened again). What both stores share is
// tested on both in tst_store.
#include "common/pgtestserver.h"
#include "database/recordwriter.h"
#include "database/rof2store.h"
#include "database/schema.h"
#include "database/serveraddress.h"
#include "database/storedtime.h"
#include "database/storeviolation.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <barrier>
#include <functional>
#include <map>
#include <thread>

using namespace rof2;
using rof2::test::PgTestServer;

namespace {

RecordBlock Record(int n, int podvN = 1, int sensCnt = 2) {
    RecordBlock r;
    // One record a minute from the first of March on: the key order is the order of n.
    r.dateTime = DeviceDateTime{2024, 3, 1 + n / 1440, (n / 60) % 24, n % 60, 0, 0};
    r.recN = static_cast<uint32_t>(n);
    r.podvN = podvN;
    r.sensCnt = sensCnt;
    r.tDev = 20.0;
    for (int i = 0; i < kMaxLevels; ++i)
        r.t[static_cast<size_t>(i)] = 1.0 + i;
    return r;
}

// Runs each job on a thread of its own (one PC each) with a store of its own on `url`, all of
// them starting together; a job returns an empty text or what went wrong.
QStringList RunTogether(const QString& url,
                        const std::vector<std::function<QString(Rof2Store&)>>& jobs) {
    QStringList failures;
    std::mutex m;
    std::barrier start(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    for (const auto& job : jobs) {
        threads.emplace_back([&, job] {
            QString failure;
            {
                Rof2Store store;
                const bool opened = store.OpenServer(url, PgTestServer::Password());
                start.arrive_and_wait();
                failure = opened ? job(store) : store.ErrorText();
            }
            std::lock_guard lock(m);
            if (!failure.isEmpty())
                failures << failure;
        });
    }
    for (std::thread& t : threads)
        t.join();
    return failures;
}

// The server process of a store's connection ends, as when the server is restarted or an
// administrator ends the session.
bool TerminateBackendOf(Rof2Store& store, const QString& url) {
    QSqlQuery q(store.Database());
    if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next())
        return false;
    const qint64 pid = q.value(0).toLongLong();
    q.finish();
    PgTestServer::Connection admin(url);
    QSqlQuery t(admin.Db());
    t.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
    t.addBindValue(pid);
    return t.exec() && t.next() && t.value(0).toBool();
}

} // namespace

class TestServerStore : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { PgTestServer::DropFreshDatabases(); }

    void addressIsReadStrictly_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // ToString() of the address, or empty
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("host and name") << "postgresql://db1/rof2?user=svc"
                                       << "postgresql://db1:5432/rof2?user=svc"
                                       << "";
        QTest::newRow("port, dotted name, ssl")
            << "postgresql://db.example.org:6543/rof2_main?user=rof2.svc&sslmode=require"
            << "postgresql://db.example.org:6543/rof2_main?user=rof2.svc&sslmode=require"
            << "";
        QTest::newRow("IPv6") << "postgresql://[::1]:5433/r?user=u"
                              << "postgresql://[::1]:5433/r?user=u"
                              << "";
        QTest::newRow("other scheme") << "postgres://db1/rof2?user=svc"
                                      << ""
                                      << "должен иметь вид";
        QTest::newRow("password in the address") << "postgresql://svc:secret@db1/rof2?user=svc"
                                                 << ""
                                                 << "TablePassword";
        QTest::newRow("password parameter") << "postgresql://db1/rof2?user=svc&password=x"
                                            << ""
                                            << "TablePassword";
        QTest::newRow("no user") << "postgresql://db1/rof2"
                                 << ""
                                 << "не указан пользователь";
        QTest::newRow("no database") << "postgresql://db1/?user=svc"
                                     << ""
                                     << "нет имени базы";
        QTest::newRow("quote in the name") << "postgresql://db1/rof2'x?user=svc"
                                           << ""
                                           << "недопустимо";
        QTest::newRow("options smuggled into the user")
            << "postgresql://db1/rof2?user=svc%20host=evil"
            << ""
            << "недопустимо";
        QTest::newRow("space") << "postgresql://db1/rof2?user=svc host=evil"
                               << ""
                               << "недопустимые символы";
        QTest::newRow("unknown parameter") << "postgresql://db1/rof2?user=svc&options=-c"
                                           << ""
                                           << "неизвестный параметр";
        QTest::newRow("port out of range") << "postgresql://db1:70000/rof2?user=svc"
                                           << ""
                                           << "от 1 до 65535";
        QTest::newRow("bad host") << "postgresql://db_1!/rof2?user=svc"
                                  << ""
                                  << "не является именем";
        QTest::newRow("bad ssl mode") << "postgresql://db1/rof2?user=svc&sslmode=maybe"
                                      << ""
                                      << "не поддерживается";
        QTest::newRow("user twice") << "postgresql://db1/rof2?user=a&user=b"
                                    << ""
                                    << "дважды";
    }
    void addressIsReadStrictly() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QFETCH(QString, reasonPart);
        QString problem;
        const std::optional<ServerAddress> a = ServerAddress::Parse(url, &problem);
        QCOMPARE(a.has_value(), !expected.isEmpty());
        if (a) {
            QCOMPARE(a->ToString(), expected);
            return;
        }
        QVERIFY2(problem.contains(reasonPart), qPrintable(problem));
        // The store refuses it before it connects anywhere, saying why.
        Rof2Store s;
        QVERIFY(!s.OpenServer(url, QStringLiteral("pw")));
        QCOMPARE(s.OpenError(), StoreOpenError::Address);
        QVERIFY2(s.ErrorText().contains(problem), qPrintable(s.ErrorText()));
        QVERIFY(!s.ErrorText().contains(QStringLiteral("secret")));
        QVERIFY(!s.IsOpen());
    }

    // The server reports a broken rule by its SQLSTATE and names the rule, key or field in
    // quotes, in whatever language it speaks; the report is the file's.
    void violationsFromServerTexts_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isViolation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::newRow("check, English")
            << "23514"
            << "ERROR:  new row for relation \"Podvs\" violates check constraint \"Nomer_min\"\n"
               "DETAIL:  Failing row contains (0, 8, null).\n(23514)"
            << true << int(ViolationKind::BelowMinimum) << "Nomer";
        QTest::newRow("check, Russian")
            << "23514"
            << "ОШИБКА:  новая строка в отношении \"Podvs\" нарушает ограничение-проверку "
               "\"SensCnt_max\""
            << true << int(ViolationKind::AboveMaximum) << "SensCnt";
        QTest::newRow("not null, Russian")
            << "23502"
            << "ОШИБКА:  значение NULL в столбце \"Nomer\" отношения \"Podvs\" нарушает "
               "ограничение NOT NULL"
            << true << int(ViolationKind::MissingValue) << "Nomer";
        QTest::newRow("duplicate key")
            << "23505"
            << "ERROR:  duplicate key value violates unique constraint \"PodvsKey\"\n"
               "DETAIL:  Key (\"Nomer\")=(5) already exists."
            << true << int(ViolationKind::DuplicateKey) << "Nomer";
        QTest::newRow("duplicate record key")
            << "23505"
            << "ERROR:  duplicate key value violates unique constraint \"tblTemperIndex1\"" << true
            << int(ViolationKind::DuplicateKey) << "DateTime, RecN";
        QTest::newRow("malformed time")
            << "23514"
            << "ERROR:  new row for relation \"Sync\" violates check constraint "
               "\"TimeSync_format\""
            << true << int(ViolationKind::Other) << "TimeSync";
        QTest::newRow("no rule: lost connection") << "57P01"
                                                  << "FATAL:  terminating connection due to "
                                                     "administrator command"
                                                  << false << 0 << "";
    }
    void violationsFromServerTexts() {
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(bool, isViolation);
        QFETCH(int, kind);
        QFETCH(QString, field);
        const std::optional<StoreViolation> v = ViolationFromServer(state, message);
        QCOMPARE(v.has_value(), isViolation);
        if (!v)
            return;
        QCOMPARE(int(v->kind), kind);
        QCOMPARE(v->field, field);
        QVERIFY(v->text.contains(field));
    }

    // The password is the installation's secret: a refused one is not repeated in the text.
    void passwordIsNeverShown() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        const QString url = PgTestServer::FreshDatabase();
        const QString wrong = QStringLiteral("Wr0ng-pa55word");
        Rof2Store s;
        QVERIFY(!s.OpenServer(url, wrong));
        QCOMPARE(s.OpenError(), StoreOpenError::Io);
        QVERIFY2(s.ErrorText().contains(QStringLiteral("недоступен")), qPrintable(s.ErrorText()));
        QVERIFY(!s.ErrorText().contains(wrong));
        QVERIFY(!s.ErrorText().contains(PgTestServer::Password()));
        QVERIFY(!s.IsServer());

        // Nor when the server is not there at all.
        ServerAddress a = *ServerAddress::Parse(url);
        a.port = 1;
        QVERIFY(!s.OpenServer(a.ToString(), PgTestServer::Password()));
        QVERIFY2(s.ErrorText().contains(QStringLiteral("недоступен")), qPrintable(s.ErrorText()));
        QVERIFY(!s.ErrorText().contains(PgTestServer::Password()));
    }

    // Two imports from two loggers at once: every record is stored once, the new rows the two
    // count add up to the rows stored, and every suspension ends with the highest count either
    // of them brought.
    void concurrentImportsStoreEachRecordOnce() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        const QString url = PgTestServer::FreshDatabase();
        {
            Rof2Store first;
            QVERIFY2(first.OpenServer(url, PgTestServer::Password()),
                     qPrintable(first.ErrorText()));
        }
        // Two loggers with an overlap of 200 records; suspensions 1 to 12, the counts of one
        // rising with n and of the other falling, so either may hold a suspension's highest.
        QList<RecordBlock> a, b;
        std::map<int, int> highest;
        for (int n = 0; n < 500; ++n) {
            const RecordBlock r = Record(n, 1 + n % 12, 1 + (n * 7) % 24);
            a << r;
            highest[r.podvN] = std::max(highest[r.podvN], int(r.sensCnt));
        }
        for (int n = 300; n < 800; ++n) {
            const RecordBlock r = Record(n, 1 + n % 12, 24 - (n * 5) % 24);
            b << r;
            highest[r.podvN] = std::max(highest[r.podvN], int(r.sensCnt));
        }
        // The overlap carries the same records from both (one logger read twice would).
        for (int i = 0; i < 200; ++i)
            b[i] = a[300 + i];
        for (int i = 0; i < 200; ++i)
            highest[b[i].podvN] = std::max(highest[b[i].podvN], int(b[i].sensCnt));

        std::atomic<int> added{0};
        auto import = [&](const QList<RecordBlock>& records) {
            return [&added, records](Rof2Store& store) -> QString {
                RecordWriter writer(store);
                if (!writer.Begin())
                    return writer.ErrorText();
                int mine = 0;
                for (const RecordBlock& r : records)
                    mine += writer.Store(r) ? 1 : 0;
                if (writer.RowsFailed() != 0)
                    return QStringLiteral("rows failed: %1").arg(writer.RowsFailed());
                if (!writer.Commit())
                    return writer.ErrorText();
                added += mine;
                return writer.Trim(100000) < 0 ? writer.ErrorText() : QString();
            };
        };
        const QStringList failures = RunTogether(url, {import(a), import(b)});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        Rof2Store s;
        QVERIFY(s.OpenServer(url, PgTestServer::Password()));
        QCOMPARE(s.RecordCount(), qint64(800));
        QCOMPARE(added.load(), 800);
        for (const auto& [nomer, count] : highest)
            QCOMPARE(s.FindSuspension(nomer)->sensCnt, std::optional<int>(count));
    }

    // Raises of one suspension from several PCs at once: none is lost, the highest stays.
    void concurrentRaisesKeepTheHighest() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        const QString url = PgTestServer::FreshDatabase();
        {
            Rof2Store first;
            QVERIFY(first.OpenServer(url, PgTestServer::Password()));
            QVERIFY(first.InsertSuspension({7, 1, QStringLiteral("у ворот")}).ok);
        }
        // Each PC raises suspensions 1 to 40 to its own counts, in its own order.
        auto raises = [](int pc) {
            return [pc](Rof2Store& store) -> QString {
                for (int i = 0; i < 40; ++i) {
                    const int nomer = pc % 2 ? 1 + i : 40 - i;
                    const int count = 1 + (nomer * (pc + 3)) % 24;
                    if (!store.Begin())
                        return store.ErrorText();
                    const WriteResult w = store.RaiseSuspension(nomer, count);
                    if (!w.ok)
                        return w.error;
                    if (!store.Commit())
                        return store.ErrorText();
                }
                return QString();
            };
        };
        const QStringList failures = RunTogether(url, {raises(0), raises(1), raises(2)});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        Rof2Store s;
        QVERIFY(s.OpenServer(url, PgTestServer::Password()));
        for (int nomer = 1; nomer <= 40; ++nomer) {
            int highest = nomer == 7 ? 1 : 0;
            for (int pc = 0; pc < 3; ++pc)
                highest = std::max(highest, 1 + (nomer * (pc + 3)) % 24);
            QCOMPARE(s.FindSuspension(nomer)->sensCnt, std::optional<int>(highest));
        }
        // A raise keeps the description the user gave.
        QCOMPARE(s.FindSuspension(7)->comment, QStringLiteral("у ворот"));
    }

    // Two PCs trim after their imports at the same moment: exactly the newest `maximum` rows
    // remain (not fewer, as when both counted the same rows and both deleted the excess).
    void trimmingByTwoPcsLeavesExactlyTheMaximum() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        const QString url = PgTestServer::FreshDatabase();
        {
            Rof2Store first;
            QVERIFY(first.OpenServer(url, PgTestServer::Password()));
            QVERIFY(first.Begin());
            for (int n = 0; n < 1000; ++n)
                QCOMPARE(first.InsertRecord(Record(n)), Rof2Store::InsertResult::Inserted);
            QVERIFY(first.Commit());
        }
        std::atomic<qint64> deleted{0};
        auto importAndTrim = [&deleted](int from) {
            return [&deleted, from](Rof2Store& store) -> QString {
                if (!store.Begin())
                    return store.ErrorText();
                for (int n = from; n < from + 100; ++n)
                    store.InsertRecord(Record(n));
                if (!store.Commit())
                    return store.ErrorText();
                const qint64 d = store.TrimRecords(800);
                if (d < 0)
                    return store.ErrorText();
                deleted += d;
                return QString();
            };
        };
        const QStringList failures = RunTogether(url, {importAndTrim(1000), importAndTrim(1100)});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        Rof2Store s;
        QVERIFY(s.OpenServer(url, PgTestServer::Password()));
        QCOMPARE(s.RecordCount(), qint64(800));
        QCOMPARE(deleted.load(), qint64(400));
        const std::vector<RecordKey> kept = s.OldestKeys(1);
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].recN, qint64(400)); // the newest 800 of 1200
    }

    // One PC empties the records table while another imports: what was there goes, the
    // import's rows (committed after the emptying) stay whole, and both ends succeed.
    void clearingWhileAnotherImports() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        const QString url = PgTestServer::FreshDatabase();
        Rof2Store importing, clearing;
        QVERIFY(importing.OpenServer(url, PgTestServer::Password()));
        QVERIFY(clearing.OpenServer(url, PgTestServer::Password()));
        QVERIFY(importing.Begin());
        for (int n = 0; n < 50; ++n)
            importing.InsertRecord(Record(n));
        QVERIFY(importing.Commit());

        QVERIFY(importing.Begin());
        for (int n = 100; n < 150; ++n)
            QCOMPARE(importing.InsertRecord(Record(n)), Rof2Store::InsertResult::Inserted);
        QVERIFY2(clearing.EmptyRecords(), qPrintable(clearing.ErrorText()));
        QCOMPARE(clearing.RecordCount(), qint64(0));
        for (int n = 150; n < 200; ++n)
            QCOMPARE(importing.InsertRecord(Record(n)), Rof2Store::InsertResult::Inserted);
        QVERIFY(importing.Commit());
        QCOMPARE(clearing.RecordCount(), qint64(100));
        QCOMPARE(importing.OldestKeys(1).at(0).recN, qint64(100));
        // Trimming on one PC waits for an emptying under way on the other.
        QVERIFY(clearing.Begin());
        QVERIFY(clearing.EmptyRecords());
        std::atomic<qint64> trimmed{-2};
        std::thread trim([&] {
            Rof2Store third;
            if (third.OpenServer(url, PgTestServer::Password()))
                trimmed = third.TrimRecords(10);
        });
        QTest::qWait(300);
        QCOMPARE(trimmed.load(), qint64(-2)); // still waiting for the lock
        QVERIFY(clearing.Commit());
        trim.join();
        QCOMPARE(trimmed.load(), qint64(0)); // counted after the emptying: nothing to trim
    }

    // The connection is lost in the middle of an import: what was not committed is not in
    // the table (it is still in the logger), the texts say what happened, and the next
    // operation opens the connection again.
    void lostConnectionIsSaidAndOpenedAgain() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        const QString url = PgTestServer::FreshDatabase();
        Rof2Store s;
        QVERIFY(s.OpenServer(url, PgTestServer::Password()));
        QVERIFY(s.Begin());
        for (int n = 0; n < 10; ++n)
            s.InsertRecord(Record(n));
        QVERIFY(s.Commit());

        RecordWriter writer(s);
        QVERIFY(writer.Begin());
        for (int n = 10; n < 20; ++n)
            QVERIFY(writer.Store(Record(n)));
        QVERIFY(TerminateBackendOf(s, url));
        for (int n = 20; n < 30; ++n)
            QVERIFY(!writer.Store(Record(n)));
        QCOMPARE(writer.RowsFailed(), 10);
        QVERIFY(!writer.Commit());
        const QString said = writer.ErrorText();
        QVERIFY2(said.contains(QStringLiteral("Связь с сервером базы данных")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("остаются в памяти РОФ-2")), qPrintable(said));
        QVERIFY(!said.contains(PgTestServer::Password()));
        QVERIFY(s.IsOpen()); // still the store of this database

        // The next operation connects again and finds only the rows committed before.
        QCOMPARE(s.RecordCount(), qint64(10));
        QVERIFY(writer.Begin());
        for (int n = 10; n < 30; ++n)
            QVERIFY(writer.Store(Record(n)));
        QVERIFY2(writer.Commit(), qPrintable(writer.ErrorText()));
        QCOMPARE(s.RecordCount(), qint64(30));

        // Lost while nothing was under way: the next transaction starts on a new connection.
        QVERIFY(TerminateBackendOf(s, url));
        QVERIFY2(s.Begin(), qPrintable(s.ErrorText()));
        QCOMPARE(s.InsertRecord(Record(30)), Rof2Store::InsertResult::Inserted);
        QVERIFY(s.Commit());
        // And a read: it fails once, saying so, and the one after it works.
        QVERIFY(TerminateBackendOf(s, url));
        std::vector<SuspensionRow> rows;
        if (!s.ReadSuspensions(rows))
            QVERIFY2(s.ErrorText().contains(QStringLiteral("Связь с сервером базы данных")),
                     qPrintable(s.ErrorText()));
        QVERIFY2(s.ReadSuspensions(rows), qPrintable(s.ErrorText()));
        QCOMPARE(s.RecordCount(), qint64(31));
    }
};

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
