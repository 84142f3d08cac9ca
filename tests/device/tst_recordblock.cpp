/*
 * Exercises the 64-byte record block codec: EncodeBlock turns a RecordBlock into bytes, and
 * DecodeBlock checks them and returns a BlockStatus with the decoded record. As decodesFields and
 * the mutations bear out, byte 0 is the record flag, bytes 1–3 the record number low byte first,
 * 4–9 BCD year, month, day, hour, minute and second, 10 the suspension number less one, 11 the
 * sensor count, 12–13 the device temperature and 14–61 up to 24 level temperatures, with a CRC16
 * over bytes 0–61 stored low byte first in 62–63. Temperatures are signed 16-bit words in 1/256
 * °C. A test that changes a field reseals the block first, so it sees the status for that field
 * rather than BadCrc.
 */
#include "device/crc16.h"
#include "device/recordblock.h"

#include <QtTest>

using namespace rof2;

namespace {

using Block = std::array<uint8_t, kBlockSize>;

// A sound block for suspension 5 with 3 sensors at 25.5, -0.5 and absent.
Block Sample() {
    RecordBlock r;
    r.dateTime = {2026, 12, 14, 13, 5, 7, 0};
    // Stored low byte first as 45 23 01.
    r.recN = 0x012345;
    r.podvN = 5;
    r.sensCnt = 3;
    r.tDev = 21.25;
    r.t[0] = 25.5;
    r.t[1] = -0.5;
    // t[2] is left empty, so the third sensor is encoded as absent.
    return EncodeBlock(r);
}

// Recomputes the CRC16 over bytes 0–61 and stores it low byte first, so a mutated block passes the
// CRC check again.
void Reseal(Block& b) {
    const uint16_t crc = CalcCrc16(b, 62);
    b[62] = static_cast<uint8_t>(crc & 0xFF);
    b[63] = static_cast<uint8_t>(crc >> 8);
}

using Mutation = std::function<void(Block&)>;

} // namespace

class TestRecordBlock : public QObject {
    Q_OBJECT
private slots:
    void decodesFields() {
        const Block b = Sample();
        // Layout on the wire, checked byte by byte against hand-made values.
        QCOMPARE(b[0], uint8_t{0x00});
        QCOMPARE(b[1], uint8_t{0x45});
        QCOMPARE(b[2], uint8_t{0x23});
        QCOMPARE(b[3], uint8_t{0x01});
        QCOMPARE(b[4], uint8_t{0x26});
        QCOMPARE(b[5], uint8_t{0x12});
        QCOMPARE(b[6], uint8_t{0x14});
        // Suspension 5 is stored as 4; noValueWords reads 0xFF back as 256.
        QCOMPARE(b[10], uint8_t{4});
        QCOMPARE(b[14], uint8_t{0x80}); // 25.5 = 0x1980, low byte first
        QCOMPARE(b[15], uint8_t{0x19});
        QCOMPARE(b[16], uint8_t{0x80}); // -0.5 = 0xFF80
        QCOMPARE(b[17], uint8_t{0xFF});

        const auto res = DecodeBlock(b, b.size());
        QCOMPARE(res.status, BlockStatus::Ok);
        const RecordBlock& r = res.record;
        QCOMPARE(r.dateTime, (DeviceDateTime{2026, 12, 14, 13, 5, 7, 0}));
        QCOMPARE(r.recN, 0x012345u);
        QCOMPARE(r.podvN, 5);
        QCOMPARE(r.sensCnt, 3);
        QCOMPARE(r.tDev, std::optional<double>(21.25));
        QCOMPARE(r.t[0], std::optional<double>(25.5));
        QCOMPARE(r.t[1], std::optional<double>(-0.5));
        QVERIFY(!r.t[2]); // absent sensor
        // Levels past the sensor count decode as absent.
        for (int i = 3; i < kMaxLevels; ++i)
            QVERIFY(!r.t[static_cast<size_t>(i)]);
    }

    void rejects_data() {
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<bool>("reseal");
        QTest::addColumn<int>("status");
        const int badCrc = int(BlockStatus::BadCrc);
        const int badBcd = int(BlockStatus::BadBcd);
        const int badDate = int(BlockStatus::BadDateTime);
        // Any flag other than 00 means no record, even with a valid CRC.
        QTest::newRow("flag FF") << Mutation([](Block& b) { b[0] = 0xFF; }) << true
                                 << int(BlockStatus::NoRecord);
        QTest::newRow("flag 01") << Mutation([](Block& b) { b[0] = 0x01; }) << true
                                 << int(BlockStatus::NoRecord);
        QTest::newRow("crc bytes wrong")
            << Mutation([](Block& b) { b[62] ^= 0x01; }) << false << badCrc;
        // Only low-byte-first order is accepted, unless both bytes are equal.
        QTest::newRow("crc high byte first")
            << Mutation([](Block& b) { std::swap(b[62], b[63]); }) << false << badCrc;
        QTest::newRow("payload changed")
            << Mutation([](Block& b) { b[20] ^= 0x40; }) << false << badCrc;
        // A nibble above 9 in a date field gives BadBcd; valid BCD that is no real date gives
        // BadDateTime.
        QTest::newRow("month 0x1A") << Mutation([](Block& b) { b[5] = 0x1A; }) << true << badBcd;
        QTest::newRow("year 0xA0") << Mutation([](Block& b) { b[4] = 0xA0; }) << true << badBcd;
        QTest::newRow("second 0x5F") << Mutation([](Block& b) { b[9] = 0x5F; }) << true << badBcd;
        QTest::newRow("month 0") << Mutation([](Block& b) { b[5] = 0x00; }) << true << badDate;
        QTest::newRow("month 13") << Mutation([](Block& b) { b[5] = 0x13; }) << true << badDate;
        QTest::newRow("31 November") << Mutation([](Block& b) {
            b[5] = 0x11;
            b[6] = 0x31;
        }) << true << badDate;
        QTest::newRow("day 0") << Mutation([](Block& b) { b[6] = 0x00; }) << true << badDate;
        QTest::newRow("hour 24") << Mutation([](Block& b) { b[7] = 0x24; }) << true << badDate;
        QTest::newRow("minute 60") << Mutation([](Block& b) { b[8] = 0x60; }) << true << badDate;
        QTest::newRow("29 February 2027") << Mutation([](Block& b) {
            b[4] = 0x27;
            b[5] = 0x02;
            b[6] = 0x29;
        }) << true << badDate;
    }
    void rejects() {
        QFETCH(Mutation, mutate);
        QFETCH(bool, reseal);
        QFETCH(int, status);
        Block b = Sample();
        mutate(b);
        if (reseal)
            Reseal(b);
        QCOMPARE(int(DecodeBlock(b, b.size()).status), status);
    }

    void crcWithEqualBytesPassesEitherWay() {
        // Search a block whose CRC has two equal bytes: then byte order cannot matter.
        Block b = Sample();
        // Bytes 60–61 hold the 24th level word, which a three-sensor record ignores, so all 65536
        // values can be tried to steer the CRC.
        for (int v = 0; v < 65536; ++v) {
            b[60] = static_cast<uint8_t>(v & 0xFF);
            b[61] = static_cast<uint8_t>(v >> 8);
            const uint16_t crc = CalcCrc16(b, 62);
            if ((crc & 0xFF) == (crc >> 8)) {
                b[62] = b[63] = static_cast<uint8_t>(crc & 0xFF);
                QCOMPARE(DecodeBlock(b, b.size()).status, BlockStatus::Ok);
                return;
            }
        }
        QFAIL("no such block found");
    }

    void truncated_data() {
        QTest::addColumn<int>("received");
        QTest::newRow("nothing") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("63 bytes") << 63;
    }
    void truncated() {
        QFETCH(int, received);
        const Block b = Sample();
        // Decoding looks only at what arrived, even though the buffer holds more.
        QCOMPARE(DecodeBlock(b, static_cast<size_t>(received)).status, BlockStatus::Truncated);
        // A span shorter than the count is limited to the span, so a count of 64 here still means
        // too few bytes.
        QCOMPARE(DecodeBlock(std::span<const uint8_t>(b.data(), static_cast<size_t>(received)), 64)
                     .status,
                 BlockStatus::Truncated);
    }

    void sensorCounts_data() {
        QTest::addColumn<int>("sensCnt");
        QTest::addColumn<int>("levels");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("24") << 24 << 24;
        QTest::newRow("30 keeps 24 levels") << 30 << 24;
        QTest::newRow("255 keeps 24 levels") << 255 << 24;
    }
    void sensorCounts() {
        QFETCH(int, sensCnt);
        QFETCH(int, levels);
        Block b = Sample();
        // The sensor count is kept as given, but no more than 24 levels are decoded.
        b[11] = static_cast<uint8_t>(sensCnt);
        for (size_t i = 0; i < 24; ++i) { // every level word carries 1.0 deg C
            b[14 + 2 * i] = 0x00;
            b[15 + 2 * i] = 0x01;
        }
        Reseal(b);
        const auto res = DecodeBlock(b, b.size());
        QCOMPARE(res.status, BlockStatus::Ok);
        QCOMPARE(res.record.sensCnt, sensCnt);
        for (int i = 0; i < kMaxLevels; ++i)
            QCOMPARE(res.record.t[static_cast<size_t>(i)].has_value(), i < levels);
    }

    void noValueWords() {
        Block b = Sample();
        b[12] = 0x00; // TDev = 0x8000
        b[13] = 0x80;
        Reseal(b);
        const auto res = DecodeBlock(b, b.size());
        QCOMPARE(res.status, BlockStatus::Ok);
        // 0x8000 in the device temperature word decodes as no value and leaves the other fields
        // alone.
        QVERIFY(!res.record.tDev);
        QCOMPARE(res.record.podvN, 5);
        b[10] = 0xFF; // the last suspension number the byte can carry
        Reseal(b);
        // 0xFF plus one gives 256, so the decoded number exceeds what the byte holds.
        QCOMPARE(DecodeBlock(b, b.size()).record.podvN, 256);
    }

    void temperatureWords_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<double>("value");
        QTest::newRow("25.5") << 0x1980 << 25.5;
        QTest::newRow("-0.5") << 0xFF80 << -0.5;
        // 0x8000 is taken for no value, so the most negative temperature is 0x8001, −32767 / 256 ≈
        // −127.996 °C.
        QTest::newRow("most negative") << 0x8001 << -32767 / 256.0;
        QTest::newRow("most positive") << 0x7FFF << 32767 / 256.0;
    }
    void temperatureWords() {
        QFETCH(int, word);
        QFETCH(double, value);
        QCOMPARE(DecodeTemperature(static_cast<uint16_t>(word)), std::optional<double>(value));
        // Encoding gives back the same word, so these values round-trip exactly.
        QCOMPARE(int(EncodeTemperature(value)), word);
    }
};

QTEST_APPLESS_MAIN(TestRecordBlock)
#include "tst_recordblock.moc"
