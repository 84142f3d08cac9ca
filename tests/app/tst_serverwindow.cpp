// The window on a database server that other PCs write to as well: it starts on it, its import
// and its refresh show what is there, and a connection lost during an import is said and
// opened again.
#include "common/mainwindowfixture.h"
#include "common/pgtestserver.h"
#include "models/recordsmodel.h"
#include "views/recordstab.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

RecordBlock OtherPcRecord() {
    RecordBlock r;
    r.dateTime = DeviceDateTime{2026, 12, 20, 9, 30, 0, 0};
    r.recN = 777;
    r.podvN = 201;
    r.sensCnt = 3;
    r.tDev = 18.5;
    for (int i = 0; i < 3; ++i)
        r.t[static_cast<size_t>(i)] = 10.0 + i;
    return r;
}

} // namespace

class TestServerWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { PgTestServer::DropFreshDatabases(); }

    // A server that is not there, or an address the program does not take, ends the start
    // as a missing database file does, with the reason under the fixed text.
    void startOnAServerItCannotUseEnds_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server at the port") << "postgresql://127.0.0.1:1/rof2?user=svc"
                                               << "недоступен";
        QTest::newRow("password in the address") << "postgresql://svc:pw@127.0.0.1/rof2?user=svc"
                                                 << "не принят";
    }
    void startOnAServerItCannotUseEnds() {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        MainWindowFixture f;
        f.databaseServer = address;
        f.tablePassword = QStringLiteral("s3cret-table-pw");
        f.Start();
        QVERIFY(!f.started);
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        const Box& box = f.dialogs.boxes.front();
        QCOMPARE(box.text, QStringLiteral("База данных недоступна!\rПриложение будет закрыто."));
        QVERIFY2(box.details.contains(reason), qPrintable(box.details));
        QVERIFY(!box.details.contains(f.tablePassword));
    }

    void importAndRefreshShowWhatOtherPcsWrote() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        MainWindowFixture f;
        f.databaseServer = PgTestServer::FreshDatabase();
        f.tablePassword = PgTestServer::Password();
        TFMain& w = f.StartWithOptions(false);
        QVERIFY(w.Store().IsServer());
        RecordsModel* m = w.recordsTab->model;
        QCOMPARE(m->rowCount(), 0);
        w.actRecRead->trigger();
        QCOMPARE(m->rowCount(), f.generatedRecords);
        QVERIFY2(f.dialogs.Messages().isEmpty(), qPrintable(f.dialogs.Messages().join('\n')));

        // Another PC stores a record of another day and registers a new suspension.
        Rof2Store other;
        QVERIFY2(other.OpenServer(f.databaseServer, f.tablePassword),
                 qPrintable(other.ErrorText()));
        QCOMPARE(other.InsertRecord(OtherPcRecord()), Rof2Store::InsertResult::Inserted);
        QVERIFY(other.RaiseSuspension(201, 3).ok);
        const int days = w.recordsTab->CombDate->count();
        w.recordsTab->nbRefresh->click();
        QCOMPARE(m->rowCount(), f.generatedRecords + 1);
        QCOMPARE(w.recordsTab->CombDate->count(), days + 1);
        QVERIFY(w.recordsTab->CombPodvs->findText(QStringLiteral("201")) >= 0);
        QCOMPARE(w.PanelText(0), QStringLiteral("Записей: %1").arg(f.generatedRecords + 1));
    }

    void lostConnectionDuringAnImportIsSaidAndOpenedAgain() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        MainWindowFixture f;
        f.databaseServer = PgTestServer::FreshDatabase();
        f.tablePassword = PgTestServer::Password();
        TFMain& w = f.StartWithOptions(false);
        // The server ends the window's session while the import reads the logger.
        bool terminated = false;
        int steps = 0;
        w.OnProgressShown = [&](const TFProgress&) {
            // Some blocks into the reading, when rows wait in the transaction.
            if (terminated || ++steps < 20)
                return;
            QSqlQuery q(w.Store().Database());
            if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next())
                return;
            const qint64 pid = q.value(0).toLongLong();
            q.finish();
            PgTestServer::Connection admin(f.databaseServer);
            QSqlQuery t(admin.Db());
            t.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
            t.addBindValue(pid);
            terminated = t.exec() && t.next() && t.value(0).toBool();
        };
        w.actRecRead->trigger();
        QVERIFY(terminated);
        const QString said = f.dialogs.Messages().join('\n');
        QVERIFY2(said.contains(QStringLiteral("Связь с сервером базы данных")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("остаются в памяти РОФ-2")), qPrintable(said));
        QVERIFY(!said.contains(f.tablePassword));
        QCOMPARE(w.recordsTab->model->rowCount(), 0);
        // The logger still holds every record: the next import brings them all.
        w.OnProgressShown = nullptr;
        f.dialogs.boxes.clear();
        w.actRecRead->trigger();
        QVERIFY2(f.dialogs.Messages().isEmpty(), qPrintable(f.dialogs.Messages().join('\n')));
        QCOMPARE(w.recordsTab->model->rowCount(), f.generatedRecords);
    }
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
