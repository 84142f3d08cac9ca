// The record writer without a logger: rows, the suspension registry, the
// trimming and whether every record of a read is still in the table.
#include "common/pgtestserver.h"
#include "common/testrecords.h"
#include "database/recordwriter.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rof2;

using test::PgTestServer;
using test::Rec;

namespace {

// The writer on either store: the file, or a fresh database on the test server.
struct Fixture {
    QTemporaryDir tmp;
    Rof2Store store;
    RecordWriter writer{store};
    bool Open(bool server) {
        return server ? store.OpenServer(PgTestServer::FreshDatabase(), PgTestServer::Password())
                      : store.Open(tmp.path());
    }
    // One read of `records`; the new rows it made.
    int Read(const QList<RecordBlock>& records) {
        if (!writer.Begin())
            return -1;
        int added = 0;
        for (const RecordBlock& r : records)
            added += writer.Store(r) ? 1 : 0;
        return writer.Commit() ? added : -1;
    }
};

} // namespace

// The store of the row ("sqlite" or "server"), opened fresh as `f`; a server row skips
// without a test server.
#define OPEN_FIXTURE(f)                                                                            \
    QFETCH(bool, server);                                                                          \
    if (server)                                                                                    \
        ROF2_REQUIRE_PG_TEST_SERVER();                                                             \
    Fixture f;                                                                                     \
    QVERIFY2(f.Open(server), qPrintable(f.store.ErrorText()))

static void AddStoreRows() {
    QTest::addColumn<bool>("server");
    QTest::newRow("sqlite") << false;
    QTest::newRow("server") << true;
}

class TestRecordWriter : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { PgTestServer::DropFreshDatabases(); }

    void newRowsAndDuplicates_data() { AddStoreRows(); }
    void newRowsAndDuplicates() {
        OPEN_FIXTURE(f);
        QSignalSpy stored(&f.writer, &RecordWriter::recordStored);
        QCOMPARE(f.Read({Rec(1), Rec(2), Rec(2)}), 2);
        QCOMPARE(stored.count(), 2);
        QCOMPARE(f.Read({Rec(1), Rec(2), Rec(3)}), 1);
        QCOMPARE(f.store.RecordCount(), qint64(3));
        QCOMPARE(f.writer.RowsFailed(), 0);
    }

    void registryRaisedAndRefusalToldOncePerRead_data() { AddStoreRows(); }
    void registryRaisedAndRefusalToldOncePerRead() {
        OPEN_FIXTURE(f);
        QSignalSpy changed(&f.writer, &RecordWriter::suspensionsChanged);
        QSignalSpy refused(&f.writer, &RecordWriter::suspensionRejected);
        QCOMPARE(f.Read({Rec(1, 4, 2), Rec(2, 4, 5), Rec(3, 4, 3), Rec(4, 256), Rec(5, 256)}), 5);
        QCOMPARE(f.store.FindSuspension(4)->sensCnt, std::optional<int>(5));
        QCOMPARE(changed.count(), 2); // added, then raised; a lower count leaves it
        QCOMPARE(refused.count(), 1);
        QCOMPARE(f.Read({Rec(6, 256)}), 1);
        QCOMPARE(refused.count(), 2); // a later read tells again
    }

    // Trimming counts down, and records of the read it pushed out are counted.
    void trimmingAndRecordsTrimmedAway_data() { AddStoreRows(); }
    void trimmingAndRecordsTrimmedAway() {
        OPEN_FIXTURE(f);
        QSignalSpy started(&f.writer, &RecordWriter::trimStarted);
        QSignalSpy countdown(&f.writer, &RecordWriter::trimProgress);
        QList<RecordBlock> read;
        for (uint32_t n = 1; n <= 10; ++n)
            read << Rec(n);
        QCOMPARE(f.Read(read), 10);
        QCOMPARE(f.writer.Trim(10), qint64(0));
        QCOMPARE(started.count(), 0);
        QCOMPARE(f.writer.TrimmedAway(), 0);

        // Newer rows of another logger push the oldest four of this read out.
        QVERIFY(f.writer.Begin());
        for (uint32_t n = 100; n < 104; ++n)
            QVERIFY(f.store.InsertRecord(Rec(n, 2, 3, 1000 + int(n))) ==
                    Rof2Store::InsertResult::Inserted);
        for (const RecordBlock& r : read)
            f.writer.Store(r); // read again: all in the table already
        QVERIFY(f.writer.Commit());
        QCOMPARE(f.writer.Trim(10), qint64(4));
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toInt(), 4);
        QCOMPARE(countdown.last().first().toInt(), 0);
        QCOMPARE(f.writer.TrimmedAway(), 4);
        QCOMPARE(f.store.RecordCount(), qint64(10));
    }
};

QTEST_GUILESS_MAIN(TestRecordWriter)
#include "tst_recordwriter.moc"
