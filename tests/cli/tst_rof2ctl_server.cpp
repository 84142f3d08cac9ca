// rof2ctl as processes on one database on a PostgreSQL server, as several PCs use it: two
// imports at once from two loggers, an import killed in the middle, an import whose connection
// the server drops, and the move of a PC's database file onto the server (rof2ctl migrate).
// Each test gets a fresh database of the run's throwaway server (tests/common/pgtestserver.h).
#include "ctlprocess.h"

#include "common/pgtestserver.h"
#include "database/rof2store.h"
#include "database/synctable.h"
#include "device/qdevicetime.h"
#include "simulator/demologger.h"
#include "simulator/loggermodel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <map>

#include <signal.h>

using namespace rof2;
using rof2::test::CtlRun;
using rof2::test::PgTestServer;

namespace {

// The newest record of the made-up loggers lies a day back, so that the demo logger has
// nothing new come due while a test runs.
const QDateTime kBase = QDateTime(QDate::currentDate().addDays(-30), QTime(0, 0));

// Record `i` of the made-up series: one key per i, the same row whichever logger holds it.
RecordBlock SeriesRecord(int i, int podvN, int sensCnt) {
    RecordBlock r;
    r.dateTime = ToDeviceDateTime(kBase.addSecs(600LL * i));
    r.recN = static_cast<uint32_t>(1000 + i);
    r.podvN = podvN;
    r.sensCnt = sensCnt;
    r.tDev = 20.5;
    for (int l = 0; l < std::min(sensCnt, kMaxLevels); ++l)
        r.t[static_cast<size_t>(l)] = 10.0 + i % 7 + l * 0.25;
    return r;
}

// A demo logger in `dir` whose memory holds exactly `records` (at most 511).
bool MakeLogger(const QString& dir, const std::vector<RecordBlock>& records) {
    sim::LoggerModel model;
    sim::DemoLogger demo(model, QDir(dir).filePath(sim::DemoLogger::kFileName));
    sim::ImageOptions plan;
    plan.end = QDateTime::currentDateTime().addSecs(-600);
    plan.intervalMinutes = 7 * 24 * 60; // nothing comes due during the test
    demo.Start(plan);
    model.ClearMemory();
    for (size_t i = 0; i < records.size(); ++i)
        model.SetRecord(static_cast<int>(i), records[i]);
    return demo.Save();
}

RowKey KeyOf(const RecordBlock& r) {
    return KeyOf(RowOf(r));
}

bool SameRow(const RecordRow& a, const RecordRow& b) {
    auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    if (KeyOf(a) != KeyOf(b) || a.podvN != b.podvN || a.sensCnt != b.sensCnt ||
        !same(a.tDev, b.tDev))
        return false;
    for (size_t i = 0; i < a.t.size(); ++i)
        if (!same(a.t[i], b.t[i]))
            return false;
    return true;
}

} // namespace

class TestRof2ctlServer : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QString url_; // the fresh database of the running test

    // An installation whose store is `url` on the test server.
    QProcessEnvironment ServerEnv(const QString& url, const QString& password) {
        const QString ini =
            QDir(home_.path()).filePath(QStringLiteral("install-%1.ini").arg(++inis_));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write("[Install]\nServiceAccessCode=code\nTablePassword=" + password.toUtf8() +
                "\nDatabase=" + url.toUtf8() + "\n");
        f.close();
        return test::CtlEnvironment(home_.path(), ini);
    }
    QProcessEnvironment ServerEnv() { return ServerEnv(url_, PgTestServer::Password()); }
    int inis_ = 0;

    static void WriteIni(const QString& dir, const QString& text) {
        QFile f(QDir(dir).filePath(QStringLiteral("ROF2.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // The server store of the running test, opened as the program opens it.
    std::unique_ptr<Rof2Store> OpenServer() {
        auto store = std::make_unique<Rof2Store>();
        if (!store->OpenServer(url_, PgTestServer::Password()))
            qWarning("server store: %s", qPrintable(store->ErrorText()));
        return store;
    }

    static std::vector<RecordRow> Rows(Rof2Store& store) {
        std::vector<RecordRow> rows;
        store.ReadRecords(rows);
        return rows;
    }

    // Starts `rof2ctl --trace ARGS` and stops it (SIGSTOP) once it has exchanged `lines`
    // lines with the logger: in the middle of reading its memory. Null when it ended first.
    static bool StartAndFreeze(QProcess& p, const QStringList& args, const QProcessEnvironment& env,
                               int lines) {
        test::StartCtl(p, args, env);
        if (!p.waitForStarted(10000))
            return false;
        p.setReadChannel(QProcess::StandardError); // waitForReadyRead waits for the trace
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (err.count('\n') < lines && t.elapsed() < 30000) {
            if (!p.waitForReadyRead(5000) && p.state() != QProcess::Running)
                return false;
            err += p.readAllStandardError();
        }
        ::kill(static_cast<pid_t>(p.processId()), SIGSTOP);
        return p.state() == QProcess::Running;
    }

    // The server process serving the import's connection, and what it is doing.
    static QPair<int, QString> ImportBackend(const PgTestServer::Connection& c) {
        QSqlQuery q(c.Db());
        q.exec(QStringLiteral("SELECT pid, state FROM pg_stat_activity WHERE datname = "
                              "current_database() AND pid <> pg_backend_pid() ORDER BY "
                              "state = 'idle in transaction' DESC, backend_start DESC"));
        if (!q.next())
            return {0, QString()};
        return {q.value(0).toInt(), q.value(1).toString()};
    }

    // Rows of one of the program's tables as the server holds them (names kept in their case);
    // -1 when the table cannot be read.
    static int RowCount(const PgTestServer::Connection& c, const char* table) {
        const QVariant v =
            c.Value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table)));
        return v.isValid() ? v.toInt() : -1;
    }

    static bool WaitNoBackend(const PgTestServer::Connection& c) {
        for (int i = 0; i < 100; ++i) {
            if (ImportBackend(c).first == 0)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        QVERIFY(home_.isValid());
    }
    void init() {
        QString why;
        url_ = PgTestServer::FreshDatabase(&why);
        QVERIFY2(!url_.isEmpty(), qPrintable(why));
    }
    void cleanupTestCase() { PgTestServer::DropFreshDatabases(); }

    void twoImportsAtOnceFromTwoLoggers();
    void killedImportLeavesNothingHalfWritten();
    void droppedConnectionEndsTheImportAndKeepsTheLogger();
    void migrateCopiesTheFileOnceAndCompletesAPartCopy();
    void migrateRefusesWhatIsNotItsTarget_data();
    void migrateRefusesWhatIsNotItsTarget();
};

// Two PCs import at the same time from two loggers whose memories overlap, into a table that
// already holds older rows: every record is stored once, the registry keeps the higher sensor
// count of each suspension whichever PC raised it last, and the trimming leaves exactly the
// newest MaxRecords rows.
void TestRof2ctlServer::twoImportsAtOnceFromTwoLoggers() {
    constexpr int kMax = 1022; // the smallest MaxRecords
    // Older rows already on the server (another PC's), so that the trimming has work to do.
    std::vector<RecordBlock> older;
    for (int i = -600; i < 0; ++i)
        older.push_back(SeriesRecord(i, 3, 4));
    {
        auto store = OpenServer();
        QVERIFY(store->IsOpen());
        QVERIFY(store->Begin());
        for (const RecordBlock& r : older)
            QCOMPARE(store->InsertRecord(r), Rof2Store::InsertResult::Inserted);
        QVERIFY(store->InsertSuspension(SuspensionRow{3, 4, QStringLiteral("Склад 1")}).ok);
        QVERIFY(store->Commit());
    }

    // Logger A holds records 0..499, logger B 250..749; on both, suspension 7 and 8 rise in
    // sensors as the records go on: A's tops at 20 and 17, B's at 22 and 11.
    std::vector<RecordBlock> a, b;
    for (int i = 0; i < 500; ++i)
        a.push_back(SeriesRecord(i, i % 2 ? 7 : 8, i % 2 ? 1 + i * 19 / 499 : 1 + i * 17 / 499));
    for (int i = 250; i < 750; ++i) {
        // The shared records are the same rows on both loggers.
        if (i < 500)
            b.push_back(a[static_cast<size_t>(i)]);
        else
            b.push_back(SeriesRecord(i, i % 2 ? 7 : 8, i % 2 ? 2 + (i - 500) * 20 / 249 : 11));
    }
    QTemporaryDir pcA, pcB;
    QVERIFY(MakeLogger(pcA.path(), a));
    QVERIFY(MakeLogger(pcB.path(), b));
    for (const QTemporaryDir* d : {&pcA, &pcB})
        WriteIni(d->path(), QStringLiteral("[Options]\nMaxRecords=%1\n").arg(kMax));

    const QProcessEnvironment env = ServerEnv();
    QProcess first, second;
    test::StartCtl(first, {"--data-dir", pcA.path(), "--simulate", "--json", "import"}, env);
    test::StartCtl(second, {"--data-dir", pcB.path(), "--simulate", "--json", "import"}, env);
    QVERIFY(first.waitForFinished(120000));
    QVERIFY(second.waitForFinished(120000));
    const QByteArray outA = first.readAllStandardOutput(), outB = second.readAllStandardOutput();
    QVERIFY2(first.exitCode() == 0, qPrintable(outA + first.readAllStandardError()));
    QVERIFY2(second.exitCode() == 0, qPrintable(outB + second.readAllStandardError()));
    const int newA =
        QJsonDocument::fromJson(outA).object().value(QStringLiteral("newRecords")).toInt();
    const int newB =
        QJsonDocument::fromJson(outB).object().value(QStringLiteral("newRecords")).toInt();
    // Each record of the loggers became a row once: by one PC or the other.
    QCOMPARE(newA + newB, 750);

    // Exactly the newest kMax of all rows, each once and as the loggers hold it.
    std::map<RowKey, RecordBlock> all;
    for (const auto* set : {&older, &a, &b})
        for (const RecordBlock& r : *set)
            all.emplace(KeyOf(r), r);
    QCOMPARE(all.size(), size_t(1350));
    auto store = OpenServer();
    QVERIFY(store->IsOpen());
    const std::vector<RecordRow> rows = Rows(*store);
    QCOMPARE(rows.size(), size_t(kMax));
    auto expected = all.end();
    std::advance(expected, -kMax);
    for (const RecordRow& row : rows) {
        QVERIFY(expected != all.end());
        QVERIFY(KeyOf(row) == expected->first);
        QCOMPARE(int(row.podvN), expected->second.podvN);
        QCOMPARE(int(row.sensCnt), expected->second.sensCnt);
        ++expected;
    }

    // Both raises kept: the higher count of the two loggers, whoever wrote last.
    const std::optional<SuspensionRow> s7 = store->FindSuspension(7);
    const std::optional<SuspensionRow> s8 = store->FindSuspension(8);
    QVERIFY(s7 && s8);
    QCOMPARE(s7->sensCnt.value_or(0), 22);
    QCOMPARE(s8->sensCnt.value_or(0), 17);
    // The row another PC made stays as it was.
    const std::optional<SuspensionRow> s3 = store->FindSuspension(3);
    QVERIFY(s3);
    QCOMPARE(s3->sensCnt.value_or(0), 4);
    QCOMPARE(s3->comment, QStringLiteral("Склад 1"));
}

// An import killed (SIGKILL) while it reads: the server drops the open transaction, so the
// table holds none of its rows and no registry change; the trimming's lock is not left
// behind, and the next import stores every record.
void TestRof2ctlServer::killedImportLeavesNothingHalfWritten() {
    std::vector<RecordBlock> records;
    for (int i = 0; i < 511; ++i)
        records.push_back(SeriesRecord(i, 5 + i % 3, 3 + i % 10));
    QTemporaryDir pc;
    QVERIFY(MakeLogger(pc.path(), records));
    const QProcessEnvironment env = ServerEnv();
    // The schema first, so that the killed run is the one with the open transaction.
    const CtlRun created = test::RunCtl({"--data-dir", pc.path(), "suspensions"}, env);
    QVERIFY2(created.exitCode == 0, qPrintable(created.Describe()));

    const PgTestServer::Connection watch(url_);
    QVERIFY(watch.IsOpen());
    QProcess p;
    QVERIFY(
        StartAndFreeze(p, {"--data-dir", pc.path(), "--simulate", "--trace", "import"}, env, 400));
    // Frozen with its rows written but not committed: the server has them in a transaction.
    const auto [pid, state] = ImportBackend(watch);
    QVERIFY(pid != 0);
    QCOMPARE(state, QStringLiteral("idle in transaction"));
    QCOMPARE(RowCount(watch, "ROF2"), 0);

    p.kill(); // SIGKILL: no handler runs; the server sees the connection go
    ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QVERIFY(WaitNoBackend(watch));
    QCOMPARE(RowCount(watch, "ROF2"), 0);
    QCOMPARE(RowCount(watch, "Podvs"), 0);

    // The logger still holds everything; the next import takes it all, at once.
    QElapsedTimer t;
    t.start();
    const CtlRun again =
        test::RunCtl({"--data-dir", pc.path(), "--simulate", "--json", "import"}, env);
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    QCOMPARE(again.Json().object().value(QStringLiteral("newRecords")).toInt(), 511);
    QVERIFY2(t.elapsed() < 60000, "the next import waited for a lock of the killed one");
    auto store = OpenServer();
    QCOMPARE(store->RecordCount(), qint64(511));
    for (int n = 5; n <= 7; ++n) {
        const std::optional<SuspensionRow> s = store->FindSuspension(n);
        QVERIFY(s);
        int most = 0;
        for (const RecordBlock& r : records)
            if (r.podvN == n)
                most = std::max(most, r.sensCnt);
        QCOMPARE(s->sensCnt.value_or(0), most);
    }
}

// The server drops the import's connection while it reads (an administrator, a restart, the
// network): rof2ctl ends with the database's exit code and says so, the rows of the read are
// not in the table, the logger is not cleared, and the next run stores them all.
void TestRof2ctlServer::droppedConnectionEndsTheImportAndKeepsTheLogger() {
    std::vector<RecordBlock> records;
    for (int i = 0; i < 400; ++i)
        records.push_back(SeriesRecord(i, 9, 6));
    QTemporaryDir pc;
    QVERIFY(MakeLogger(pc.path(), records));
    const QProcessEnvironment env = ServerEnv();
    const CtlRun created = test::RunCtl({"--data-dir", pc.path(), "suspensions"}, env);
    QVERIFY2(created.exitCode == 0, qPrintable(created.Describe()));

    const PgTestServer::Connection watch(url_);
    QVERIFY(watch.IsOpen());
    QProcess p;
    QVERIFY(StartAndFreeze(
        p, {"--data-dir", pc.path(), "--simulate", "--trace", "--json", "import", "--clear"}, env,
        300));
    const auto [pid, state] = ImportBackend(watch);
    QVERIFY(pid != 0);
    QCOMPARE(state, QStringLiteral("idle in transaction"));
    QVERIFY(watch.Value(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).toBool());
    ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
    QVERIFY(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 5, qPrintable(err.right(2000)));
    QVERIFY2(err.contains(QStringLiteral("ошибка базы данных")), qPrintable(err.right(2000)));
    // What happened, in words: the connection to the server was lost.
    QVERIFY2(err.contains(QStringLiteral("Связь с сервером базы данных")) &&
                 err.contains(QStringLiteral("потеряна")),
             qPrintable(err.right(2000)));
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(o.value(QStringLiteral("cleared")).toBool(), false);
    QCOMPARE(o.value(QStringLiteral("exitCode")).toInt(), 5);
    QCOMPARE(RowCount(watch, "ROF2"), 0);

    // Nothing was cleared: the logger gives every record again.
    const CtlRun again =
        test::RunCtl({"--data-dir", pc.path(), "--simulate", "--json", "import", "--clear"}, env);
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    QCOMPARE(again.Json().object().value(QStringLiteral("newRecords")).toInt(), 400);
    QCOMPARE(again.Json().object().value(QStringLiteral("cleared")).toBool(), true);
    QCOMPARE(RowCount(watch, "ROF2"), 400);
}

// A PC's database file goes onto the server: every record, the registry and the clock times,
// equal to the file's; a second run copies nothing and says so; a server that already holds
// part of it (a cut-off run, another PC's rows) gets exactly the rest.
void TestRof2ctlServer::migrateCopiesTheFileOnceAndCompletesAPartCopy() {
    QTemporaryDir pc;
    const int kRecords = 2500; // more than one batch of the copy
    {
        Rof2Store file;
        QVERIFY(file.Open(pc.path()));
        QVERIFY(file.Begin());
        for (int i = 0; i < kRecords; ++i) {
            RecordBlock r = SeriesRecord(i, 1 + i % 4, 2 + i % 20);
            if (i % 5 == 0)
                r.tDev.reset(); // empty values go over as empty
            if (i % 3 == 0)
                r.t[1].reset();
            QCOMPARE(file.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        }
        QVERIFY(file.InsertSuspension({1, 21, QStringLiteral("Силос №1, «север»")}).ok);
        QVERIFY(file.InsertSuspension({2, 20, QString()}).ok);
        QVERIFY(file.InsertSuspension({3, 21, QStringLiteral("Силос 3")}).ok);
        QVERIFY(file.InsertSuspension({4, 21, QStringLiteral("Силос 4")}).ok);
        QVERIFY(file.Commit());
        SyncTable sync(file);
        QVERIFY(sync.SetTimeSync(QStringLiteral("0000123"),
                                 QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250))));
        QVERIFY(sync.SetTimeCorr(QStringLiteral("0000123"),
                                 QDateTime(QDate(2026, 3, 2), QTime(11, 0, 0, 500))));
        QVERIFY(sync.SetTimeSync(QStringLiteral("0000456"),
                                 QDateTime(QDate(2026, 4, 1), QTime(9, 30))));
    }
    // The server already holds a part: the first 700 records, suspension 2 with a
    // description of its own and fewer sensors, and an older synchronisation of one logger.
    {
        auto server = OpenServer();
        QVERIFY(server->IsOpen());
        QVERIFY(server->Begin());
        for (int i = 0; i < 700; ++i) {
            RecordBlock r = SeriesRecord(i, 1 + i % 4, 2 + i % 20);
            if (i % 5 == 0)
                r.tDev.reset();
            if (i % 3 == 0)
                r.t[1].reset();
            QCOMPARE(server->InsertRecord(r), Rof2Store::InsertResult::Inserted);
        }
        QVERIFY(server->InsertSuspension({2, 5, QStringLiteral("Склад на сервере")}).ok);
        QVERIFY(server->Commit());
        SyncTable sync(*server);
        QVERIFY(
            sync.SetTimeSync(QStringLiteral("0000123"), QDateTime(QDate(2026, 1, 1), QTime(8, 0))));
    }

    const QProcessEnvironment env = ServerEnv(QString(), PgTestServer::Password());
    const CtlRun first =
        test::RunCtl({"--data-dir", pc.path(), "--json", "migrate", "--to", url_}, env);
    QVERIFY2(first.exitCode == 0, qPrintable(first.Describe()));
    const QJsonObject o = first.Json().object();
    QCOMPARE(o.value(QStringLiteral("records")).toInteger(), kRecords);
    QCOMPARE(o.value(QStringLiteral("recordsCopied")).toInteger(), kRecords - 700);
    QCOMPARE(o.value(QStringLiteral("suspensionsCopied")).toInt(), 3);
    QCOMPARE(o.value(QStringLiteral("suspensionsUpdated")).toInt(), 1);
    QCOMPARE(o.value(QStringLiteral("loggersChanged")).toInt(), 2);
    QCOMPARE(o.value(QStringLiteral("nothingCopied")).toBool(), false);

    // Equal to the file, row by row; the server's own description stays, its count rises.
    {
        Rof2Store file;
        QVERIFY(file.Open(pc.path()));
        auto server = OpenServer();
        QVERIFY(server->IsOpen());
        const std::vector<RecordRow> want = Rows(file), have = Rows(*server);
        QCOMPARE(have.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            QVERIFY2(SameRow(have[i], want[i]), qPrintable(QString::number(i)));
        std::vector<SuspensionRow> ss;
        QVERIFY(server->ReadSuspensions(ss));
        QCOMPARE(ss.size(), size_t(4));
        QCOMPARE(ss[0].comment, QStringLiteral("Силос №1, «север»"));
        QCOMPARE(ss[0].sensCnt.value_or(0), 21);
        QCOMPARE(ss[1].comment, QStringLiteral("Склад на сервере"));
        QCOMPARE(ss[1].sensCnt.value_or(0), 20);
        SyncTable fileSync(file), serverSync(*server);
        const std::vector<SyncRow> fs = fileSync.Rows(), sv = serverSync.Rows();
        QCOMPARE(sv.size(), fs.size());
        for (size_t i = 0; i < fs.size(); ++i) {
            QCOMPARE(sv[i].serN, fs[i].serN);
            QCOMPARE(sv[i].timeSync, fs[i].timeSync); // the later: the file's
            QCOMPARE(sv[i].timeCorr, fs[i].timeCorr);
        }
    }

    // Again: nothing more, and it says so.
    const CtlRun second = test::RunCtl({"--data-dir", pc.path(), "migrate", "--to", url_}, env);
    QVERIFY2(second.exitCode == 0, qPrintable(second.Describe()));
    QVERIFY2(second.Out().contains(QStringLiteral("ничего не изменено")),
             qPrintable(second.Describe()));
    QVERIFY2(second.Out().contains(QStringLiteral("перенесено на сервер 0")),
             qPrintable(second.Describe()));
    auto server = OpenServer();
    QCOMPARE(server->RecordCount(), qint64(kRecords));
    // The password never shows.
    QVERIFY(!first.Out().contains(PgTestServer::Password()));
    QVERIFY(!second.Out().contains(PgTestServer::Password()) &&
            !second.Err().contains(PgTestServer::Password()));
}

void TestRof2ctlServer::migrateRefusesWhatIsNotItsTarget_data() {
    QTest::addColumn<QString>("target");  // %1: the fresh database's URL
    QTest::addColumn<QString>("prepare"); // SQL run on the target first
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("not a server address") << QStringLiteral("/tmp/rof2.sqlite") << QString()
                                          << QString() << 2 << QStringLiteral("postgresql://");
    QTest::newRow("password before the server")
        << QStringLiteral("postgresql://rof2test:secret@127.0.0.1/x") << QString() << QString() << 2
        << QStringLiteral("пароль в адресе сервера не пишутся");
    QTest::newRow("password as a parameter")
        << QStringLiteral("postgresql://127.0.0.1/x?user=rof2test&password=secret") << QString()
        << QString() << 2 << QStringLiteral("пароль в адресе сервера не пишется");
    QTest::newRow("another program's database")
        << QStringLiteral("%1") << QStringLiteral("CREATE TABLE accounts (id integer)") << QString()
        << 5 << QStringLiteral("не принята");
    QTest::newRow("wrong table password")
        << QStringLiteral("%1") << QString() << QStringLiteral("wrong") << 5
        << QStringLiteral("недоступна");
}

// Refused before anything is written: a target that is no server address, one with a password
// in it, another program's database, a server that does not take the password.
void TestRof2ctlServer::migrateRefusesWhatIsNotItsTarget() {
    QFETCH(QString, target);
    QFETCH(QString, prepare);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir pc;
    {
        Rof2Store file;
        QVERIFY(file.Open(pc.path()));
        QVERIFY(file.Begin());
        QCOMPARE(file.InsertRecord(SeriesRecord(1, 1, 3)), Rof2Store::InsertResult::Inserted);
        QVERIFY(file.Commit());
    }
    if (!prepare.isEmpty()) {
        const PgTestServer::Connection c(url_);
        QSqlQuery q(c.Db());
        QVERIFY2(q.exec(prepare), qPrintable(q.lastError().text()));
    }
    const QProcessEnvironment env =
        ServerEnv(QString(), password.isEmpty() ? PgTestServer::Password() : password);
    const CtlRun r =
        test::RunCtl({"--data-dir", pc.path(), "migrate", "--to",
                      target.contains(QLatin1String("%1")) ? target.arg(url_) : target},
                     env);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(says), qPrintable(r.Describe()));
    QVERIFY(!r.Err().contains(PgTestServer::Password()));
    QVERIFY(!r.Err().contains(QStringLiteral("secret")));
    // Nothing of this program's was written to the server.
    const PgTestServer::Connection c(url_);
    const QVariant tables = c.Value(QStringLiteral(
        "SELECT count(*) FROM pg_catalog.pg_tables WHERE lower(tablename) = 'rof2'"));
    QVERIFY(tables.isValid());
    QCOMPARE(tables.toInt(), 0);
}

QTEST_GUILESS_MAIN(TestRof2ctlServer)
#include "tst_rof2ctl_server.moc"
