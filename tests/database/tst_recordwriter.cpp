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

    // The delta of a read and its trimming, laid over the table as it was, gives the
    // table as it is: the rows inserted (not the duplicates), the oldest rows deleted.
    void deltaFollowsTheTable_data() {
        QTest::addColumn<QList<int>>("before"); // minutes after kRecordBase
        QTest::addColumn<QList<int>>("imported");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("trimmed");
        QTest::newRow("at the end") << QList<int>{1, 2, 3} << QList<int>{4, 5} << 100 << 2 << 0;
        QTest::newRow("in the middle")
            << QList<int>{10, 20, 30} << QList<int>{15, 25} << 100 << 2 << 0;
        QTest::newRow("duplicates") << QList<int>{1, 2, 3} << QList<int>{2, 3, 4} << 100 << 1 << 0;
        QTest::newRow("trimmed") << QList<int>{1, 2, 3} << QList<int>{4, 5} << 3 << 2 << 2;
        QTest::newRow("new rows trimmed")
            << QList<int>{10, 20} << QList<int>{1, 2, 30} << 2 << 3 << 3;
    }
    void deltaFollowsTheTable() {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, imported);
        QFETCH(int, maximum);
        QFETCH(int, inserted);
        QFETCH(int, trimmed);
        Fixture f; // the server store says "read again" instead of a delta
        QVERIFY2(f.Open(false), qPrintable(f.store.ErrorText()));
        QList<RecordBlock> old;
        for (int m : before)
            old << Rec(static_cast<uint32_t>(m), 1 + m % 4, 2 + m % 5, m);
        QCOMPARE(f.Read(old), int(before.size()));
        std::vector<RecordRow> was;
        QVERIFY(f.store.ReadRecords(was));

        RecordWriter writer(f.store);
        QVERIFY(writer.Begin());
        for (int m : imported)
            writer.Store(Rec(static_cast<uint32_t>(m), 1 + m % 4, 2 + m % 5, m));
        QVERIFY(writer.Commit());
        QCOMPARE(writer.Trim(maximum), qint64(trimmed));
        const RecordDelta& d = writer.Delta();
        QVERIFY(!d.reRead);
        QCOMPARE(int(d.inserted.size()), inserted);
        QCOMPARE(d.trimmed, int64_t(trimmed));

        PackedRecords followed;
        for (const RecordRow& r : was)
            followed.Append(r);
        followed.Merge(d.inserted, static_cast<size_t>(d.trimmed));
        std::vector<RecordRow> is;
        QVERIFY(f.store.ReadRecords(is));
        QCOMPARE(followed.Size(), is.size());
        for (size_t i = 0; i < is.size(); ++i) {
            const RecordRow a = followed.Row(i);
            QCOMPARE(KeyOf(a), KeyOf(is[i]));
            QCOMPARE(a.podvN, is[i].podvN);
            QCOMPARE(a.sensCnt, is[i].sensCnt);
            QCOMPARE(a.tDev, is[i].tDev);
            for (size_t l = 0; l < a.t.size(); ++l)
                QVERIFY(a.t[l] == is[i].t[l] || (!HasValue(a.t[l]) && !HasValue(is[i].t[l])));
        }
    }
    // On a server other PCs write too: the view is told to read the table again.
    void serverDeltaSaysReadAgain() {
        ROF2_REQUIRE_PG_TEST_SERVER();
        Fixture f;
        QVERIFY2(f.Open(true), qPrintable(f.store.ErrorText()));
        QCOMPARE(f.Read({Rec(1), Rec(2)}), 2);
        QVERIFY(f.writer.Delta().reRead);
    }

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
