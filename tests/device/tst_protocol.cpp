/*
 * Checks the byte-level protocol helpers on their own, with no link: the CRC8 and CRC16 routines,
 * the request encoders, BCD conversion and the decoders of parameter, clock and correction
 * replies. Encoders fill a kFrameSize buffer and return the frame length, and frames() then lets
 * AppendCheckByte add a check byte where the row asks for one. Decoders take a buffer plus the
 * count actually received and return an empty std::optional when that count or the content cannot
 * stand for a value. Each _data slot builds rows that QFETCH hands to the slot of the same name.
 */
#include "device/bcd.h"
#include "device/crc16.h"
#include "device/crc8.h"
#include "device/protocol.h"

#include <QtTest>

using namespace rof2;

namespace {

// Copies the first n bytes so frames compare as readable hex strings.
QByteArray Bytes(std::span<const uint8_t> b, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(n));
}

std::vector<uint8_t> FromHex(const char* hex) {
    // fromHex skips characters that are not hex digits, so spaces in the literals only group the
    // bytes.
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex));
    return {raw.begin(), raw.end()};
}

using Encoder = std::function<size_t(std::span<uint8_t, kFrameSize>)>;

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    void checkValues() {
        const QByteArray digits("123456789");
        const auto* p = reinterpret_cast<const uint8_t*>(digits.constData());
        // Known answers for the nine digits with these polynomial arguments.
        QCOMPARE(CalcCrc8({p, 9}, 9, 0x18), uint8_t{0xA1});
        QCOMPARE(CalcCrc16({p, 9}, 9, 0xA001), uint16_t{0x4B37});
        // The table-driven path and the shift-register path agree for every byte value.
        for (int b = 0; b < 256; ++b) {
            // Pairing b with 255 − b puts every byte value in both the first and the second
            // position over the loop.
            const uint8_t v[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b)};
            // A bit-at-a-time reference starting from 0: the feedback bit is the low bit of crc
            // XOR data; when it is set, 0x18 is folded in before the right shift and the bit
            // re-enters at the top.
            uint8_t crc = 0;
            for (uint8_t byte : v) {
                for (int i = 0; i < 8; ++i) {
                    const bool fb = ((crc ^ byte) & 1) != 0;
                    if (fb)
                        crc ^= 0x18;
                    crc >>= 1;
                    if (fb)
                        crc |= 0x80;
                    byte >>= 1;
                }
            }
            // Agreement for all pairs also shows that CalcCrc8 starts from 0, as the reference
            // does.
            QCOMPARE(CalcCrc8(v, 2, 0x18), crc);
        }
        // Crc16Step is what CalcCrc16 folds, byte by byte.
        uint16_t crc = 0xFFFF;
        for (int i = 0; i < 9; ++i)
            Crc16Step(p[i], 0xA001, crc);
        // Folding from 0xFFFF matches CalcCrc16, so that is its initial value.
        QCOMPARE(crc, uint16_t{0x4B37});
        // The count never reaches past the data.
        QCOMPARE(CalcCrc8({p, 3}, 200, 0x18), CalcCrc8({p, 3}, 3, 0x18));
    }

    void frames_data() {
        QTest::addColumn<Encoder>("encode");
        QTest::addColumn<bool>("appendCheck");
        QTest::addColumn<QByteArray>("wire");
        // Rows with appendCheck get one check byte after the encoder's output, so 81 becomes 81
        // 2D; memory reads already end in their own last byte and get none.
        QTest::newRow("read parameters")
            << Encoder(EncodeReadParams) << true << QByteArray::fromHex("812D");
        QTest::newRow("read clock")
            << Encoder(EncodeReadClock) << true << QByteArray::fromHex("86AE");
        QTest::newRow("clear memory")
            << Encoder(EncodeClearMemory) << true << QByteArray::fromHex("3041");
        QTest::newRow("finish clear")
            << Encoder(EncodeFinishClear) << true << QByteArray::fromHex("897647");
        // The address goes low byte first, then the count: 64 bytes at 64 is 40 00 40.
        QTest::newRow("memory at 64") << Encoder([](auto r) { return EncodeReadMemory(r, 64, 64); })
                                      << false << QByteArray::fromHex("20400040F8");
        QTest::newRow("memory at 0x7FC0")
            << Encoder([](auto r) { return EncodeReadMemory(r, 0x7FC0, 64); }) << false
            << QByteArray::fromHex("20C07F4034");
        // The correction is one signed byte in two's complement, so −5 goes out as FB.
        QTest::newRow("correction 0") << Encoder([](auto r) { return EncodeWriteCorrection(r, 0); })
                                      << true << QByteArray::fromHex("8700BE");
        QTest::newRow("correction -5")
            << Encoder([](auto r) { return EncodeWriteCorrection(r, -5); }) << true
            << QByteArray::fromHex("87FBEA");
        // Set clock sends 85, then BCD hour, minute, second, day, month and two-digit year, a
        // weekday byte counting Monday as 0, and the check byte.
        QTest::newRow("set clock Monday 14.12.2026 13:05:07") << Encoder([](auto r) {
            return EncodeSetClock(r, DeviceDateTime{2026, 12, 14, 13, 5, 7, 0});
        }) << true << QByteArray::fromHex("851305071412260065");
        // Only the last two year digits fit, so 2100 goes as 00; 1 January 2100 is a Friday, sent
        // as 04.
        QTest::newRow("set clock year 2100 sends 00, Friday") << Encoder([](auto r) {
            return EncodeSetClock(r, DeviceDateTime{2100, 1, 1, 0, 0, 0, 0});
        }) << true << QByteArray::fromHex("85000000010100047E");
    }
    void frames() {
        QFETCH(Encoder, encode);
        QFETCH(bool, appendCheck);
        QFETCH(QByteArray, wire);
        std::array<uint8_t, kFrameSize> req;
        req.fill(0xEE); // stale bytes must not leak into a frame
        size_t n = encode(req);
        if (appendCheck)
            n = AppendCheckByte(req, n);
        QCOMPARE(Bytes(req, n).toHex(' '), wire.toHex(' '));
    }

    // An empty frame and a full 64-byte frame come back unchanged; a 63-byte frame grows by one.
    void checkByteOnlyForShortFrames() {
        std::array<uint8_t, kFrameSize> req{};
        QCOMPARE(AppendCheckByte(req, 0), size_t{0});
        QCOMPARE(AppendCheckByte(req, 64), size_t{64});
        QCOMPARE(AppendCheckByte(req, 63), size_t{64});
        // The check byte is the bitwise complement of CRC8 over the bytes before it.
        QCOMPARE(req[63], static_cast<uint8_t>(~CalcCrc8(req, 63)));
    }

    void bcd_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value"); // what the output holds afterwards (start: 77)
        QTest::newRow("00") << 0x00 << true << 0;
        QTest::newRow("59") << 0x59 << true << 59;
        QTest::newRow("99") << 0x99 << true << 99;
        // For 0x1A the tens digit is written as 10 before the bad units digit is seen; with a bad
        // tens digit nothing is written.
        QTest::newRow("low nibble A keeps the tens") << 0x1A << false << 10;
        QTest::newRow("high nibble A leaves the output") << 0xA1 << false << 77;
        QTest::newRow("FF") << 0xFF << false << 77;
    }
    void bcd() {
        QFETCH(int, byte);
        QFETCH(bool, ok);
        QFETCH(int, value);
        uint8_t out = 77;
        QCOMPARE(FromBcd(static_cast<uint8_t>(byte), out), ok);
        QCOMPARE(int(out), value);
    }

    void toBcd() {
        uint8_t out = 0;
        QVERIFY(ToBcd(59, out));
        QCOMPARE(out, uint8_t{0x59});
        QVERIFY(ToBcd(0, out));
        QCOMPARE(out, uint8_t{0x00});
        QVERIFY(!ToBcd(100, out)); // flagged; only the low byte is packed
        // 100 splits into tens 10 and units 0, so the high nibble holds A.
        QCOMPARE(out, uint8_t{0xA0});
    }

    void params_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("T");
        QTest::addColumn<double>("U");
        QTest::addColumn<double>("C");
        // Nine bytes decode; eight or none give no value.
        QTest::newRow("charging") << QByteArray::fromHex("00000000FF9A100500") << true << -1.0
                                  << 4.25 << 0.5;
        QTest::newRow("not charging")
            << QByteArray::fromHex("000000801A100E0000") << true << 26.5 << 3.6 << 0.0;
        QTest::newRow("eight bytes")
            << QByteArray::fromHex("000000801A100E00") << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("nothing") << QByteArray() << false << 0.0 << 0.0 << 0.0;
    }
    void params() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        std::array<uint8_t, kFrameSize> buf;
        buf.fill(0x11); // stale bytes of an earlier reply
        std::copy(reply.begin(), reply.end(), buf.begin());
        // The received count, not the buffer size, bounds what is read, so the 0x11 filler cannot
        // complete a short reply.
        const auto p = DecodeParams(buf, static_cast<size_t>(reply.size()));
        QCOMPARE(p.has_value(), ok);
        if (!ok)
            return;
        QTEST(p->T, "T");
        QTEST(p->U, "U");
        QTEST(p->C, "C");
    }

    void clockReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        // The date and time the reply stands for, when it is accepted.
        QTest::addColumn<QDateTime>("time");
        const auto at = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
        };
        // Reply layout: a leading 00, BCD hour, minute, second, day, month and year, a weekday
        // byte and the signed correction; the eight- and ten-byte rows show that only nine bytes
        // are accepted.
        QTest::newRow("Monday 14.12.2026 13:05:07, correction -5")
            << QByteArray::fromHex("001305071412260 0FB") << true << at(2026, 12, 14, 13, 5, 7);
        QTest::newRow("eight bytes")
            << QByteArray::fromHex("0013050714122600") << false << QDateTime();
        QTest::newRow("ten bytes")
            << QByteArray::fromHex("001305071412260 0FB00") << false << QDateTime();
        // A bad nibble is decoded as FromBcd leaves the field: the units are
        // dropped when they are bad, the field stays 0 when the tens are.
        QTest::newRow("bad units of the minute")
            << QByteArray::fromHex("00130A071412260 0FB") << true << at(2026, 12, 14, 13, 0, 7);
        // Second 0x1F keeps only its tens digit, 10.
        QTest::newRow("bad units of the second")
            << QByteArray::fromHex("0013051F1412260 0FB") << true << at(2026, 12, 14, 13, 5, 10);
        QTest::newRow("bad tens of the hour")
            << QByteArray::fromHex("00B305071412260 0FB") << true << at(2026, 12, 14, 0, 5, 7);
        QTest::newRow("bad units of the month")
            << QByteArray::fromHex("00130507141A260 0FB") << true << at(2026, 10, 14, 13, 5, 7);
        // Year 0x2F keeps 20, read as 2000 + 20 = 2020.
        QTest::newRow("bad units of the year")
            << QByteArray::fromHex("0013050714122F0 0FB") << true << at(2020, 12, 14, 13, 5, 7);
        // Only what cannot be a date or time rejects the reply.
        QTest::newRow("bad tens of the month give month 0")
            << QByteArray::fromHex("0013050714C2260 0FB") << false << QDateTime();
        QTest::newRow("bad tens of the day give day 0")
            << QByteArray::fromHex("00130507F412260 0FB") << false << QDateTime();
        // 0x3D keeps tens 3, giving day 30, which February never has.
        QTest::newRow("bad units of the day give day 30 of February")
            << QByteArray::fromHex("001305073D02260 0FB") << false << QDateTime();
        QTest::newRow("bad units of minute 6x give minute 60")
            << QByteArray::fromHex("00136E071412260 0FB") << false << QDateTime();
        QTest::newRow("month 13") << QByteArray::fromHex("001305071413260 0FB") << false
                                  << QDateTime();
        QTest::newRow("31 November")
            << QByteArray::fromHex("001305073111260 0FB") << false << QDateTime();
        // 2028 is a leap year, so 29 February is accepted; 2027 is not.
        QTest::newRow("29 February 2028")
            << QByteArray::fromHex("001305072902280 000") << true << at(2028, 2, 29, 13, 5, 7);
        QTest::newRow("29 February 2027")
            << QByteArray::fromHex("001305072902270 000") << false << QDateTime();
        QTest::newRow("hour 24") << QByteArray::fromHex("002405071412260 0FB") << false
                                 << QDateTime();
        QTest::newRow("second 60")
            << QByteArray::fromHex("001305601412260 0FB") << false << QDateTime();
    }
    void clockReply() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QDateTime, time);
        std::array<uint8_t, kFrameSize> buf{};
        std::copy(reply.begin(), reply.end(), buf.begin());
        const auto c = DecodeClockReply(buf, static_cast<size_t>(reply.size()));
        QCOMPARE(c.has_value(), ok);
        if (!ok)
            return;
        const DeviceDateTime t = c->time;
        QCOMPARE(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)), time);
        // The correction is reply byte 8 read as a signed byte.
        QCOMPARE(int(c->correction), int(static_cast<int8_t>(reply.at(8))));
    }

    void clockReplyFields() {
        const auto raw = FromHex("00130507141226 00FB");
        const auto c = DecodeClockReply(raw, raw.size());
        QVERIFY(c);
        QCOMPARE(c->time, (DeviceDateTime{2026, 12, 14, 13, 5, 7, 0}));
        // The weekday byte as sent and the one computed from the date both give 0 for this Monday.
        QCOMPARE(int(c->weekday), 0);
        QCOMPARE(int(c->correction), -5);
        QCOMPARE(c->time.Weekday(), 0);
    }

    void correctionEcho() {
        const auto raw = FromHex("00FB");
        // The echo is the second byte as a signed value; a one-byte reply gives none.
        QCOMPARE(DecodeCorrectionEcho(raw, 2), std::optional<int8_t>(-5));
        QCOMPARE(DecodeCorrectionEcho(raw, 1), std::optional<int8_t>());
    }
};

// No application object is created, since none of these tests needs one.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
