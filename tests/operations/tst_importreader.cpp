// The record import against the simulated logger: which blocks become rows,
// the registry it keeps, a failed read, trimming, what the window is told, and
// a process killed in the middle of an import.
#include "common/testrecords.h"
#include "database/rof2store.h"
#include "database/schema.h"
#include "database/storedtime.h"
#include "device/crc16.h"
#include "device/qdevicetime.h"
#include "operations/importreader.h"
#include "simulator/loggermodel.h"
#include "simulator/simulatedbackend.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace rof2;
using sim::LoggerModel;
using sim::SimulatedBackend;

using test::Rec;

namespace {

// Start time of the crash child's records: CrashRec places record n at kBase plus n minutes, and
// the clearing test prefills its table from here on.
const QDateTime kBase = test::kRecordBase;

DeviceDateTime At(const QDateTime& t) {
    return ToDeviceDateTime(t);
}

// A record of suspension 1 with three sensors at `t`.
RecordBlock RecAt(uint32_t recN, const QDateTime& t) {
    // Takes suspension, sensors and levels from Rec and replaces only the time, so the caller sets
    // the exact date, for example one before or after kBase.
    RecordBlock r = Rec(recN);
    r.dateTime = At(t);
    return r;
}

using Block = std::array<uint8_t, kBlockSize>;

// Copies all 64 bytes of a block into a QByteArray so that a block can travel as a QTest data
// column.
QByteArray Bytes(const Block& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Copies exactly kBlockSize bytes, so `a` must hold at least that many. Every row of blocks_data
// supplies 64 bytes.
Block FromBytes(const QByteArray& a) {
    Block b{};
    std::copy_n(a.constData(), kBlockSize, reinterpret_cast<char*>(b.data()));
    return b;
}

// The CRC covers bytes 0 to 61 and is stored low byte first in bytes 62 and 63. The "CRC high byte
// first" row swaps the two to check that byte order.
void FixCrc(Block& b) {
    const uint16_t crc = CalcCrc16(b, 62);
    b[62] = static_cast<uint8_t>(crc & 0xFF);
    b[63] = static_cast<uint8_t>(crc >> 8);
}

// A refused suspension as "field rule", the rules the records can break.
QString Describe(const StoreViolation& v) {
    // Only the minimum and maximum rules are told apart. Any other kind becomes "other", which no
    // data row expects, so a new kind shows up as a mismatch.
    switch (v.kind) {
    case ViolationKind::BelowMinimum:
        return v.field + QStringLiteral(" below");
    case ViolationKind::AboveMaximum:
        return v.field + QStringLiteral(" above");
    default:
        return v.field + QStringLiteral(" other");
    }
}

// A block of Rec(1, 5, 3) changed by `edit`, with the CRC made right again when `fix`.
template <typename F> QByteArray Edited(F edit, bool fix = true, RecordBlock r = Rec(1, 5, 3)) {
    // Re-encoding and then fixing the CRC means that an edited field, not a broken checksum, is
    // what the import judges. Rows that test the checksum itself pass fix = false.
    Block b = EncodeBlock(r);
    edit(b);
    if (fix)
        FixCrc(b);
    return Bytes(b);
}

// A NULL column prints as "-", the same mark RowText uses for an empty field, so an expected row
// and a stored row compare as plain strings.
QString Num(const QVariant& v) {
    return v.isNull() ? QStringLiteral("-") : v.toString();
}

// "PodvN/SensCnt TDev | T01 ... T24", "-" for an empty field.
QString RowText(int podvN, int sensCnt, std::optional<double> tDev,
                const QList<std::optional<double>>& levels) {
    QStringList t;
    // Always writes kMaxLevels entries. An entry past the end of `levels`, or one that is nullopt,
    // gives "-". So lv({1, 2, 3}) gives "1 2 3" followed by dashes for every remaining level.
    for (int i = 0; i < kMaxLevels; ++i)
        t << (i < levels.size() && levels[i] ? QString::number(*levels[i]) : QStringLiteral("-"));
    return QStringLiteral("%1/%2 %3 | %4")
        .arg(podvN)
        .arg(sensCnt)
        .arg(tDev ? QString::number(*tDev) : QStringLiteral("-"), t.join(QLatin1Char(' ')));
}

// Returns an empty string when no row has this RecN, or when the query fails. The blocks test
// reads an empty string as "no row stored".
QString StoredRow(Rof2Store& s, qint64 recN) {
    QSqlQuery q(s.Database());
    QString cols = QStringLiteral("PodvN, SensCnt, TDev");
    for (int i = 1; i <= kMaxLevels; ++i)
        cols += QStringLiteral(", ") + LevelFieldName(i);
    // Columns 0 to 2 are PodvN, SensCnt and TDev, so level i is read at column 3 + i below.
    q.prepare(QStringLiteral("SELECT %1 FROM ROF2 WHERE RecN = ?").arg(cols));
    q.addBindValue(recN);
    if (!q.exec() || !q.next())
        return QString();
    QStringList t;
    for (int i = 0; i < kMaxLevels; ++i)
        t << Num(q.value(3 + i));
    return QStringLiteral("%1/%2 %3 | %4")
        .arg(q.value(0).toString(), q.value(1).toString(), Num(q.value(2)), t.join(' '));
}

// Gives "Nomer:SensCnt" pairs in the order Suspensions() returns, for example "2:1,5:3". Both
// optionals are dereferenced, so each registry row must have both fields set.
QString Registry(Rof2Store& s) {
    QStringList out;
    for (const SuspensionRow& r : s.Suspensions())
        out << QStringLiteral("%1:%2").arg(*r.nomer).arg(*r.sensCnt);
    return out.join(QLatin1Char(','));
}

// Ordered by time first and by RecN only to break ties. Expected lists therefore follow record
// time, not the order of the logger's blocks.
QList<qint64> StoredRecNs(Rof2Store& s) {
    QList<qint64> out;
    QSqlQuery q(s.Database());
    q.exec(QStringLiteral("SELECT RecN FROM ROF2 ORDER BY DateTime, RecN"));
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// The logger on the simulated bus, the store in a fresh folder, and a record of
// everything the import told the window.
struct Fixture {
    // Member order matters: the backend must exist before the link that points at it, and the
    // store before the writer. The import is created last in the constructor and destroyed first.
    QTemporaryDir tmp;
    Rof2Store store;
    LoggerModel model;
    SimulatedBackend backend;
    UsbLink link{&backend};
    LineListSink log;
    RecordWriter writer{store};
    std::unique_ptr<ImportReader> import;
    QStringList events;
    QList<ImportProgress> progress;
    QList<StoreViolation> rejected;
    int suspensionsChanged = 0;
    // Stays empty until the finished signal arrives, so a test can tell "never finished" from
    // "clearing refused".
    std::optional<bool> clearDev;

    // A fresh store in a temporary folder, one simulated logger backed by `model`, and the link
    // traced into `log`. A test can rely on the logger being connected once construction returns.
    Fixture() {
        if (!store.Open(tmp.path()))
            qFatal("store: %s", qPrintable(store.ErrorText()));
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        backend.AddDevice(info);
        link.UsbEnabled = true;
        link.SetTrace(&log);
        link.UsbOpen();
        if (!link.Connected)
            qFatal("simulated logger not connected");
        import = std::make_unique<ImportReader>(link, writer);
        QObject::connect(import.get(), &ImportReader::started,
                         [this] { events << QStringLiteral("start"); });
        QObject::connect(
            import.get(), &ImportReader::progressChanged, [this](const ImportProgress& p) {
                // Only phase changes go into `events`, so an import shows "progress reading" once
                // and, when it trims, "progress trimming" once. `progress` keeps every single
                // step.
                const QString phase = p.phase == ImportPhase::Reading ? QStringLiteral("reading")
                                                                      : QStringLiteral("trimming");
                if (progress.isEmpty() || progress.last().phase != p.phase)
                    events << "progress " + phase;
                progress << p;
            });
        QObject::connect(import.get(), &ImportReader::progressEnded,
                         [this] { events << QStringLiteral("closed"); });
        QObject::connect(&writer, &RecordWriter::suspensionRejected,
                         [this](const StoreViolation& m) {
                             events << QStringLiteral("rejected");
                             rejected << m;
                         });
        QObject::connect(&writer, &RecordWriter::suspensionsChanged,
                         [this] { ++suspensionsChanged; });
        QObject::connect(import.get(), &ImportReader::finished, [this](const ImportResult& r) {
            // Three events always come in this order, clearDev, result, new. The trimming test
            // relies on this when it checks that "new N" is the last event and that "clearDev"
            // directly follows "closed".
            events << QStringLiteral("clearDev %1").arg(r.ClearAllowed());
            clearDev = r.ClearAllowed();
            events << QStringLiteral("result %1").arg(r.lastCode);
            events << QStringLiteral("new %1").arg(r.newRecords);
        });
        QObject::connect(import.get(), &ImportReader::storeFailed,
                         [this](const QString& t) { events << "store failed " + t; });
    }

    // Clears the per-import lists but not suspensionsChanged or clearDev. The first keeps counting
    // across runs; the second is overwritten by each finished signal.
    ImportResult Run(qint64 maxRecords = 20440) {
        events.clear();
        progress.clear();
        rejected.clear();
        ImportSettings s;
        s.maxRecords = maxRecords;
        return import->Run(s);
    }

    // All rows go in one transaction, with RecN from firstRecN and one minute apart from
    // firstMinute. Tests use RecN 100000 and up so that RecN < 100000 marks a row read from the
    // logger.
    void Prefill(int count, int firstMinute, uint32_t firstRecN) {
        store.Begin();
        for (int i = 0; i < count; ++i)
            store.InsertRecord(Rec(firstRecN + static_cast<uint32_t>(i), 1, 3, firstMinute + i));
        store.Commit();
    }
};

// --- Child process of the crash test ---

RecordBlock CrashRec(uint32_t n) {
    // Fully determined by n, so the parent can rebuild every expected column. For example n = 7
    // gives PodvN 3, TDev 1.75, and levels 7, 7.25, 7.5 and so on, with all kMaxLevels sensors
    // filled.
    RecordBlock r;
    r.dateTime = At(kBase.addSecs(60LL * n));
    r.recN = n;
    r.podvN = 1 + static_cast<int>(n % 5);
    r.sensCnt = kMaxLevels;
    r.tDev = static_cast<double>(n % 100) / 4.0;
    for (int i = 0; i < kMaxLevels; ++i)
        r.t[static_cast<size_t>(i)] = static_cast<double>(n % 50) + i * 0.25;
    return r;
}

[[noreturn]] void HoldForKill(const char* point) {
    // The parent scans stdout for "AT ". Without the flush the line could sit in the buffer while
    // the child blocks, and the parent would wait its full timeout.
    std::printf("AT %s\n", point);
    std::fflush(stdout);
    std::fgetc(stdin); // the parent kills us here; a closed pipe means it is gone
    _exit(3);
}

// Imports full memories of new records again and again into `dir`, and stops
// at `point` to be killed: "read" in the read loop of the third import, "trim"
// in its trimming, "idle" between the second and the third.
int CrashChild(const QString& dir, const QString& point) {
    // Exit code 2 (open failed) and 4 (loop ended) both differ from a kill, so the parent's
    // CrashExit check catches a child that never reached its point.
    Rof2Store store;
    if (!store.Open(dir)) {
        std::printf("OPEN FAILED %s\n", qPrintable(store.ErrorText()));
        return 2;
    }
    // A tiny page cache pushes uncommitted pages into the WAL file before the
    // kill, so the crash meets half-written data on disk, not only in memory.
    QSqlQuery(store.Database()).exec(QStringLiteral("PRAGMA cache_size = 4"));
    LoggerModel model;
    SimulatedBackend backend;
    sim::SimulatedDeviceInfo info;
    info.model = &model;
    backend.AddDevice(info);
    UsbLink link(&backend);
    link.UsbEnabled = true;
    link.UsbOpen();
    RecordWriter writer(store);
    ImportReader import(link, writer);
    // Shared with the progress handler, which reacts only in round 3. By then two imports are
    // committed, so the kill always meets a table that already has rows.
    int round = 0;
    QObject::connect(&import, &ImportReader::progressChanged, [&](const ImportProgress& p) {
        if (round != 3)
            return;
        // The read point is reached when the gauge passes block 300 of the third read, partway
        // through that import's uncommitted reading.
        if (point == QLatin1String("read") && p.phase == ImportPhase::Reading &&
            p.position == kFirstBlockAddress + 300 * 64)
            HoldForKill("read");
        // Trimming positions count down to 0, so position 200 means 200 deletions are still to
        // come in that trimming.
        if (point == QLatin1String("trim") && p.phase == ImportPhase::Trimming && p.position == 200)
            HoldForKill("trim");
    });
    // Each round fills every block with RecNs following the previous round, so each import brings
    // only new records. The parent expects the stored RecNs to run from 0 upward with no gap.
    for (round = 1; round <= 4; ++round) {
        for (int i = 0; i < kBlockCount; ++i)
            model.SetRecord(i, CrashRec(static_cast<uint32_t>((round - 1) * kBlockCount + i)));
        ImportSettings s;
        // A limit of 1022 makes the third round's import trim. The "trim" row still expects 1533
        // rows: the third read committed, and none of its deletions.
        s.maxRecords = 1022;
        const ImportResult r = import.Run(s);
        // The parent does not parse this line. It only appears in the output that QVERIFY2 prints
        // when the kill point is not reached.
        std::printf("ROUND %d new %d committed %d\n", round, r.newRecords, r.committed);
        std::fflush(stdout);
        if (round == 2 && point == QLatin1String("idle"))
            HoldForKill("idle");
    }
    return 4; // never reached the kill point
}

} // namespace

// Each test builds its own Fixture, so no store, model or signal record carries over from one test
// to the next.
class TestImportReader : public QObject {
    Q_OBJECT
private slots:
    void blocks_data() {
        QTest::addColumn<QByteArray>("block");
        // Block 1 always holds Rec(9999, 2, 1). That is why every registry below contains "2:1",
        // and why at least one new record is always expected.
        QTest::addColumn<QString>("row");      // empty: no row stored
        QTest::addColumn<QString>("registry"); // after the import
        QTest::addColumn<QString>("message");  // a refused suspension: field and rule
        QTest::addColumn<bool>("clearable");   // the logger may be cleared afterwards

        const auto lv = [](std::initializer_list<std::optional<double>> l) {
            return QList<std::optional<double>>(l);
        };
        // Rec(1, 5, 3) is suspension 5 with 3 sensors, TDev 20.5 and levels 1, 2 and 3, as the
        // expected row spells out.
        const QByteArray valid = Bytes(EncodeBlock(Rec(1, 5, 3)));
        QTest::newRow("valid record") << valid << RowText(5, 3, 20.5, lv({1, 2, 3})) << "2:1,5:3"
                                      << "" << true;
        // A block with flag byte 0x01, like an erased block, is expected to give no row and still
        // allow clearing. It is not counted as unreadable.
        QTest::newRow("flag 0x01") << Edited([](Block& b) { b[0] = 0x01; }) << ""
                                   << "2:1"
                                   << "" << true;
        QTest::newRow("erased block") << QByteArray(64, '\xFF') << ""
                                      << "2:1"
                                      << "" << true;
        // Only the CRC bytes change and fix is false, so the content is sound but the check fails.
        // The block is read kRereads more times and then counted unreadable, which keeps clearing
        // off.
        QTest::newRow("CRC wrong only in its bytes")
            << Edited([](Block& b) { b[62] ^= 0x01; }, false) << ""
            << "2:1"
            << "" << false;
        // The right CRC value in the wrong byte order still fails, so the import reads bytes 62
        // and 63 low byte first.
        QTest::newRow("CRC high byte first") << Edited(
                                                    [](Block& b) {
                                                        FixCrc(b);
                                                        std::swap(b[62], b[63]);
                                                    },
                                                    false)
                                             << ""
                                             << "2:1"
                                             << "" << false;
        // The CRC is fixed after the edit, so an impossible month (byte 5 here, per these rows)
        // alone makes the block unreadable, with clearing off.
        QTest::newRow("month 0x1A") << Edited([](Block& b) { b[5] = 0x1A; }) << ""
                                    << "2:1"
                                    << "" << false;
        // Byte 6 is the day, so the date is an impossible one with a valid CRC. Like the month
        // rows, it is expected to be unreadable.
        QTest::newRow("30 February") << Edited([](Block& b) {
            b[5] = 0x02;
            b[6] = 0x30;
        }) << ""
                                     << "2:1"
                                     << "" << false;
        QTest::newRow("hour 24") << Edited([](Block& b) { b[7] = 0x24; }) << ""
                                 << "2:1"
                                 << "" << false;
        QTest::newRow("month 0") << Edited([](Block& b) { b[5] = 0x00; }) << ""
                                 << "2:1"
                                 << "" << false;
        // 0x8000 in a level's two bytes (bytes 16 and 17 are level 2) marks the level as absent.
        // The row stays, with that column NULL.
        QTest::newRow("level 2 of 3 absent")
            << Edited([](Block& b) { b[16] = 0x00, b[17] = 0x80; })
            << RowText(5, 3, 20.5, lv({1, std::nullopt, 3})) << "2:1,5:3"
            << "" << true;
        // The same absent mark in bytes 12 and 13 leaves TDev NULL while the levels are kept.
        QTest::newRow("TDev 0x8000") << Edited([](Block& b) { b[12] = 0x00, b[13] = 0x80; })
                                     << RowText(5, 3, std::nullopt, lv({1, 2, 3})) << "2:1,5:3"
                                     << "" << true;
        // Read as signed 16-bit values, low byte first, in 1/256 steps: 0xFF80 is -128, and -128 /
        // 256 = -0.5; 0x1980 is 6528, and 6528 / 256 = 25.5.
        QTest::newRow("negative and fractional") << Edited([](Block& b) {
            b[14] = 0x80, b[15] = 0xFF; // -0.5
            b[16] = 0x80, b[17] = 0x19; // 25.5
        }) << RowText(5, 3, 20.5, lv({-0.5, 25.5, 3}))
                                                 << "2:1,5:3"
                                                 << "" << true;
        // Levels above the count stay empty even when the block carries values there.
        QTest::newRow("values above SensCnt")
            << Edited([](Block& b) { b[20] = 0x00, b[21] = 0x05; })
            << RowText(5, 3, 20.5, lv({1, 2, 3})) << "2:1,5:3"
            << "" << true;
        // The row is stored even though the registry refuses suspension 5 with zero sensors. The
        // refusal appears only as the message, and clearing stays allowed.
        QTest::newRow("no sensors found")
            << Bytes(EncodeBlock(Rec(1, 5, 0))) << RowText(5, 0, 20.5, {}) << "2:1"
            << "SensCnt below" << true;
        // The row keeps PodvN 256 while the registry refuses the suspension with "Nomer above". A
        // refused suspension never drops the record itself.
        QTest::newRow("suspension 256") << Edited([](Block& b) { b[10] = 0xFF; })
                                        << RowText(256, 3, 20.5, lv({1, 2, 3})) << "2:1"
                                        << "Nomer above" << true;
        // Only kMaxLevels level columns exist, so a record of 30 sensors stores the first 24
        // levels, as the expected row shows.
        QList<std::optional<double>> all24;
        for (int i = 1; i <= 24; ++i)
            all24 << double(i);
        QTest::newRow("30 sensors")
            << Bytes(EncodeBlock(Rec(1, 5, 30))) << RowText(5, 30, 20.5, all24) << "2:1"
            << "SensCnt above" << true;
    }

    // Block 0 is the case under test. The record in block 1 shows that reading goes on after any
    // kind of block.
    void blocks() {
        QFETCH(QByteArray, block);
        QFETCH(QString, row);
        QFETCH(QString, registry);
        QFETCH(QString, message);
        QFETCH(bool, clearable);
        Fixture f;
        f.model.SetBlock(0, FromBytes(block));
        f.model.SetRecord(1, Rec(9999, 2, 1)); // the import goes on after any block
        const ImportResult r = f.Run();
        QCOMPARE(r.lastCode, kRcOk);
        QCOMPARE(r.newRecords, row.isEmpty() ? 1 : 2);
        QCOMPARE(StoredRow(f.store, 1), row);
        QVERIFY(!StoredRow(f.store, 9999).isEmpty());
        QCOMPARE(Registry(f.store), registry);
        QCOMPARE(f.rejected.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(Describe(f.rejected[0]), message);
        // Bad blocks are judged from their content, so the link trace must show no error line for
        // any row.
        QVERIFY(f.log.lines.filter(QStringLiteral("Err")).isEmpty());
        // A block that claims a record and fails its check on every read keeps
        // that record in the logger only.
        QCOMPARE(f.clearDev, std::optional<bool>(clearable));
        QCOMPARE(r.unreadableBlocks, clearable ? 0 : 1);
        QCOMPARE(r.rereads, clearable ? 0 : ImportReader::kRereads);
    }

    // The key is DateTime plus RecN. `sameTime` differs in RecN and is new; `sameKey` matches `a`
    // on both and is skipped, even though its PodvN differs.
    void duplicatesWithinAndAcrossImports() {
        Fixture f;
        const RecordBlock a = Rec(10, 1, 3, 0);
        RecordBlock sameTime = a; // same DateTime, other RecN: a record of its own
        sameTime.recN = 11;
        RecordBlock sameKey = a; // same key, other content: the stored row stays
        sameKey.podvN = 7;
        f.model.SetRecord(0, a);
        f.model.SetRecord(3, sameTime);
        f.model.SetRecord(8, sameKey);
        f.model.SetRecord(9, Rec(12, 1, 3, 5));
        ImportResult r = f.Run();
        QCOMPARE(r.newRecords, 3);
        QCOMPARE(StoredRecNs(f.store), (QList<qint64>{10, 11, 12}));
        // "1/3 " confirms that the first stored version (PodvN 1) stays, and that `sameKey`'s
        // PodvN 7 does not overwrite it.
        QCOMPARE(StoredRow(f.store, 10).left(4), QStringLiteral("1/3 "));
        QVERIFY(f.events.contains(QStringLiteral("new 3")));

        // A second import of the same memory finds only duplicates, yet clearing is allowed
        // because every record read is in the table.
        r = f.Run();
        QCOMPARE(r.newRecords, 0);
        QCOMPARE(f.store.RecordCount(), 3);
        QVERIFY(f.events.contains(QStringLiteral("new 0")));
        QCOMPARE(f.clearDev, std::optional<bool>(true));
    }

    void registryFollowsTheRecords_data() {
        QTest::addColumn<int>("registered"); // 0: not registered before
        QTest::addColumn<QList<int>>("sensorCounts");
        QTest::addColumn<QString>("registry");
        QTest::addColumn<int>("messages");
        // The registered count only rises. 10 replaces 8, and a later 6 leaves 10 in place.
        QTest::newRow("raised 8 to 10, not lowered to 6") << 8 << QList<int>{10, 6} << "4:10" << 0;
        QTest::newRow("6 leaves 8") << 8 << QList<int>{6} << "4:8" << 0;
        QTest::newRow("new with the first count, then raised")
            << 0 << QList<int>{5, 3, 9} << "4:9" << 0;
        // The refused row never stays pending: a later record registers the suspension.
        QTest::newRow("0 sensors first, then 5") << 0 << QList<int>{0, 0, 5} << "4:5" << 1;
        QTest::newRow("raise to 30 refused once") << 8 << QList<int>{30, 30} << "4:8" << 1;
    }

    void registryFollowsTheRecords() {
        QFETCH(int, registered);
        QFETCH(QList<int>, sensorCounts);
        QFETCH(QString, registry);
        QFETCH(int, messages);
        Fixture f;
        if (registered)
            QVERIFY(f.store.InsertSuspension({4, registered, QStringLiteral("east")}).ok);
        for (int i = 0; i < sensorCounts.size(); ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1), 4, sensorCounts[i]));
        const ImportResult r = f.Run();
        // Every record becomes a row, including those whose suspension the registry refused.
        QCOMPARE(r.newRecords, sensorCounts.size());
        QCOMPARE(Registry(f.store), registry);
        QCOMPARE(f.rejected.size(), messages);
        if (registered)
            QCOMPARE(f.store.FindSuspension(4)->comment, QStringLiteral("east"));
    }

    // Three records of suspension 256 bring one message. Suspension 3 is registered once, so the
    // change signal fires once.
    void suspension256IsReportedOncePerImport() {
        Fixture f;
        for (int i = 0; i < 3; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1), 256, 3));
        f.model.SetRecord(3, Rec(4, 3, 2));
        QCOMPARE(f.Run().newRecords, 4);
        QCOMPARE(f.rejected.size(), 1);
        QCOMPARE(f.rejected[0].field, QStringLiteral("Nomer"));
        QCOMPARE(Registry(f.store), QStringLiteral("3:2"));
        QCOMPARE(f.suspensionsChanged, 1);
        // The message is not repeated within an import, but a later import tells again.
        f.model.SetRecord(4, Rec(5, 256, 3));
        // Run clears `rejected`, so a size of 1 here is the second import's own message.
        QCOMPARE(f.Run().newRecords, 1);
        QCOMPARE(f.rejected.size(), 1);
    }

    void readFailingAtBlock200KeepsEarlierRows() {
        Fixture f;
        for (int i = 0; i < kBlockCount; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1)));
        // Counting from the model's current number of exchanges, the 200th exchange of this import
        // is the first that gets no reply. Blocks 0 to 198 arrive, giving 199 rows.
        f.model.faults.silentFromExchange = f.model.exchanges() + 200;
        const ImportResult r = f.Run();
        QCOMPARE(r.lastCode, kRcNoReply);
        QCOMPARE(r.newRecords, 199);
        QVERIFY(r.committed);
        QVERIFY(!r.allBlocksRead);
        // "Err 3" in the trace and "result 3" in the events both come from the kRcNoReply failure.
        QCOMPARE(f.log.lines.last(), QStringLiteral("Err 3"));
        QCOMPARE(f.clearDev, std::optional<bool>(false));
        QVERIFY(f.events.contains(QStringLiteral("result 3")));
        QVERIFY(f.events.contains(QStringLiteral("new 199")));
        QCOMPARE(f.progress.last().position, kFirstBlockAddress + 200 * 64);
        // Durably there: a fresh open of the file finds them.
        f.store.Close();
        Rof2Store again;
        QVERIFY(again.Open(f.tmp.path()));
        QCOMPARE(again.RecordCount(), 199);
    }

    void stopRequestEndsTheReadingAndKeepsWhatWasRead() {
        Fixture f;
        for (int i = 0; i < kBlockCount; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1)));
        // Asked before every block: the 121st question stops before block 121.
        int asked = 0;
        // The stop request is asked before each block. The 121st call returns true, so exactly 120
        // exchanges and 120 rows happen.
        f.import->SetStopRequest([&asked] { return ++asked > 120; });
        const int before = f.model.exchanges();
        const ImportResult r = f.Run(1022);
        QVERIFY(r.stopped);
        QCOMPARE(r.lastCode, kRcOk);
        QCOMPARE(f.model.exchanges() - before, 120);
        QCOMPARE(r.newRecords, 120);
        QVERIFY(r.committed);
        QVERIFY(!r.allBlocksRead);
        QCOMPARE(f.clearDev, std::optional<bool>(false));
        QVERIFY(f.events.contains(QStringLiteral("closed")));
        QCOMPARE(f.store.RecordCount(), 120);

        // Without the request the next import reads the rest.
        f.import->SetStopRequest({});
        // The first 120 records are now duplicates, so only kBlockCount - 120 are new. Everything
        // read is stored, so clearing is allowed again.
        const ImportResult rest = f.Run(1022);
        QVERIFY(!rest.stopped);
        QCOMPARE(rest.newRecords, kBlockCount - 120);
        QCOMPARE(f.clearDev, std::optional<bool>(true));
    }

    void erasedMemoryReadsEverythingAndStoresNothing() {
        Fixture f;
        const int before = f.model.exchanges();
        const ImportResult r = f.Run();
        // Erased blocks are still each read once. There is no early end at the first empty block.
        QCOMPARE(f.model.exchanges() - before, kBlockCount);
        QCOMPARE(r.newRecords, 0);
        QVERIFY(r.allBlocksRead);
        QVERIFY(r.ClearAllowed());
        QCOMPARE(f.events, (QStringList{"start", "progress reading", "closed", "clearDev 1",
                                        "result 0", "new 0"}));
        // The gauge: 64..32768, one step of 64 per block.
        QCOMPARE(f.progress.size(), 1 + kBlockCount);
        // One report at 64 comes before any read, then one step of 64 per block, hence 1 +
        // kBlockCount reports.
        QCOMPARE(f.progress.first().minimum, 64);
        QCOMPARE(f.progress.first().maximum, 32768);
        QCOMPARE(f.progress.first().position, 64);
        QCOMPARE(f.progress.first().phase, ImportPhase::Reading);
        for (int i = 1; i < f.progress.size(); ++i)
            QCOMPARE(f.progress[i].position, 64 + 64 * i);
    }

    void trimming_data() {
        QTest::addColumn<int>("stored");       // rows before the import
        QTest::addColumn<int>("storedMinute"); // minute of the first of them
        QTest::addColumn<int>("imported");
        QTest::addColumn<int>("importedMinute");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("importedLeft");
        QTest::addColumn<bool>("clearable");
        // 589 + 511 = 1100 rows over a limit of 1022 removes 78. The prefilled rows are older, so
        // all 511 imported rows survive and clearing is allowed.
        QTest::newRow("1100 to 1022") << 589 << 0 << 511 << 10000 << 1022 << 78 << 511 << true;
        // The rows just read are the oldest: the logger keeps the only copy.
        QTest::newRow("fresh import older than everything")
            << 1022 << 10000 << 100 << 0 << 1022 << 100 << 0 << false;
        // 511 + 511 = 1022 is exactly the limit: no trimming, and no trimming phase at all.
        QTest::newRow("at the maximum") << 511 << 0 << 511 << 10000 << 1022 << 0 << 511 << true;
    }

    void trimming() {
        QFETCH(int, stored);
        QFETCH(int, storedMinute);
        QFETCH(int, imported);
        QFETCH(int, importedMinute);
        QFETCH(int, maximum);
        QFETCH(int, deleted);
        QFETCH(int, importedLeft);
        QFETCH(bool, clearable);
        Fixture f;
        f.Prefill(stored, storedMinute, 100000);
        for (int i = 0; i < imported; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1), 1, 3, importedMinute + i));
        // The `maximum` column becomes the import's record limit.
        const ImportResult r = f.Run(maximum);
        QCOMPARE(r.newRecords, imported);
        QCOMPARE(r.trimmed, deleted);
        QCOMPARE(f.store.RecordCount(), stored + imported - deleted);
        const QList<qint64> left = StoredRecNs(f.store);
        // RecN below 100000 marks the rows that came from the logger, as opposed to the prefilled
        // ones.
        QCOMPARE(std::count_if(left.begin(), left.end(), [](qint64 n) { return n < 100000; }),
                 importedLeft);

        QList<ImportProgress> trim;
        for (const ImportProgress& p : f.progress)
            if (p.phase == ImportPhase::Trimming)
                trim << p;
        // A trimming of N deletions reports N + 1 positions, from N down to 0. With no deletions
        // there are no trimming reports at all.
        QCOMPARE(trim.size(), deleted ? deleted + 1 : 0);
        for (int i = 0; i < trim.size(); ++i) {
            QCOMPARE(trim[i].minimum, 0);
            QCOMPARE(trim[i].maximum, deleted);
            QCOMPARE(trim[i].position, deleted - i); // counts down to 0
        }
        // Trimming is reported done only with the window still open.
        QCOMPARE(f.events.indexOf(QStringLiteral("closed")) + 1,
                 f.events.indexOf(QStringLiteral("clearDev %1").arg(clearable)));
        // trimmedAway counts only the records read in this import that the trimming then deleted.
        QCOMPARE(r.trimmedAway, imported - importedLeft);
        QCOMPARE(f.events.last(), QStringLiteral("new %1").arg(imported));
    }

    // Clearing the logger is allowed only when every record read from it is in
    // the table after the trimming; the trimming deletes the oldest rows.
    void clearingNeedsEveryRecordReadInTheTable_data() {
        // The prefilled rows start at kBase, one per minute, with RecN from 100000 upward.
        QTest::addColumn<int>("stored");  // rows before, from kBase on, one a minute
        QTest::addColumn<int>("records"); // in the logger, one a minute
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("trimmedAway");
        const QDateTime y2000(QDate(2000, 1, 1), QTime(0, 0));
        QTest::newRow("full table, logger clock reset to 2000")
            << 5110 << 480 << y2000 << 5110 << 480;
        // 1022 + 300 = 1322 over a limit of 1122 removes 200. The logger's records end one minute
        // before kBase, so they are the oldest, and all 200 deleted come from them.
        QTest::newRow("second logger after a long gap")
            << 1022 << 300 << kBase.addSecs(-300 * 60) << 1122 << 200;
        // A limit of 1533 holds all 1322 rows, so nothing is trimmed.
        QTest::newRow("maximum raised for all of them")
            << 1022 << 300 << kBase.addSecs(-300 * 60) << 1533 << 0;
        // The logger's records are 30 days later than the table's rows, so the 300 deletions hit
        // only prefilled rows and clearing stays allowed.
        QTest::newRow("only the table's own rows trimmed")
            << 1022 << 300 << kBase.addDays(30) << 1022 << 0;
    }

    void clearingNeedsEveryRecordReadInTheTable() {
        QFETCH(int, stored);
        QFETCH(int, records);
        QFETCH(QDateTime, first);
        QFETCH(int, maximum);
        QFETCH(int, trimmedAway);
        Fixture f;
        f.Prefill(stored, 0, 100000);
        for (int i = 0; i < records; ++i)
            f.model.SetRecord(i, RecAt(static_cast<uint32_t>(i + 1), first.addSecs(60LL * i)));
        const ImportResult r = f.Run(maximum);
        QCOMPARE(r.lastCode, kRcOk);
        QVERIFY(r.allBlocksRead);
        QCOMPARE(r.newRecords, records);
        QVERIFY(f.events.contains(QStringLiteral("new %1").arg(records)));
        // The table ends at the limit whenever the sum exceeds it, otherwise at the sum.
        QCOMPARE(f.store.RecordCount(), qint64(std::min(stored + records, maximum)));
        QCOMPARE(r.trimmedAway, trimmedAway);
        const QList<qint64> left = StoredRecNs(f.store);
        QCOMPARE(std::count_if(left.begin(), left.end(), [](qint64 n) { return n < 100000; }),
                 records - trimmedAway);
        QCOMPARE(r.ClearAllowed(), trimmedAway == 0);
        QCOMPARE(f.clearDev, std::optional<bool>(trimmedAway == 0));

        // The box the window shows for it: tst_importtexts.
    }

    // Records stored by an earlier import count as in the table only while they
    // are still there: newer rows may push them out.
    void storedRecordsTrimmedAwayKeepClearingOff() {
        // The first import stores minutes 0 to 99, and those records stay in the logger.
        Fixture f;
        for (int i = 0; i < 100; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1), 1, 3, i));
        ImportResult r = f.Run(1022);
        QCOMPARE(r.newRecords, 100);
        QVERIFY(r.ClearAllowed());

        // The table fills up with newer rows (another logger), the logger gets 50 more.
        f.Prefill(922, 1000, 100000);
        for (int i = 0; i < 50; ++i)
            f.model.SetRecord(100 + i, Rec(static_cast<uint32_t>(1000 + i), 1, 3, 5000 + i));
        r = f.Run(1022);
        QCOMPARE(r.newRecords, 50);
        QCOMPARE(r.trimmed, 50);
        // The rows deleted are minutes 0 to 49 from the first import. They are still in the
        // logger, so the records read this time are not all in the table.
        QCOMPARE(r.trimmedAway, 50); // the 50 oldest of the first read
        QVERIFY(!r.ClearAllowed());
        QCOMPARE(f.clearDev, std::optional<bool>(false));
    }

    // A block spoiled on the way is read again, up to twice; one bad on every
    // read is skipped and keeps clearing off until a later read gets it whole.
    void spoiledBlockIsReadAgain_data() {
        // The first `spoiled` reads of block 4 arrive broken. 1000 exceeds any number of rereads,
        // so every read fails.
        QTest::addColumn<int>("spoiled"); // reads of block 4 that arrive spoiled
        QTest::addColumn<int>("rereads");
        QTest::addColumn<bool>("stored");
        QTest::newRow("spoiled once") << 1 << 1 << true;
        QTest::newRow("spoiled twice") << 2 << 2 << true;
        QTest::newRow("spoiled on every read") << 1000 << ImportReader::kRereads << false;
    }

    void spoiledBlockIsReadAgain() {
        QFETCH(int, spoiled);
        QFETCH(int, rereads);
        QFETCH(bool, stored);
        Fixture f;
        for (int i = 0; i < 10; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1)));
        f.model.faults.spoiledReads[4] = spoiled;
        int before = f.model.exchanges();
        ImportResult r = f.Run();
        // Each reread is one more exchange beyond one per block.
        QCOMPARE(f.model.exchanges() - before, kBlockCount + rereads);
        QCOMPARE(r.lastCode, kRcOk);
        QCOMPARE(r.rereads, rereads);
        QCOMPARE(r.newRecords, stored ? 10 : 9);
        QCOMPARE(StoredRecNs(f.store).contains(5), stored);
        QCOMPARE(r.unreadableBlocks, stored ? 0 : 1);
        QCOMPARE(f.clearDev, std::optional<bool>(stored));
        QVERIFY(f.log.lines.filter(QStringLiteral("Err")).isEmpty());
        if (stored)
            return;
        // `incompleteBlocks` is included so that the sum the window uses is checked here too.
        QCOMPARE(r.unreadableBlocks + r.incompleteBlocks, 1); // the box: tst_importtexts

        // Read whole at last: stored, and the logger may be cleared.
        f.model.faults.spoiledReads.clear();
        before = f.model.exchanges();
        r = f.Run();
        QCOMPARE(f.model.exchanges() - before, kBlockCount);
        QCOMPARE(r.newRecords, 1);
        QCOMPARE(f.clearDev, std::optional<bool>(true));
    }

    // A read again that gets no answer ends the import like any failed read.
    void silentLoggerDuringAReadAgain() {
        Fixture f;
        for (int i = 0; i < 10; ++i)
            f.model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1)));
        f.model.faults.spoiledReads[4] = 1;
        // Exchanges 1 to 5 read blocks 0 to 4, and the fifth comes back spoiled. Exchange 6 is its
        // reread and gets no reply, so only blocks 0 to 3 are stored: 4 rows.
        f.model.faults.silentFromExchange = f.model.exchanges() + 6; // the read again of block 4
        const ImportResult r = f.Run();
        QCOMPARE(r.lastCode, kRcNoReply);
        QCOMPARE(r.newRecords, 4);
        QCOMPARE(f.log.lines.last(), QStringLiteral("Err 3"));
        QCOMPARE(f.clearDev, std::optional<bool>(false));
        QCOMPARE(f.progress.last().position, kFirstBlockAddress + 5 * 64);
    }

    void killedInTheMiddleLeavesAConsistentDatabase_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("rows"); // committed before the kill
        // A kill during the third read leaves the two committed imports, 1022 rows.
        QTest::newRow("during the read") << "read" << 1022;
        QTest::newRow("during the trimming") << "trim" << 1533;
        QTest::newRow("between imports") << "idle" << 1022;
    }

    void killedInTheMiddleLeavesAConsistentDatabase() {
        QFETCH(QString, point);
        QFETCH(int, rows);
        QTemporaryDir tmp;
        QProcess child;
        // The same test binary, started with --crash-child, runs CrashChild through main instead
        // of the tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-child"), tmp.path(), point});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // Reading ends when "AT " appears or the child stops. Each wait may take up to 60 seconds.
        while (!out.contains("AT ") && child.state() == QProcess::Running)
            if (child.waitForReadyRead(60000))
                out += child.readAllStandardOutput();
        QVERIFY2(out.contains("AT " + point.toLatin1()), out.constData());
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        // CrashExit shows that the kill ended the child, not one of its own exit codes.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        Rof2Store s;
        QVERIFY2(s.Open(tmp.path()), qPrintable(s.ErrorText()));
        QSqlQuery q(s.Database());
        // SQLite's integrity check reports "ok" only when the file is consistent after the crash.
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        q.finish();

        // Exactly the committed rows, each one whole.
        QCOMPARE(s.RecordCount(), rows);
        // The checks read column 0 as DateTime, 1 as RecN, 2 as PodvN, 3 as SensCnt, 4 as TDev and
        // the levels from 5 on, so RecordColumns must give that order.
        const QString cols = RecordColumns().join(QStringLiteral(", "));
        QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM ROF2 ORDER BY DateTime, RecN").arg(cols)));
        qint64 expected = 0;
        while (q.next()) {
            const uint32_t n = q.value(1).toUInt();
            // RecN must run 0, 1, 2 and so on without a gap, so no row committed before the kill
            // is lost or duplicated.
            QCOMPARE(n, static_cast<uint32_t>(expected++));
            const RecordBlock want = CrashRec(n);
            QCOMPARE(q.value(0).toString(), ToStoredDateTime(want.dateTime));
            QCOMPARE(q.value(2).toInt(), want.podvN);
            QCOMPARE(q.value(3).toInt(), want.sensCnt);
            QCOMPARE(q.value(4).toDouble(), *want.tDev);
            for (int i = 0; i < kMaxLevels; ++i)
                QCOMPARE(q.value(5 + i).toDouble(), *want.t[static_cast<size_t>(i)]);
        }
        QCOMPARE(expected, rows);
        // CrashRec uses suspensions 1 to 5, each with kMaxLevels sensors, so the registry must
        // list exactly these five.
        QCOMPARE(Registry(s), QStringLiteral("1:24,2:24,3:24,4:24,5:24"));
    }
};

// A main of its own, instead of QTEST_MAIN, lets the binary serve as its own crash child. The
// application object exists in both roles.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--crash-child")
        return CrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestImportReader t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_importreader.moc"
