// The logger model answering request frames byte for byte, clearing its
// memory, keeping and drifting its clock, and its injected faults.
#include "simtesthelpers.h"

#include "device/protocol.h"
#include "device/recordblock.h"
#include "simulator/loggermodel.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace rof2;
using namespace rof2::sim;
using simtest::Bytes;
using simtest::Framed;
using simtest::ToBytes;

// QtTest can only keep a type in a data column once it is declared as a metatype;
// corruptBlocks_data stores the indices of the blocks to damage as a std::vector<int>.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Fills memory with bytes that depend on the address, so a reply shows which address it was read
// from. For example, address 64 gives (64 * 7 + 3) & 0xFF = 451 & 255 = 0xC3. Because 7 is odd,
// the 256 addresses of any aligned 256-byte span all get different bytes.
uint8_t PatternByte(uint32_t address) {
    return static_cast<uint8_t>((address * 7 + 3) & 0xFF);
}

// The bytes a memory read starting at this address should return. Addresses wrap modulo 32768, so
// Pattern(0x7FFE, 4) covers 0x7FFE, 0x7FFF, 0x0000 and 0x0001, matching the wrap rows in
// frames_data.
QByteArray Pattern(uint32_t address, int length) {
    QByteArray a;
    for (int i = 0; i < length; ++i)
        a.append(static_cast<char>(PatternByte((address + static_cast<uint32_t>(i)) % 32768)));
    return a;
}

// A record with fixed contents whose number the caller chooses. Writing it with SetRecord makes
// that block decode as Ok, so a later clear or corruption fault has something to change.
RecordBlock SampleRecord(uint32_t recN) {
    RecordBlock r;
    r.dateTime = DeviceDateTime{2026, 11, 30, 6, 0, 0, 0};
    r.recN = recN;
    r.podvN = 12;
    r.sensCnt = 4;
    r.tDev = 19.5;
    r.t[0] = 8.25;
    r.t[1] = -0.5;
    r.t[3] = 11.0;
    return r;
}

// Device minus host time in seconds.
double OffsetSeconds(const LoggerModel& m, const QDateTime& host) {
    // A positive result means the device is ahead of the host. msecsTo counts from host to device,
    // and dividing by 1000.0 keeps the fraction of a second that the drift checks need.
    return host.msecsTo(m.DeviceTime()) / 1000.0;
}

} // namespace

// QtTest calls init() before each test slot. Every slot therefore starts with a new model, the
// host clock at 13:05:07, patterned memory and correction -5.
class TestLoggerModel : public QObject {
    Q_OBJECT

    simtest::ManualClock clock_;
    // Rebuilt in each init() so that fault settings, the exchange count and a cleared memory never
    // carry over from one test to the next.
    std::unique_ptr<LoggerModel> model_;

    // Returns nullopt when the model gives no reply at all. An answered request whose reply is
    // empty, such as a zero-length read, still returns a value.
    std::optional<QByteArray> Send(const QByteArray& frame) {
        auto reply = model_->HandleRequest(Bytes(frame));
        if (!reply)
            return std::nullopt;
        return ToBytes(*reply);
    }

    // Sends the read-clock frame (0x86 followed by its check byte). It returns nullopt if the
    // logger stays silent or if DecodeClockReply rejects the reply.
    std::optional<ClockReply> ReadClock() {
        const auto reply = Send(QByteArray::fromHex("86AE"));
        if (!reply)
            return std::nullopt;
        return DecodeClockReply(Bytes(*reply), static_cast<size_t>(reply->size()));
    }

private slots:
    // The pattern makes memory look neither erased nor full of records. The temperature, voltage,
    // charge current and -5 correction are the values the "read parameters" and "read clock" rows
    // expect.
    void init() {
        clock_.now = QDateTime(QDate(2026, 12, 14), QTime(13, 5, 7), Qt::UTC);
        model_ = std::make_unique<LoggerModel>(clock_.Function());
        for (uint32_t a = 0; a < kMemorySize; ++a)
            model_->Memory()[a] = PatternByte(a);
        model_->temperature = -1.0;
        model_->voltage = 4.25;
        model_->chargeCurrent = 0.5;
        model_->SetCorrection(-5);
    }

    // Builds its own model without init's setup. A new logger starts with every record block
    // empty, its clock equal to the host's time, and correction 0.
    void freshModelHasErasedMemory() {
        LoggerModel fresh(clock_.Function());
        for (int i = 0; i < kBlockCount; ++i) {
            const auto at = kFirstBlockAddress + static_cast<size_t>(i) * kBlockSize;
            QCOMPARE(
                DecodeBlock(std::span(fresh.Memory()).subspan(at, kBlockSize), kBlockSize).status,
                BlockStatus::NoRecord);
        }
        QCOMPARE(fresh.DeviceTime(), clock_.now);
        QCOMPARE(fresh.Correction(), int8_t(0));
    }

    // Each row gives one request and either the exact reply expected or no reply at all. row()
    // marks the request as answered and silent() marks it as ignored.
    void frames_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("reply");
        const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
        const auto row = [](const char* name, const QByteArray& req, const QByteArray& rep) {
            QTest::newRow(name) << req << true << rep;
        };
        const auto silent = [](const char* name, const QByteArray& req) {
            QTest::newRow(name) << req << false << QByteArray();
        };
        // Host clock Monday 14.12.2026 13:05:07, correction -5, T -1.0, U 4.25, C 0.5.
        const QByteArray now = hex("0013050714122600FB");

        row("read parameters", hex("812D"), hex("00000000FF9A100500"));
        row("read clock", hex("86AE"), now);
        row("clear memory", hex("3041"), hex("00"));
        silent("finish clear", hex("897647"));
        // A memory read frame is command 0x20, address low byte, address high byte, length, then
        // the check byte, as the Framed rows below build it. Here it reads 64 bytes at address 64.
        row("memory at 64", hex("20400040F8"), Pattern(64, 64));
        row("memory at 0x7FC0", hex("20C07F4034"), Pattern(0x7FC0, 64));
        // Reads below the first record block are still answered, so the model does not limit reads
        // to the record area.
        row("memory below the first block", Framed({0x20, 0x00, 0x00, 0x40}), Pattern(0, 64));
        row("memory across the end wraps", Framed({0x20, 0xFE, 0x7F, 0x04}), Pattern(0x7FFE, 4));
        // The address 0x8040 is answered as 0x0040, because the address is taken modulo 32 KiB.
        row("memory above 32 KiB wraps", Framed({0x20, 0x40, 0x80, 0x08}), Pattern(0x40, 8));
        // A length of 0xC8 (200) is cut to 64 bytes, one frame's worth.
        row("memory longer than a frame", Framed({0x20, 0x40, 0x00, 0xC8}), Pattern(64, 64));
        // Length 0 is answered, but with an empty reply. The frames test can tell this case apart
        // from a silent one.
        row("memory of length 0", Framed({0x20, 0x40, 0x00, 0x00}), QByteArray());
        // A correction write is answered with 0x00 followed by the value just written.
        row("write correction 0", hex("8700BE"), hex("0000"));
        row("write correction -5", hex("87FBEA"), hex("00FB"));
        row("write correction 127", Framed({0x87, 0x7F}), hex("007F"));
        // A set-clock request carries BCD hour, minute, second, day, month, year and weekday.
        row("set clock to the host's time", hex("851305071412260065"), now);
        // The reply is the clock before the setting.
        row("set clock to Friday 01.01.2027 00:00:00",
            Framed({0x85, 0x00, 0x00, 0x00, 0x01, 0x01, 0x27, 0x04}), now);
        // The hour byte 0x24 is out of range and 31 April does not exist. Both requests are still
        // answered with the current clock; this test checks only that reply.
        row("set clock to hour 24 keeps the clock",
            Framed({0x85, 0x24, 0x00, 0x00, 0x01, 0x01, 0x27, 0x04}), now);
        row("set clock to 31.04. keeps the clock",
            Framed({0x85, 0x10, 0x00, 0x00, 0x31, 0x04, 0x27, 0x04}), now);
        // 0x1A is not BCD, since its low digit A is above 9.
        row("set clock with a bad BCD byte keeps the clock",
            Framed({0x85, 0x10, 0x1A, 0x00, 0x01, 0x01, 0x27, 0x04}), now);
        silent("parameters, wrong check byte", hex("812C"));
        silent("parameters, check byte not complemented", hex("81D2"));
        silent("clock, wrong check byte", hex("86AF"));
        silent("memory, wrong check byte", hex("20400040F9"));
        silent("correction, wrong check byte", hex("8700BF"));
        // Each command needs its exact length. One byte too many or too few means no answer, even
        // when the check byte is right.
        silent("parameters with an extra byte", Framed({0x81, 0x00}));
        silent("correction without its value", Framed({0x87}));
        silent("set clock one field short", Framed({0x85, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26}));
        silent("memory read without length", Framed({0x20, 0x40, 0x00}));
        silent("unknown command", Framed({0x42}));
        silent("command byte alone", hex("81"));
        silent("empty frame", QByteArray());
        // The 65 zero bytes put a valid parameters request past 64 bytes, so the oversized frame
        // as a whole goes unanswered.
        silent("frame longer than 64 bytes", QByteArray(65, '\0') + Framed({0x81}));
    }

    // Whether the model answers or not, every request counts as exactly one exchange on the fresh
    // model. Comparing the hex forms makes a failing row show which bytes differ.
    void frames() {
        QFETCH(QByteArray, request);
        QFETCH(bool, answered);
        QFETCH(QByteArray, reply);
        const auto got = Send(request);
        QCOMPARE(got.has_value(), answered);
        if (answered)
            QCOMPARE(got->toHex(' '), reply.toHex(' '));
        QCOMPARE(model_->exchanges(), 1);
    }

    // 0x0C is 12. The value written must be both held by the model and reported in the clock
    // reply.
    void correctionWriteIsHeld() {
        QVERIFY(Send(Framed({0x87, 0x0C})));
        QCOMPARE(model_->Correction(), int8_t(12));
        const auto c = ReadClock();
        QVERIFY(c);
        QCOMPARE(c->correction, int8_t(12));
    }

    // Memory is cleared only when a valid finish, with the 0x76 key byte and a good check byte,
    // immediately follows a clear. Any frame in between, even a valid parameters read, or a finish
    // sent first, cancels it. A second clear just before the finish is harmless, and a finish
    // after the memory is cleared leaves it cleared.
    void clearSequence_data() {
        QTest::addColumn<QByteArrayList>("frames");
        QTest::addColumn<bool>("cleared");
        const QByteArray clear = QByteArray::fromHex("3041");
        const QByteArray finish = QByteArray::fromHex("897647");
        QTest::newRow("clear alone") << QByteArrayList{clear} << false;
        QTest::newRow("finish alone") << QByteArrayList{finish} << false;
        QTest::newRow("clear, finish") << QByteArrayList{clear, finish} << true;
        QTest::newRow("clear twice, finish") << QByteArrayList{clear, clear, finish} << true;
        QTest::newRow("finish, clear") << QByteArrayList{finish, clear} << false;
        QTest::newRow("clear, parameters, finish")
            << QByteArrayList{clear, QByteArray::fromHex("812D"), finish} << false;
        QTest::newRow("clear, finish with another key")
            << QByteArrayList{clear, Framed({0x89, 0x75})} << false;
        QTest::newRow("clear, finish with a bad check byte")
            << QByteArrayList{clear, QByteArray::fromHex("897648")} << false;
        QTest::newRow("clear, finish, finish again")
            << QByteArrayList{clear, finish, finish} << true;
    }

    // Twenty records are written first, so an unwanted clear would show up in the byte-for-byte
    // comparison with the snapshot.
    void clearSequence() {
        QFETCH(QByteArrayList, frames);
        QFETCH(bool, cleared);
        for (int i = 0; i < 20; ++i)
            model_->SetRecord(i, SampleRecord(static_cast<uint32_t>(i + 1)));
        const auto before = model_->Memory();
        for (const QByteArray& f : frames)
            Send(f);
        if (!cleared) {
            QVERIFY(model_->Memory() == before);
            return;
        }
        // Clearing sets every byte to 0xFF, including the bytes below the first block.
        for (uint8_t b : model_->Memory())
            QCOMPARE(b, uint8_t(0xFF));
        // What the import then reads: 511 blocks, none holding a record.
        for (int i = 0; i < kBlockCount; ++i) {
            // Each block address fits in 16 bits, since memory is 32 KiB, and it is sent low byte
            // first.
            const auto addr = static_cast<uint16_t>(kFirstBlockAddress + i * kBlockSize);
            const auto reply = Send(Framed(
                {0x20, static_cast<uint8_t>(addr & 0xFF), static_cast<uint8_t>(addr >> 8), 0x40}));
            QVERIFY(reply);
            QCOMPARE(DecodeBlock(Bytes(*reply), static_cast<size_t>(reply->size())).status,
                     BlockStatus::NoRecord);
        }
    }

    // Indices -1 and kBlockCount are ignored. The last valid index writes the block that ends
    // exactly at kMemorySize.
    void setBlockOutsideTheRecordsChangesNothing() {
        const auto before = model_->Memory();
        model_->SetRecord(-1, SampleRecord(1));
        model_->SetRecord(kBlockCount, SampleRecord(1));
        QVERIFY(model_->Memory() == before);
        model_->SetRecord(kBlockCount - 1, SampleRecord(7));
        const auto last = std::span(model_->Memory()).subspan(kMemorySize - kBlockSize);
        const auto decoded = DecodeBlock(last, kBlockSize);
        QCOMPARE(decoded.status, BlockStatus::Ok);
        QCOMPARE(decoded.record.recN, 7u);
    }

    void clockSetAndReadBack() {
        model_->SetCorrection(0); // an exact clock: -5 would lose 30 us in these 3 s
        // Sunday 28.02.2027 23:59:58, then three seconds pass: Monday 01.03. 00:00:01.
        // Sent with a wrong weekday (Thursday): the logger works it out from the date.
        const auto set = Send(Framed({0x85, 0x23, 0x59, 0x58, 0x28, 0x02, 0x27, 0x03}));
        QVERIFY(set);
        const auto before = DecodeClockReply(Bytes(*set), static_cast<size_t>(set->size()));
        QVERIFY(before); // the clock as it stood when the setting arrived
        QCOMPARE(before->time, (DeviceDateTime{2026, 12, 14, 13, 5, 7, 0}));
        QCOMPARE(before->weekday, uint8_t(0));
        // One second later the clock reads the set 23:59:58 plus one. Weekday 6 is Sunday here, in
        // the same numbering where Monday read back as 0.
        clock_.now = clock_.now.addSecs(1);
        const auto now = ReadClock();
        QVERIFY(now);
        QCOMPARE(now->time, (DeviceDateTime{2027, 2, 28, 23, 59, 59, 0}));
        QCOMPARE(now->weekday, uint8_t(6));

        // Two more seconds cross midnight and the month end, because February 2027 has 28 days.
        // The result is 01.03 00:00:01 and the weekday wraps to 0.
        clock_.now = clock_.now.addSecs(2);
        const auto c = ReadClock();
        QVERIFY(c);
        QCOMPARE(c->time, (DeviceDateTime{2027, 3, 1, 0, 0, 1, 0}));
        QCOMPARE(c->weekday, uint8_t(0));
        QCOMPARE(c->correction, int8_t(0));
    }

    void clockCountsWholeSecondsFromTheSet() {
        // Set while the host is 700 ms into its second: the logger starts its second afresh.
        model_->SetCorrection(0);
        clock_.now = clock_.now.addMSecs(700);
        // The clock is set to 10:00:00 on 01.06.2027. After 999 ms it still shows 10:00:00 and at
        // exactly 1000 ms it shows 10:00:01, even though the host's own second changed 300 ms
        // after the setting.
        QVERIFY(Send(Framed({0x85, 0x10, 0x00, 0x00, 0x01, 0x06, 0x27, 0x01})));
        clock_.now = clock_.now.addMSecs(999);
        QCOMPARE(ReadClock()->time, (DeviceDateTime{2027, 6, 1, 10, 0, 0, 0}));
        clock_.now = clock_.now.addMSecs(1);
        QCOMPARE(ReadClock()->time, (DeviceDateTime{2027, 6, 1, 10, 0, 1, 0}));
    }

    // Unlike a frame, SetDeviceTime keeps the 250 ms, and the clock then advances one hour for
    // each host hour.
    void setDeviceTimeKeepsMilliseconds() {
        model_->SetCorrection(0);
        const QDateTime t(QDate(2030, 5, 6), QTime(7, 8, 9, 250), Qt::UTC);
        model_->SetDeviceTime(t);
        QCOMPARE(model_->DeviceTime(), t);
        clock_.now = clock_.now.addSecs(3600);
        QCOMPARE(model_->DeviceTime(), t.addSecs(3600));
    }

    // DriftSecondsPerDay adds base to correction times 0.17578125. For example, -128 * 0.17578125
    // = -22.5, plus 0.5.
    void driftPerUnit() {
        // One unit: 4 periods of 32768 Hz per minute, 4 * 1440 / 32768 s a day.
        QCOMPARE(LoggerModel::DriftSecondsPerDay(1, 0), 0.17578125);
        QCOMPARE(LoggerModel::DriftSecondsPerDay(-128, 0.5), 0.5 - 22.5);
    }

    // Examples: +10 gives 1.7578125 s a day; -128 gives -22.5 s a day, so -45 s over two days; a
    // base of -1.7578125 plus correction 10 gives zero.
    void drift_data() {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("correction");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("seconds");
        QTest::newRow("exact crystal") << 0.0 << 0 << 30 << 0.0;
        QTest::newRow("crystal loses 1 s a day") << -1.0 << 0 << 10 << -10.0;
        QTest::newRow("crystal gains 2.5 s a day") << 2.5 << 0 << 4 << 10.0;
        QTest::newRow("correction +10 speeds up") << 0.0 << 10 << 1 << 1.7578125;
        QTest::newRow("correction -128 slows down") << 0.0 << -128 << 2 << -45.0;
        QTest::newRow("correction cancels the crystal") << -1.7578125 << 10 << 5 << 0.0;
    }

    // SetDeviceTime is called after the correction is set, so the offset starts at zero and then
    // grows only through drift. A tolerance of 2 ms covers rounding.
    void drift() {
        QFETCH(double, base);
        QFETCH(int, correction);
        QFETCH(int, days);
        QFETCH(double, seconds);
        model_->baseDriftSecondsPerDay = base;
        model_->SetCorrection(static_cast<int8_t>(correction));
        model_->SetDeviceTime(clock_.now);
        clock_.now = clock_.now.addDays(days);
        QVERIFY(std::abs(OffsetSeconds(*model_, clock_.now) - seconds) < 0.002);
    }

    // On the first day the offset stays zero. Correction 100 then gains 100 * 0.17578125 =
    // 17.578125 s in one day. After going back to 0 the offset stays there, so a correction change
    // keeps the time already gained.
    void correctionChangeKeepsTheTimeGained() {
        model_->SetCorrection(0);
        model_->SetDeviceTime(clock_.now);
        clock_.now = clock_.now.addDays(1);
        QVERIFY(Send(Framed({0x87, 100})));
        clock_.now = clock_.now.addDays(1);
        QVERIFY(std::abs(OffsetSeconds(*model_, clock_.now) - 17.578125) < 0.002);
        QVERIFY(Send(Framed({0x87, 0})));
        clock_.now = clock_.now.addDays(3);
        QVERIFY(std::abs(OffsetSeconds(*model_, clock_.now) - 17.578125) < 0.002);
    }

    // The host derives a correction from the drift it sees and writes it; with the
    // model's sign that correction must bring the drift back toward zero.
    void proposedCorrectionCancelsDrift_data() {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("proposed");
        // A trace of the first row: about -9.7 s after a week reads as 10 whole seconds behind. 10
        // * 60 * 32768 / (4 * 604800) ≈ 8.13, which rounds to 8. In the third row, 0.5 + 40 *
        // 0.17578125 ≈ 7.53 s a day gives about 15 s ahead over two days. -15 * 60 * 32768 / (4 *
        // 172800) + 40 ≈ -2.67, which rounds to -3.
        QTest::newRow("about 10 s behind in a week") << -9.7 / 7 << 0 << 7 << 8;
        QTest::newRow("about 3 s ahead in a day, correction 5")
            << 3.3 - LoggerModel::DriftSecondsPerDay(5, 0) << 5 << 1 << -12;
        QTest::newRow("correction far too high") << 0.5 << 40 << 2 << -3;
    }

    void proposedCorrectionCancelsDrift() {
        QFETCH(double, base);
        QFETCH(int, current);
        QFETCH(int, days);
        QFETCH(int, proposed);
        model_->baseDriftSecondsPerDay = base;
        QVERIFY(Send(Framed({0x87, static_cast<uint8_t>(current)})));

        // Sets the logger to the host's whole-second time, using the same encoder and check byte
        // as the host. Since setting restarts the logger's second, the offset then starts at zero.
        const auto sync = [&] {
            const QDateTime p = clock_.now;
            const DeviceDateTime d{p.date().year(),
                                   p.date().month(),
                                   p.date().day(),
                                   p.time().hour(),
                                   p.time().minute(),
                                   p.time().second(),
                                   0};
            std::array<uint8_t, kFrameSize> req{};
            const size_t n = AppendCheckByte(req, EncodeSetClock(req, d));
            QVERIFY(model_->HandleRequest(std::span<const uint8_t>(req.data(), n)));
        };
        sync();
        clock_.now = clock_.now.addDays(days);
        const auto c = ReadClock();
        QVERIFY(c);
        // The reply holds only whole seconds, so the device time is rounded down. This is why -9.7
        // s reads as 10 s behind.
        const QDateTime device(QDate(c->time.year, c->time.month, c->time.day),
                               QTime(c->time.hour, c->time.minute, c->time.second), Qt::UTC);
        // Whole seconds the logger is behind (negative: ahead), over the interval.
        qint64 e = std::abs(device.msecsTo(clock_.now)) / 1000;
        if (device > clock_.now)
            e = -e;
        // 60 * 32768 / 4 = 491520, so e * 491520 / h is the drift in correction units: seconds per
        // day divided by 0.17578125. Adding the current correction gives an absolute value, which
        // is rounded and clamped to the signed byte range.
        const double h = days * 86400.0;
        const double raw = e * 60.0 * 32768.0 / (4.0 * h) + c->correction;
        const int next = std::clamp(static_cast<int>(std::nearbyint(raw)), -128, 127);
        QCOMPARE(next, proposed);
        // Read straight from the model, so this exact offset is the reference for the
        // after-correction check.
        const double driftBefore = OffsetSeconds(*model_, clock_.now);

        // After writing the proposed value and syncing again, the same interval must end with less
        // than a quarter of the earlier offset.
        QVERIFY(Send(Framed({0x87, static_cast<uint8_t>(next)})));
        sync();
        clock_.now = clock_.now.addDays(days);
        const double driftAfter = OffsetSeconds(*model_, clock_.now);
        QVERIFY2(
            std::abs(driftAfter) < 0.25 * std::abs(driftBefore),
            qPrintable(QStringLiteral("before %1 s, after %2 s").arg(driftBefore).arg(driftAfter)));
    }

    // The first exchange is answered. From the second on, requests are neither answered nor acted
    // on: the correction stays -5 and the clear and finish leave the pattern alone. Silent
    // exchanges are still counted, five in total.
    void silentLoggerNeitherActsNorAnswers() {
        model_->faults.silentFromExchange = 2;
        QVERIFY(Send(QByteArray::fromHex("812D")));
        QVERIFY(!Send(Framed({0x87, 0x07})));
        QCOMPARE(model_->Correction(), int8_t(-5));
        QVERIFY(!Send(QByteArray::fromHex("86AE")));
        QVERIFY(!Send(QByteArray::fromHex("3041")));
        QVERIFY(!Send(QByteArray::fromHex("897647")));
        QCOMPARE(model_->Memory()[64], PatternByte(64));
        QCOMPARE(model_->exchanges(), 5);
    }

    // A refused write counts as a whole exchange, the second one here, without any request being
    // handled. The fault hits only that exchange, and the next AcceptWrite and Send together count
    // as the third.
    void failedWriteIsOneExchange() {
        model_->faults.failWriteAtExchange = 2;
        QVERIFY(model_->AcceptWrite());
        QVERIFY(Send(QByteArray::fromHex("812D")));
        QVERIFY(!model_->AcceptWrite());
        QCOMPARE(model_->exchanges(), 2);
        QVERIFY(model_->AcceptWrite());
        QVERIFY(Send(QByteArray::fromHex("812D")));
        QCOMPARE(model_->exchanges(), 3);
        QVERIFY(!model_->Removed());
    }

    // The second exchange still completes before the logger reports removal. After that, writes
    // are refused and requests are unanswered, and the exchange count stays at 2.
    void removalAfterExchanges() {
        model_->faults.removeAfterExchanges = 2;
        QVERIFY(model_->AcceptWrite());
        QVERIFY(Send(QByteArray::fromHex("812D")));
        QVERIFY(!model_->Removed());
        QVERIFY(model_->AcceptWrite());
        QVERIFY(Send(QByteArray::fromHex("86AE"))); // the last exchange still completes
        QVERIFY(model_->Removed());
        QVERIFY(!model_->AcceptWrite());
        QVERIFY(!Send(QByteArray::fromHex("812D")));
        QCOMPARE(model_->exchanges(), 2);
    }

    // Index 600 is past the last block and -1 is before the first, so neither has any effect.
    void corruptBlocks_data() {
        QTest::addColumn<std::vector<int>>("corrupt");
        QTest::addColumn<QString>("statuses"); // blocks 3..7: o = Ok, x = BadCrc
        QTest::newRow("none") << std::vector<int>{} << "ooooo";
        QTest::newRow("block 5") << std::vector<int>{5} << "ooxoo";
        QTest::newRow("blocks 3 and 7") << std::vector<int>{3, 7} << "xooox";
        QTest::newRow("index beyond the memory") << std::vector<int>{600, -1} << "ooooo";
    }

    // Here requests are built with EncodeReadMemory, the host's own encoder, rather than framed by
    // hand.
    void corruptBlocks() {
        QFETCH(std::vector<int>, corrupt);
        QFETCH(QString, statuses);
        for (int i = 3; i <= 7; ++i)
            model_->SetRecord(i, SampleRecord(static_cast<uint32_t>(i)));
        model_->faults.corruptBlocks = corrupt;
        const auto memoryBefore = model_->Memory();
        QString got;
        for (int i = 3; i <= 7; ++i) {
            const auto addr = static_cast<uint16_t>(kFirstBlockAddress + i * kBlockSize);
            std::array<uint8_t, kFrameSize> req{};
            const size_t n = EncodeReadMemory(req, addr, 64);
            const auto reply = model_->HandleRequest(std::span<const uint8_t>(req.data(), n));
            QVERIFY(reply);
            const auto status = DecodeBlock(*reply, reply->size()).status;
            QVERIFY(status == BlockStatus::Ok || status == BlockStatus::BadCrc);
            got += status == BlockStatus::Ok ? 'o' : 'x';
        }
        QCOMPARE(got, statuses);
        // The damage is on the way out; the memory itself stays sound.
        QVERIFY(model_->Memory() == memoryBefore);
    }

    // Block 5's checksum is its last two bytes, at offsets 62 and 63. A 4-byte read from there
    // gets those two, which are damaged, then two bytes of block 6, which pass through unchanged.
    void corruptBlockDamagesAPartialReadOfItsChecksum() {
        model_->SetRecord(5, SampleRecord(5));
        model_->faults.corruptBlocks = {5};
        const uint32_t crcAt = kFirstBlockAddress + 5 * kBlockSize + 62;
        const auto reply = Send(Framed(
            {0x20, static_cast<uint8_t>(crcAt & 0xFF), static_cast<uint8_t>(crcAt >> 8), 0x04}));
        QVERIFY(reply);
        QCOMPARE(reply->size(), 4);
        QVERIFY(static_cast<uint8_t>(reply->at(0)) != model_->Memory()[crcAt]);
        QVERIFY(static_cast<uint8_t>(reply->at(1)) != model_->Memory()[crcAt + 1]);
        QCOMPARE(static_cast<uint8_t>(reply->at(2)), model_->Memory()[crcAt + 2]); // next block
    }
};

// Runs the tests without a GUI application. The moc include supplies the code for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestLoggerModel)
#include "tst_loggermodel.moc"
