// Memory images of the simulated logger: the same image for a seed, blocks the
// import can decode, and the features the views are tried on.
#include "device/recordblock.h"
#include "simulator/memoryimage.h"

#include <QtTest>

#include <map>
#include <set>

using namespace rof2;
using namespace rof2::sim;

namespace {

// Tallies from one decode pass: every block lands in exactly one of ok, noRecord or other, so the
// three always add up to kBlockCount.
struct Scan {
    std::vector<BlockDecodeResult> blocks; // all 511, in memory order
    int ok = 0;
    int noRecord = 0;
    int other = 0;
};

// Walks the memory block by block from kFirstBlockAddress, kBlockSize bytes apart (block 2 starts
// at kFirstBlockAddress + 2 * kBlockSize), decodes each slice and counts its status. Any status
// other than Ok or NoRecord goes to other, which the tests expect to stay at zero.
Scan Decode(const LoggerModel& m) {
    Scan s;
    for (int i = 0; i < kBlockCount; ++i) {
        // The index is widened to size_t before the multiply, so the offset is computed in size_t.
        const auto at = kFirstBlockAddress + static_cast<size_t>(i) * kBlockSize;
        // The full kBlockSize is passed as the received length, so each block is decoded as if a
        // whole block had been read.
        s.blocks.push_back(DecodeBlock(std::span(m.Memory()).subspan(at, kBlockSize), kBlockSize));
        switch (s.blocks.back().status) {
        case BlockStatus::Ok:
            ++s.ok;
            break;
        case BlockStatus::NoRecord:
            ++s.noRecord;
            break;
        default:
            ++s.other;
        }
    }
    return s;
}

// Builds the time in UTC, matching how Options builds o.end. With a different time spec the
// equality check in recordsRunBackFromTheEnd would not hold.
QDateTime ToQt(const DeviceDateTime& d) {
    return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second), Qt::UTC);
}

// Fixes the end time so that, for a given seed, the record times are the same on every run. The
// end lies before the fixed clock_ time.
ImageOptions Options(uint32_t seed) {
    ImageOptions o;
    o.seed = seed;
    o.end = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    return o;
}

} // namespace

// Every test builds its own LoggerModel on a fixed clock, so the generated image never depends on
// the wall clock.
class TestMemoryImage : public QObject {
    Q_OBJECT

    LoggerModel::Clock clock_ = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC); };

private slots:
    void sameSeedSameImage_data() {
        QTest::addColumn<uint>("seed");
        QTest::newRow("1") << 1u;
        QTest::newRow("2") << 2u;
        QTest::newRow("4000000000") << 4000000000u;
    }

    // A third model with seed + 1 must differ; if it did not, the seed would have no effect on the
    // image.
    void sameSeedSameImage() {
        QFETCH(uint, seed);
        LoggerModel a(clock_), b(clock_), other(clock_);
        GenerateImage(a, Options(seed));
        b.Memory().fill(0x00); // whatever was there before does not show through
        GenerateImage(b, Options(seed));
        QVERIFY(a.Memory() == b.Memory());
        GenerateImage(other, Options(seed + 1));
        QVERIFY(a.Memory() != other.Memory());
    }

    // Example rows: 600 records on kBlockCount blocks leave 511 Ok blocks; with 511 records memory
    // is full, so none of the requested empty blocks fit between records. In the defaults row, 480
    // Ok leaves 31 NoRecord blocks.
    void blocksDecode_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("empty");
        QTest::addColumn<int>("wantOk");
        QTest::addColumn<int>("wantEmptyAmongRecords");
        QTest::newRow("defaults") << 480 << 4 << 480 << 4;
        QTest::newRow("no empty blocks") << 100 << 0 << 100 << 0;
        QTest::newRow("full memory leaves no room for empty blocks") << 511 << 4 << 511 << 0;
        QTest::newRow("more records than blocks") << 600 << 2 << 511 << 0;
        QTest::newRow("nothing recorded") << 0 << 3 << 0 << 0;
    }

    void blocksDecode() {
        QFETCH(int, records);
        QFETCH(int, empty);
        QFETCH(int, wantOk);
        QFETCH(int, wantEmptyAmongRecords);
        ImageOptions o = Options(7);
        o.records = records;
        o.emptyBlocks = empty;
        LoggerModel m(clock_);
        GenerateImage(m, o);
        const Scan s = Decode(m);
        QCOMPARE(s.other, 0);
        QCOMPARE(s.ok, wantOk);
        // With other at zero, every block that is not Ok must be NoRecord.
        QCOMPARE(s.noRecord, kBlockCount - wantOk);

        int lastOk = -1;
        for (int i = 0; i < kBlockCount; ++i) {
            if (s.blocks[static_cast<size_t>(i)].status == BlockStatus::Ok)
                lastOk = i;
        }
        // Counts the NoRecord blocks up to and including the last Ok block, which are the gaps
        // among the records. For the defaults, the last Ok block is index 483, so 483 + 1 - 480 =
        // 4. When nothing is recorded, lastOk stays -1, which gives 0 - 0 = 0.
        const int emptyAmong = lastOk + 1 - s.ok;
        QCOMPARE(emptyAmong, wantEmptyAmongRecords);
    }

    // Collects the Ok records in memory order. It then checks that the newest record is at o.end,
    // that the numbers are consecutive, that the times rise, and that each suspension repeats
    // every intervalMinutes.
    void recordsRunBackFromTheEnd() {
        ImageOptions o = Options(3);
        o.suspensions = 4;
        o.intervalMinutes = 180;
        o.firstRecN = 0xFFFFF0; // the 24-bit counter runs over during the image
        LoggerModel m(clock_);
        GenerateImage(m, o);
        const Scan s = Decode(m);

        std::vector<RecordBlock> recs;
        for (const auto& b : s.blocks) {
            if (b.status == BlockStatus::Ok)
                recs.push_back(b.record);
        }
        // o.records keeps the default from Options, so that default must fit in memory for every
        // record to decode Ok.
        QCOMPARE(static_cast<int>(recs.size()), o.records);
        QCOMPARE(ToQt(recs.back().dateTime), o.end);
        std::map<int, QDateTime> lastOf; // suspension -> time of its previous record
        for (size_t i = 0; i < recs.size(); ++i) {
            // The 24-bit mask wraps the counter: from 0xFFFFF0, the record at i = 16 expects
            // 0x1000000 & 0xFFFFFF = 0.
            QCOMPARE(recs[i].recN, (o.firstRecN + static_cast<uint32_t>(i)) & 0xFFFFFFu);
            const QDateTime t = ToQt(recs[i].dateTime);
            if (i > 0)
                QVERIFY(ToQt(recs[i - 1].dateTime) < t);
            auto it = lastOf.find(recs[i].podvN);
            if (it != lastOf.end())
                QCOMPARE(it->second.secsTo(t), qint64(o.intervalMinutes) * 60);
            lastOf[recs[i].podvN] = t;
        }
        QCOMPARE(static_cast<int>(lastOf.size()), o.suspensions);
    }

    void suspensionsLookReal() {
        ImageOptions o = Options(11);
        o.suspensions = 6;
        o.absentSensors = 3;
        LoggerModel m(clock_);
        GenerateImage(m, o);
        const Scan s = Decode(m);

        std::map<int, int> sensors;                // suspension -> sensor count
        std::map<std::pair<int, int>, int> absent; // (suspension, level) -> records without value
        std::map<int, int> recordsOf;
        std::map<std::pair<int, int>, std::vector<double>> series;
        for (const auto& b : s.blocks) {
            if (b.status != BlockStatus::Ok)
                continue;
            const RecordBlock& r = b.record;
            // Per-record bounds: 3 to 24 sensors, a suspension number from 1 to 255, and a device
            // temperature that is always present.
            QVERIFY(r.sensCnt >= 3 && r.sensCnt <= 24);
            QVERIFY(r.podvN >= 1 && r.podvN <= 255);
            QVERIFY(r.tDev.has_value());
            // emplace keeps the first sensor count seen for a suspension, so a later record with
            // another count fails the comparison that follows.
            auto [it, fresh] = sensors.emplace(r.podvN, r.sensCnt);
            QCOMPARE(it->second, r.sensCnt); // a cable keeps its sensor count
            ++recordsOf[r.podvN];
            for (int level = 0; level < r.sensCnt; ++level) {
                const auto& t = r.t[static_cast<size_t>(level)];
                if (!t) {
                    ++absent[{r.podvN, level}];
                    continue;
                }
                // Every value that is present must lie strictly between -10 and 40.
                QVERIFY(*t > -10 && *t < 40);
                series[{r.podvN, level}].push_back(*t);
            }
        }
        QCOMPARE(static_cast<int>(sensors.size()), o.suspensions);

        // Absent sensors never answer: every record of their suspension lacks them.
        QVERIFY(!absent.empty());
        // absent is keyed by (suspension, level) pairs, so at most absentSensors pairs may go
        // missing.
        QVERIFY(static_cast<int>(absent.size()) <= o.absentSensors);
        for (const auto& [key, count] : absent)
            QCOMPARE(count, recordsOf[key.first]);

        // One spot warms slowly: its newest quarter is clearly above its oldest.
        int warming = 0;
        bool dailyCycle = false;
        for (const auto& [key, v] : series) {
            // Compares the mean of the oldest quarter with the mean of the newest. For example, q
            // = 30 with summed values 150 apart gives 5 per reading, which is above 4 and counts
            // as warming.
            const size_t q = v.size() / 4;
            double first = 0, last = 0;
            for (size_t i = 0; i < q; ++i) {
                first += v[i];
                last += v[v.size() - 1 - i];
            }
            if ((last - first) / static_cast<double>(q) > 4.0)
                ++warming;
            if (key.second == 0) { // the top level follows the day
                // Relies on every level-0 series having at least four readings. A swing over 1.5
                // within its first four values marks a daily cycle.
                const auto [lo, hi] = std::minmax_element(v.begin(), v.begin() + 4);
                dailyCycle = dailyCycle || *hi - *lo > 1.5;
            }
        }
        QVERIFY(warming >= 1 && warming <= 3); // the spot and its neighbours
        QVERIFY(dailyCycle);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestMemoryImage)
#include "tst_memoryimage.moc"
