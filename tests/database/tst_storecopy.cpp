// Copying one store into another (what rof2ctl migrate does onto the server), here between
// two database files: every row goes over once, a second copy adds nothing, a copy onto a
// store that holds part of it adds exactly the rest, the registry and the clock times merge by
// their rules, and a stopped copy keeps what it committed and is completed by the next.
#include "database/storecopy.h"
#include "database/synctable.h"
#include "device/qdevicetime.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace rof2;

namespace {

// Builds record i deterministically, so the same i always yields the same key and values in either
// store. Times start at midnight on the first day of 2026 and are 600 s apart. For example, i = 7
// gives podvN 1 + 7 % 3 = 2, sensCnt 1 + 7 % 24 = 8 and tDev 19.5 + 7 % 5 = 21.5.
RecordBlock Record(int i) {
    RecordBlock r;
    r.dateTime = ToDeviceDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(600LL * i));
    r.recN = static_cast<uint32_t>(i);
    r.podvN = 1 + i % 3;
    r.sensCnt = 1 + i % 24;
    // When i is a multiple of four, tDev stays unset, so a copy must carry missing device
    // temperatures as well as present ones.
    if (i % 4)
        r.tDev = 19.5 + i % 5;
    // Sensor l of record i stays unset when (i + l) % 6 == 0. For i = 7 that is l = 5, so most
    // records mix present and missing readings.
    for (int l = 0; l < r.sensCnt; ++l)
        if ((i + l) % 6)
            r.t[static_cast<size_t>(l)] = -5.25 + l + i % 9 * 0.125;
    return r;
}

// Compares two rows field by field. NaN never equals itself, so the lambda counts two NaNs as a
// match rather than a difference.
bool Same(const RecordRow& a, const RecordRow& b) {
    auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    if (a.day != b.day || a.seconds != b.seconds || a.recN != b.recN || a.podvN != b.podvN ||
        a.sensCnt != b.sensCnt || !same(a.tDev, b.tDev))
        return false;
    // Walks the whole t array, not just the first sensCnt entries, so the unused slots must agree
    // as well.
    for (size_t i = 0; i < a.t.size(); ++i)
        if (!same(a.t[i], b.t[i]))
            return false;
    return true;
}

// An empty text means no time at all. Any other text is parsed as ISO with milliseconds, so the
// test data tables can express an absent time as "".
std::optional<QDateTime> Time(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

class TstStoreCopy : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dirFrom_, dirTo_;
    // Both stores are reopened before every test function in fresh temporary folders, so no test
    // sees rows left by another.
    Rof2Store from_, to_;

    // Fills rows first to last - 1 in one transaction and requires each to be new. A failing check
    // returns from this helper only, but QtTest still records the failure.
    void Insert(Rof2Store& s, int first, int last) {
        QVERIFY(s.Begin());
        for (int i = first; i < last; ++i)
            QCOMPARE(s.InsertRecord(Record(i)), Rof2Store::InsertResult::Inserted);
        QVERIFY(s.Commit());
    }
    // Reads both stores in full and compares them by index, so both reads must list the rows in
    // the same order for a match.
    void CompareRecords() {
        std::vector<RecordRow> a, b;
        QVERIFY(from_.ReadRecords(a));
        QVERIFY(to_.ReadRecords(b));
        QCOMPARE(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i)
            QVERIFY2(Same(a[i], b[i]), qPrintable(QString::number(i)));
    }

private slots:
    // QtTest calls this before each test function. Replacing the unique_ptr destroys the previous
    // QTemporaryDir, which removes its folder.
    void init() {
        dirFrom_ = std::make_unique<QTemporaryDir>();
        dirTo_ = std::make_unique<QTemporaryDir>();
        QVERIFY(from_.Open(dirFrom_->path()));
        QVERIFY(to_.Open(dirTo_->path()));
    }
    // Runs after each test function, so both stores are closed before init opens them again.
    void cleanup() {
        from_.Close();
        to_.Close();
    }

    // Everything once, in batches; then nothing.
    void copiesEveryRowOnceAndNothingTheSecondTime() {
        // Two full batches plus 17 rows, so the copy needs three batches and the last one is
        // partial.
        const int n = StoreCopy::kBatch * 2 + 17;
        Insert(from_, 0, n);
        StoreCopy copy(from_, to_);
        QList<qint64> progress;
        // The lambda has no context object; it is safe only because copy lives in this scope and
        // outlives every emission.
        connect(&copy, &StoreCopy::progressChanged, [&](qint64 done, qint64 total) {
            QCOMPARE(total, qint64(n));
            progress << done;
        });
        QVERIFY2(copy.Run(), qPrintable(copy.ErrorText()));
        QCOMPARE(copy.Counts().records, qint64(n));
        QCOMPARE(copy.Counts().recordsCopied, qint64(n));
        // Progress is reported before each batch and once at the end. If kBatch were 500, the list
        // would be 0, 500, 1000, 1017.
        QCOMPARE(progress, (QList<qint64>{0, StoreCopy::kBatch, 2 * StoreCopy::kBatch, n}));
        CompareRecords();

        // The same object runs a second time, and its counts must describe that run alone.
        QVERIFY(copy.Run());
        QCOMPARE(copy.Counts().recordsCopied, qint64(0));
        QVERIFY(copy.Counts().NothingCopied());
        QCOMPARE(to_.RecordCount(), qint64(n));
    }

    // The target holds some of the rows already, and rows of its own: the rest goes over,
    // its own stay.
    void completesAPartCopyAndKeepsTheTargetsOwnRows() {
        // The source holds rows 0..1499. The target already has 200..699, which are shared with
        // the source, plus 5000..5009 of its own.
        Insert(from_, 0, 1500);
        Insert(to_, 200, 700);
        Insert(to_, 5000, 5010);
        StoreCopy copy(from_, to_);
        QVERIFY2(copy.Run(), qPrintable(copy.ErrorText()));
        // 1500 source rows minus the 500 already present gives 1000 copied. The target then holds
        // 500 + 10 + 1000 = 1510.
        QCOMPARE(copy.Counts().recordsCopied, qint64(1000));
        QCOMPARE(to_.RecordCount(), qint64(1510));
        // Record 0's key is midnight, and only the source had it, so its presence proves the copy
        // brought it over.
        QVERIFY(to_.HasRecord({QStringLiteral("2026-01-01 00:00:00.000"), 0}));
    }

    // Stopped between batches: what was committed stays, the next run adds the rest.
    void aStoppedCopyIsCompletedByTheNext() {
        // Exactly three full batches, so stopping after the first leaves two for the next run.
        const int n = StoreCopy::kBatch * 3;
        Insert(from_, 0, n);
        StoreCopy copy(from_, to_);
        int asked = 0;
        // The first call of the predicate returns false and every later call returns true. The
        // copy therefore ends after one committed batch.
        copy.SetStopRequest([&] { return ++asked > 1; }); // after the first batch
        QVERIFY(copy.Run());
        QVERIFY(copy.Stopped());
        QCOMPARE(copy.Counts().recordsCopied, qint64(StoreCopy::kBatch));
        QCOMPARE(to_.RecordCount(), qint64(StoreCopy::kBatch));

        // An empty function clears the stop request, so the next run goes to the end.
        copy.SetStopRequest({});
        QVERIFY(copy.Run());
        QVERIFY(!copy.Stopped());
        // The second run copies only what the first left over, which is 2 * kBatch rows.
        QCOMPARE(copy.Counts().recordsCopied, qint64(n - StoreCopy::kBatch));
        CompareRecords();
    }

    // The rows set out the merge rules. A suspension missing on the target is copied. A larger
    // source sensor count replaces the target's, but a smaller one does not. A target comment is
    // filled only when empty, so "Б" survives in "more sensors raise".
    void registryMerges_data() {
        QTest::addColumn<int>("fromSensors");
        QTest::addColumn<QString>("fromComment");
        QTest::addColumn<int>("toSensors"); // 0: the target does not know the suspension
        QTest::addColumn<QString>("toComment");
        QTest::addColumn<int>("sensors");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("updated");
        QTest::newRow("new") << 12 << "Силос 1" << 0 << "" << 12 << "Силос 1" << 1 << 0;
        QTest::newRow("more sensors raise") << 12 << "А" << 8 << "Б" << 12 << "Б" << 0 << 1;
        QTest::newRow("fewer sensors stay") << 6 << "А" << 8 << "Б" << 8 << "Б" << 0 << 0;
        QTest::newRow("empty description filled")
            << 8 << "Силос 2" << 8 << "" << 8 << "Силос 2" << 0 << 1;
        QTest::newRow("same") << 8 << "" << 8 << "" << 8 << "" << 0 << 0;
    }
    void registryMerges() {
        QFETCH(int, fromSensors);
        QFETCH(QString, fromComment);
        QFETCH(int, toSensors);
        QFETCH(QString, toComment);
        QFETCH(int, sensors);
        QFETCH(QString, comment);
        QFETCH(int, copied);
        QFETCH(int, updated);
        // The data table can only carry "", so an empty text is turned into a null QString, which
        // is what the store is given and expected to return.
        auto nullIfEmpty = [](const QString& s) { return s.isEmpty() ? QString() : s; };
        QVERIFY(from_.InsertSuspension({5, fromSensors, nullIfEmpty(fromComment)}).ok);
        // A toSensors of 0 leaves the target without suspension 5, as in the "new" row.
        if (toSensors)
            QVERIFY(to_.InsertSuspension({5, toSensors, nullIfEmpty(toComment)}).ok);
        StoreCopy copy(from_, to_);
        QVERIFY2(copy.Run(), qPrintable(copy.ErrorText()));
        QCOMPARE(copy.Counts().suspensionsCopied, copied);
        QCOMPARE(copy.Counts().suspensionsUpdated, updated);
        const std::optional<SuspensionRow> row = to_.FindSuspension(5);
        QVERIFY(row);
        // value_or(-1) makes a missing sensor count fail against every expected count in the
        // table.
        QCOMPARE(row->sensCnt.value_or(-1), sensors);
        QCOMPARE(row->comment, nullIfEmpty(comment));
        // Again: nothing changes.
        QVERIFY(copy.Run());
        // A second run after the merge must find nothing left to copy or update.
        QVERIFY(copy.Counts().NothingCopied());
    }

    // Each time takes the later of source and target independently, and an empty text stands for a
    // time never set.
    void clockTimesTakeTheLater_data() {
        QTest::addColumn<QString>("fromSync");
        QTest::addColumn<QString>("fromCorr");
        QTest::addColumn<bool>("targetHasRow");
        QTest::addColumn<QString>("toSync");
        QTest::addColumn<QString>("toCorr");
        QTest::addColumn<QString>("sync");
        QTest::addColumn<QString>("corr");
        QTest::addColumn<int>("changed");
        const QString early = QStringLiteral("2026-02-01T10:00:00.125");
        const QString late = QStringLiteral("2026-03-01T10:00:00.750");
        QTest::newRow("new logger") << late << early << false << ""
                                    << "" << late << early << 1;
        QTest::newRow("new logger, never synchronised") << ""
                                                        << "" << false << ""
                                                        << ""
                                                        << ""
                                                        << "" << 1;
        QTest::newRow("later in the file")
            << late << late << true << early << early << late << late << 1;
        QTest::newRow("later on the target")
            << early << early << true << late << late << late << late << 0;
        // The sync time is later in the source and the correction is later on the target. Both end
        // up late, which counts as one changed logger.
        QTest::newRow("one each") << late << early << true << early << late << late << late << 1;
        // The target never had a correction, so the source's correction fills it and counts as a
        // change.
        QTest::newRow("target never corrected")
            << early << early << true << early << "" << early << early << 1;
    }
    void clockTimesTakeTheLater() {
        QFETCH(QString, fromSync);
        QFETCH(QString, fromCorr);
        QFETCH(bool, targetHasRow);
        QFETCH(QString, toSync);
        QFETCH(QString, toCorr);
        QFETCH(QString, sync);
        QFETCH(QString, corr);
        QFETCH(int, changed);
        const QString serial = QStringLiteral("0000123");
        SyncTable a(from_), b(to_);
        // An empty fromSync is stored as an invalid QDateTime. The "never synchronised" row still
        // expects a row for the logger, with no times.
        QVERIFY(a.SetTimeSync(serial, Time(fromSync).value_or(QDateTime())));
        if (Time(fromCorr))
            QVERIFY(a.SetTimeCorr(serial, *Time(fromCorr)));
        if (targetHasRow) {
            QVERIFY(b.SetTimeSync(serial, Time(toSync).value_or(QDateTime())));
            if (Time(toCorr))
                QVERIFY(b.SetTimeCorr(serial, *Time(toCorr)));
        }
        StoreCopy copy(from_, to_);
        QVERIFY2(copy.Run(), qPrintable(copy.ErrorText()));
        // Only one serial is involved, so exactly one logger is counted whatever the outcome.
        QCOMPARE(copy.Counts().loggers, 1);
        QCOMPARE(copy.Counts().loggersChanged, changed);
        const std::optional<SyncRow> row = b.Find(serial);
        QVERIFY(row);
        // Time("") is nullopt, so an expected empty text requires the target row to have no time.
        QCOMPARE(row->timeSync, Time(sync));
        QCOMPARE(row->timeCorr, Time(corr));
        QVERIFY(copy.Run());
        QCOMPARE(copy.Counts().loggersChanged, 0);
    }

    // A target that fails in the middle (closed under the copy) ends it with a reason; the
    // batches committed before stay.
    void aFailingTargetEndsTheCopyWithAReason() {
        Insert(from_, 0, StoreCopy::kBatch * 2);
        StoreCopy copy(from_, to_);
        // Closes the target once progress reports kBatch done, after the first batch. The next
        // batch then meets a closed store.
        connect(&copy, &StoreCopy::progressChanged, [&](qint64 done, qint64) {
            if (done == StoreCopy::kBatch)
                to_.Close();
        });
        QVERIFY(!copy.Run());
        QVERIFY(!copy.ErrorText().isEmpty());
        QCOMPARE(copy.Counts().recordsCopied, qint64(StoreCopy::kBatch));
        // Reopening from the folder shows what actually reached the disk, not what the closed
        // object held.
        to_.Close();
        QVERIFY(to_.Open(dirTo_->path()));
        QCOMPARE(to_.RecordCount(), qint64(StoreCopy::kBatch));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstStoreCopy)
#include "tst_storecopy.moc"
