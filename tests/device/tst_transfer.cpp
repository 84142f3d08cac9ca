#include "device/protocol.h"
#include "device/rof2lib.h"
#include "device/usblink.h"
#include "fakeusb.h"

#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));

struct Fixture {
    FakeScript script;
    FakeBackend backend{script};
    UsbLink link{&backend};
    LineListSink log;
    QStringList errors;

    Fixture() {
        link.Now = [] { return kNow; };
        link.ShowError = [this](const QString& t) { errors << t; };
        link.UsbEnabled = true;
        link.UsbOpen(nullptr, nullptr, nullptr);
    }
};

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    void parameterRequestIsFramedAndTraced() {
        Fixture f;
        QVERIFY(f.link.Connected);
        f.script.replies.push_back({0, 0, 0, 0x00, 0xFF, 0x9A, 0x10, 0x05, 0x00});
        f.link.Request[0] = 0x81;
        uint32_t written = 0, received = 0;
        QCOMPARE(f.link.UsbTransfer(1, true, written, received, &f.log), kRcOk);
        QCOMPARE(written, 2u);
        QCOMPARE(received, 9u);
        QCOMPARE(f.script.writes.back(), (std::vector<uint8_t>{0x81, 0x2D}));
        QCOMPARE(f.log.lines, (QStringList{"1", "14.12 13:05:07.123  Tx: 81 2D",
                                           "14.12 13:05:07.123  RC: 00 00 00 00 FF 9A 10 05 00"}));
        QVERIFY(f.link.WriteOk);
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
        f.script.overstateWritten = overstated;
        // Bytes after the request that must never reach the trace.
        f.link.Request.fill(0xEE);
        uint32_t written = 0, received = 0;
        QStringList expected{"1"};
        if (raw) {
            const size_t n = EncodeReadMemory(f.link.Request, 64, 64);
            QCOMPARE(
                f.link.UsbTransferRaw(static_cast<uint32_t>(n), false, written, received, &f.log),
                kRcOk);
            QCOMPARE(written, 5u);
            expected << "14.12 13:05:07.123  Tx: 20 40 00 40 F8";
        } else {
            f.link.Request[0] = 0x81;
            QCOMPARE(f.link.UsbTransfer(1, false, written, received, &f.log), kRcOk);
            QCOMPARE(written, 2u);
            expected << "14.12 13:05:07.123  Tx: 81 2D";
        }
        QCOMPARE(f.log.lines, expected);
    }

    void readParamsDecodes() {
        Fixture f;
        f.script.replies.push_back({0, 0, 0, 0x00, 0xFF, 0x9A, 0x10, 0x05, 0x00});
        double T = 9, U = 9, C = 9;
        QCOMPARE(ReadParams(f.link, T, U, C, &f.log), kRcOk);
        QCOMPARE(T, -1.0);
        QCOMPARE(U, 4.25);
        QCOMPARE(C, 0.5);
        // A short reply must not pass stale bytes off as fresh figures.
        f.script.replies.push_back({0, 0, 0});
        QCOMPARE(ReadParams(f.link, T, U, C, &f.log), kRcNoReply);
        QCOMPARE(U, 4.25);
        // Silence leaves the outputs untouched too.
        QCOMPARE(ReadParams(f.link, T, U, C, &f.log), kRcNoReply);
        QCOMPARE(T, -1.0);
    }

    void zeroLengthOnlyReads() {
        Fixture f;
        f.script.replies.push_back({0x01, 0x02});
        uint32_t written = 7, received = 7;
        QCOMPARE(f.link.UsbTransfer(0, true, written, received, &f.log), kRcOk);
        QCOMPARE(written, 0u);
        QCOMPARE(received, 2u);
        QVERIFY(f.script.writes.empty());
        QCOMPARE(f.log.lines, QStringList{"14.12 13:05:07.123  RC: 01 02"});
        QCOMPARE(f.link.ExchangeCounter, 0u);
    }

    void noReplyWanted() {
        Fixture f;
        QCOMPARE(FinishClear(f.link, &f.log), kRcOk);
        QCOMPARE(f.script.writes.back(), (std::vector<uint8_t>{0x89, 0x76, 0x47}));
        QCOMPARE(f.log.lines, (QStringList{"1", "14.12 13:05:07.123  Tx: 89 76 47"}));
    }

    void silentLogger() {
        Fixture f;
        uint32_t written = 0, received = 0;
        f.link.Request[0] = 0x86;
        f.link.Reply.fill(0x55);
        QCOMPARE(f.link.UsbTransfer(1, true, written, received, &f.log), kRcNoReply);
        QCOMPARE(received, 0u);
        QCOMPARE(f.log.lines,
                 (QStringList{"1", "14.12 13:05:07.123  Tx: 86 AE", "14.12 13:05:07.123  RC:"}));
        QCOMPARE(f.link.Reply[0], uint8_t{0x55}); // the buffer is not cleared
    }

    void failedWrite() {
        Fixture f;
        f.script.failWrite = true;
        f.script.replies.push_back({0x01});
        uint32_t written = 0, received = 0;
        f.link.Request[0] = 0x81;
        QCOMPARE(f.link.UsbTransfer(1, true, written, received, &f.log), kRcCannotSend);
        QVERIFY(!f.link.WriteOk);
        QVERIFY(f.log.lines.isEmpty());
        QCOMPARE(f.script.replies.size(), size_t{1}); // the read was not attempted
    }

    void notConnected() {
        Fixture f;
        f.backend.present = false;
        f.link.UsbCheckConnection(true, kEventRemoveComplete, nullptr, nullptr, nullptr);
        QVERIFY(!f.link.Connected);
        uint32_t written = 5, received = 5;
        f.link.Request[0] = 0x81;
        QCOMPARE(f.link.UsbTransfer(1, true, written, received, &f.log), kRcNotConnected);
        QCOMPARE(written, 0u);
        QCOMPARE(received, 0u);
        QVERIFY(f.log.lines.isEmpty());
        QVERIFY(f.script.writes.empty());
        QCOMPARE(f.link.UsbSetTimeouts(100, 4000, true), kRcNotConnected);
    }

    void exceptionIsSoftwareFault() {
        Fixture f;
        f.script.throwOnRead = true;
        uint32_t written = 0, received = 0;
        f.link.Request[0] = 0x81;
        QCOMPARE(f.link.UsbTransfer(1, true, written, received, &f.log), kRcSoftwareFault);
        QCOMPARE(f.log.lines.size(), 2); // the lines written before the fault stay
    }

    void counterAndReset() {
        Fixture f;
        for (int i = 0; i < 3; ++i)
            FinishClear(f.link, &f.log);
        QCOMPARE(f.log.lines.at(4), QStringLiteral("3"));
        // Clearing the pane restarts the numbering.
        f.log.Clear();
        f.link.ExchangeCounter = 0;
        FinishClear(f.link, &f.log);
        QCOMPARE(f.log.lines.first(), QStringLiteral("1"));
        // No log attached: nothing numbered.
        FinishClear(f.link, nullptr);
        QCOMPARE(f.link.ExchangeCounter, 1u);
    }

    void timeouts_data() {
        QTest::addColumn<bool>("failTx");
        QTest::addColumn<bool>("failRc");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("messages");
        const QString tx = QStringLiteral("Не удалось задать\rтаймаут передачи USB!");
        const QString rc = QStringLiteral("Не удалось задать\rтаймаут приема USB!");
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
        QCOMPARE(f.script.txTimeout, 250u);
        QCOMPARE(f.script.rcTimeout, 3000u);
        f.errors.clear();
        f.link.UsbSetTimeouts(250, 3000, false);
        QVERIFY(f.errors.isEmpty());
    }

    void timeoutsAppliedOnOpen() {
        FakeScript script;
        FakeBackend backend(script);
        UsbLink link(&backend);
        link.TxTimeoutMs = 150;
        link.RcTimeoutMs = 2500;
        link.UsbEnabled = true;
        link.UsbOpen(nullptr, nullptr, nullptr);
        QVERIFY(link.Connected);
        QCOMPARE(script.txTimeout, 150u);
        QCOMPARE(script.rcTimeout, 2500u);
    }

    void clockCommands() {
        Fixture f;
        f.script.replies.push_back({0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00, 0xFB});
        std::optional<ClockReply> reply;
        uint32_t received = 0;
        QCOMPARE(ReadClock(f.link, reply, received, &f.log), kRcOk);
        QVERIFY(reply);
        QCOMPARE(int(reply->correction), -5);
        // Eight bytes: the transfer succeeded but the reply is unusable.
        f.script.replies.push_back({0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00});
        QCOMPARE(SetClock(f.link, {2026, 12, 14, 13, 5, 7, 0}, reply, received, &f.log), kRcOk);
        QCOMPARE(received, 8u);
        QVERIFY(!reply);
        QCOMPARE(f.script.writes.back(),
                 (std::vector<uint8_t>{0x85, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00, 0x65}));
        f.script.replies.push_back({0x00, 0xFB});
        std::optional<int8_t> echo;
        QCOMPARE(WriteCorrection(f.link, -5, echo, &f.log), kRcOk);
        QCOMPARE(echo, std::optional<int8_t>(-5));
    }
};

QTEST_APPLESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
