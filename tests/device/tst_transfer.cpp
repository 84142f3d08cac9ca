/*
 * Drives UsbLink against the scripted FakeBackend: a test queues replies and sets faults on a
 * FakeScript, runs UsbTransfer, UsbTransferRaw or a command function, then checks the returned
 * Exchange, the bytes the script saw written and the trace. UsbTransfer adds the check byte to the
 * request, so 81 goes out as 81 2D, while UsbTransferRaw sends its bytes as given. A traced
 * exchange adds its number, a Tx line and, when a reply is awaited, an RC line, each stamped with
 * the pinned clock. Faults map to codes: a failed write to kRcCannotSend, silence to kRcNoReply,
 * no device to kRcNotConnected and an exception to kRcSoftwareFault.
 */
#include "device/protocol.h"
#include "device/rof2lib.h"
#include "device/usblink.h"
#include "fakeusb.h"

#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

// Pinned so trace lines compare as fixed strings.
const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));

struct Fixture {
    FakeScript script;
    FakeBackend backend{script};
    UsbLink link{&backend};
    LineListSink log;
    QStringList errors;

    Fixture() {
        link.Now = [] { return kNow; };
        // Collects error messages instead of showing them, so timeouts() can compare them.
        link.ShowError = [this](const QString& t) { errors << t; };
        link.UsbEnabled = true;
        link.SetTrace(&log);
        link.UsbOpen();
    }
};

using Frame = std::array<uint8_t, 64>;

// The first n bytes of a frame, used as the request to send.
std::span<const uint8_t> Front(const Frame& f, size_t n) {
    return std::span<const uint8_t>(f.data(), n);
}

// Byte 0x81 with the rest zero; Front(kParamsRequest, 1) sends only the command.
const Frame kParamsRequest{0x81};

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    void parameterRequestIsFramedAndTraced() {
        Fixture f;
        QVERIFY(f.link.Connected);
        f.script.replies.push_back({0, 0, 0, 0x00, 0xFF, 0x9A, 0x10, 0x05, 0x00});
        const UsbLink::Exchange x = f.link.UsbTransfer(Front(kParamsRequest, 1), true);
        QCOMPARE(x.code, kRcOk);
        // One request byte plus the check byte.
        QCOMPARE(x.written, 2u);
        QCOMPARE(x.received, 9u);
        QCOMPARE(x.reply[5], uint8_t{0x9A});
        QCOMPARE(f.script.writes.back(), (std::vector<uint8_t>{0x81, 0x2D}));
        // The exchange number line comes before Tx and RC.
        QCOMPARE(f.log.lines, (QStringList{"1", "14.12 13:05:07.123  Tx: 81 2D",
                                           "14.12 13:05:07.123  RC: 00 00 00 00 FF 9A 10 05 00"}));
        QVERIFY(f.link.WriteOk());
    }

    void writeCountAboveTheRequestIsCut_data() {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<uint32_t>("overstated");
        QTest::newRow("framed, one byte more") << false << 1u;
        QTest::newRow("framed, a whole buffer more") << false << 64u;
        QTest::newRow("raw memory read, far more") << true << 100000u;
    }
    void writeCountAboveTheRequestIsCut() {
        QFETCH(bool, raw);
        QFETCH(uint32_t, overstated);
        Fixture f;
        // The fake reports more bytes written than were asked for; the link must cap the count at
        // the request length and trace only the request.
        f.script.overstateWritten = overstated;
        // Bytes after the request that must never reach the trace.
        Frame request;
        request.fill(0xEE);
        QStringList expected{"1"};
        if (raw) {
            const size_t n = EncodeReadMemory(request, 64, 64);
            const UsbLink::Exchange x = f.link.UsbTransferRaw(Front(request, n), false);
            QCOMPARE(x.code, kRcOk);
            // Five bytes, not 5 + 100000.
            QCOMPARE(x.written, 5u);
            expected << "14.12 13:05:07.123  Tx: 20 40 00 40 F8";
        } else {
            request[0] = 0x81;
            const UsbLink::Exchange x = f.link.UsbTransfer(Front(request, 1), false);
            QCOMPARE(x.code, kRcOk);
            QCOMPARE(x.written, 2u);
            expected << "14.12 13:05:07.123  Tx: 81 2D";
        }
        QCOMPARE(f.log.lines, expected);
    }

    void readParamsDecodes() {
        Fixture f;
        f.script.replies.push_back({0, 0, 0, 0x00, 0xFF, 0x9A, 0x10, 0x05, 0x00});
        ParamsRead r = ReadParams(f.link);
        QCOMPARE(r.code, kRcOk);
        QVERIFY(r.params);
        QCOMPARE(r.params->T, -1.0);
        QCOMPARE(r.params->U, 4.25);
        QCOMPARE(r.params->C, 0.5);
        // A short reply must not pass stale bytes off as fresh figures.
        f.script.replies.push_back({0, 0, 0});
        r = ReadParams(f.link);
        // The transfer itself got three bytes, but ReadParams reports a reply too short to decode
        // as kRcNoReply.
        QCOMPARE(r.code, kRcNoReply);
        QVERIFY(!r.params);
        // Silence gives no figures either.
        r = ReadParams(f.link);
        QCOMPARE(r.code, kRcNoReply);
        QVERIFY(!r.params);
    }

    void zeroLengthOnlyReads() {
        Fixture f;
        f.script.replies.push_back({0x01, 0x02});
        // With nothing to send the link only reads: no write, no exchange number, just the RC
        // line, and the counter stays 0.
        const UsbLink::Exchange x = f.link.UsbTransfer({}, true);
        QCOMPARE(x.code, kRcOk);
        QCOMPARE(x.written, 0u);
        QCOMPARE(x.received, 2u);
        QVERIFY(f.script.writes.empty());
        QCOMPARE(f.log.lines, QStringList{"14.12 13:05:07.123  RC: 01 02"});
        QCOMPARE(f.link.ExchangeCounter, 0u);
    }

    void noReplyWanted() {
        Fixture f;
        QCOMPARE(FinishClear(f.link), kRcOk);
        // FinishClear waits for no reply, so the trace has no RC line.
        QCOMPARE(f.script.writes.back(), (std::vector<uint8_t>{0x89, 0x76, 0x47}));
        QCOMPARE(f.log.lines, (QStringList{"1", "14.12 13:05:07.123  Tx: 89 76 47"}));
    }

    void silentLogger() {
        Fixture f;
        // An earlier reply in the link's buffer.
        f.script.replies.push_back(std::vector<uint8_t>(9, 0x55));
        QCOMPARE(f.link.UsbTransfer(Front(kParamsRequest, 1), true).code, kRcOk);
        f.log.Clear();
        // Trace and counter are both reset so the second exchange is numbered 1.
        f.link.ExchangeCounter = 0;
        const Frame clock{0x86};
        const UsbLink::Exchange x = f.link.UsbTransfer(Front(clock, 1), true);
        QCOMPARE(x.code, kRcNoReply);
        QCOMPARE(x.received, 0u);
        QCOMPARE(f.log.lines,
                 (QStringList{"1", "14.12 13:05:07.123  Tx: 86 AE", "14.12 13:05:07.123  RC:"}));
        // The buffer is not cleared: only `received` tells that nothing is new.
        QCOMPARE(x.reply[0], uint8_t{0x55});
    }

    void failedWrite() {
        Fixture f;
        f.script.failWrite = true;
        f.script.replies.push_back({0x01});
        QCOMPARE(f.link.UsbTransfer(Front(kParamsRequest, 1), true).code, kRcCannotSend);
        QVERIFY(!f.link.WriteOk());
        // A failed send leaves no trace at all, not even the exchange number.
        QVERIFY(f.log.lines.isEmpty());
        QCOMPARE(f.script.replies.size(), size_t{1}); // the read was not attempted
    }

    void notConnected() {
        Fixture f;
        f.backend.present = false;
        // present = false makes the device look gone when the removal event is checked.
        f.link.UsbCheckConnection(true, kEventRemoveComplete);
        QVERIFY(!f.link.Connected);
        const UsbLink::Exchange x = f.link.UsbTransfer(Front(kParamsRequest, 1), true);
        QCOMPARE(x.code, kRcNotConnected);
        QCOMPARE(x.written, 0u);
        QCOMPARE(x.received, 0u);
        QVERIFY(f.log.lines.isEmpty());
        QVERIFY(f.script.writes.empty());
        // Time-outs cannot be set without a connection either.
        QCOMPARE(f.link.UsbSetTimeouts(100, 4000, true), kRcNotConnected);
    }

    void exceptionIsSoftwareFault() {
        Fixture f;
        f.script.throwOnRead = true;
        QCOMPARE(f.link.UsbTransfer(Front(kParamsRequest, 1), true).code, kRcSoftwareFault);
        QCOMPARE(f.log.lines.size(), 2); // the lines written before the fault stay
    }

    void counterAndReset() {
        Fixture f;
        for (int i = 0; i < 3; ++i)
            FinishClear(f.link);
        // Lines run number, Tx, number, Tx, so index 4 holds the third number.
        QCOMPARE(f.log.lines.at(4), QStringLiteral("3"));
        // Clearing the pane restarts the numbering.
        f.log.Clear();
        f.link.ExchangeCounter = 0;
        FinishClear(f.link);
        QCOMPARE(f.log.lines.first(), QStringLiteral("1"));
        // No trace attached: nothing numbered.
        f.link.SetTrace(nullptr);
        FinishClear(f.link);
        // Without a trace the counter stays at 1, the value left by the exchange after the reset.
        QCOMPARE(f.link.ExchangeCounter, 1u);
    }

    void timeouts_data() {
        QTest::addColumn<bool>("failTx");
        QTest::addColumn<bool>("failRc");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("messages");
        const QString tx = QStringLiteral("Не удалось задать\rтаймаут передачи USB!");
        const QString rc = QStringLiteral("Не удалось задать\rтаймаут приема USB!");
        // Code 7 when only the send time-out fails, 8 whenever the receive time-out fails, so with
        // both failing the later one decides; each failure adds its own message.
        QTest::newRow("both set") << false << false << 0 << QStringList{};
        QTest::newRow("write time-out fails") << true << false << 7 << QStringList{tx};
        QTest::newRow("read time-out fails") << false << true << 8 << QStringList{rc};
        QTest::newRow("both fail") << true << true << 8 << QStringList{tx, rc};
    }
    void timeouts() {
        QFETCH(bool, failTx);
        QFETCH(bool, failRc);
        QFETCH(int, code);
        QFETCH(QStringList, messages);
        Fixture f;
        f.script.failTxTimeout = failTx;
        f.script.failRcTimeout = failRc;
        QCOMPARE(int(f.link.UsbSetTimeouts(250, 3000, true)), code);
        QCOMPARE(f.errors, messages);
        // Both values reach the script even when a setting fails.
        QCOMPARE(f.script.txTimeout, 250u);
        QCOMPARE(f.script.rcTimeout, 3000u);
        f.errors.clear();
        // With false, failures are not reported through ShowError.
        f.link.UsbSetTimeouts(250, 3000, false);
        QVERIFY(f.errors.isEmpty());
    }

    void timeoutsAppliedOnOpen() {
        // Built by hand because Fixture opens the link in its constructor, before the time-outs
        // could be set.
        FakeScript script;
        FakeBackend backend(script);
        UsbLink link(&backend);
        link.TxTimeoutMs = 150;
        link.RcTimeoutMs = 2500;
        link.UsbEnabled = true;
        link.UsbOpen();
        // UsbOpen passes TxTimeoutMs and RcTimeoutMs on to the device.
        QVERIFY(link.Connected);
        QCOMPARE(script.txTimeout, 150u);
        QCOMPARE(script.rcTimeout, 2500u);
    }

    void clockCommands() {
        Fixture f;
        f.script.replies.push_back({0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00, 0xFB});
        ClockRead r = ReadClock(f.link);
        QCOMPARE(r.code, kRcOk);
        QVERIFY(r.clock);
        QCOMPARE(int(r.clock->correction), -5);
        // Eight bytes: the transfer succeeded but the reply is unusable.
        f.script.replies.push_back({0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00});
        // Transfer and decoding are reported apart: eight bytes give kRcOk and no clock, unlike
        // ReadParams, which calls a short reply kRcNoReply.
        r = SetClock(f.link, {2026, 12, 14, 13, 5, 7, 0});
        QCOMPARE(r.code, kRcOk);
        QCOMPARE(r.received, 8u);
        QVERIFY(!r.clock);
        // The written frame is 85, the BCD fields, weekday 00 and check byte 65.
        QCOMPARE(f.script.writes.back(),
                 (std::vector<uint8_t>{0x85, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00, 0x65}));
        f.script.replies.push_back({0x00, 0xFB});
        const CorrectionWrite w = WriteCorrection(f.link, -5);
        QCOMPARE(w.code, kRcOk);
        // The echo is read from the two-byte reply as −5.
        QCOMPARE(w.echo, std::optional<int8_t>(-5));
    }
};

QTEST_APPLESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
