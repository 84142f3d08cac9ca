// The link and the command functions against the simulated logger: a whole
// memory read with its trace, and every way an exchange can fail.
#include "device/recordblock.h"
#include "device/rof2lib.h"
#include "device/usblink.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"

#include <QRegularExpression>
#include <QtTest>

using namespace rof2;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));

// Connects a simulated logger holding a generated memory image to a UsbLink over the simulated
// backend, then opens the link with its trace and connection pane attached.
struct Fixture {
    sim::LoggerModel model{[] { return kNow; }};
    sim::SimulatedBackend backend;
    UsbLink link{&backend};
    LineListSink log;
    LineListSink connectionLog;
    int device = -1;

    Fixture() {
        sim::ImageOptions o;
        // A fixed seed makes the generated image, and with it the record count, the same on every
        // run.
        o.seed = 7;
        o.end = kNow;
        sim::GenerateImage(model, o);
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        device = backend.AddDevice(info);
        link.Now = [] { return kNow; };
        link.UsbEnabled = true;
        link.SetConnectionPanes(&connectionLog, nullptr, nullptr);
        link.SetTrace(&log);
        link.UsbOpen();
    }
};

} // namespace

class TestLinkWithLogger : public QObject {
    Q_OBJECT
private slots:
    void fullMemoryRead() {
        Fixture f;
        QVERIFY(f.link.Connected);
        int records = 0;
        int exchanges = 0;
        // A 32-bit counter steps toward kMemorySize without 16-bit wrap; from the first request at
        // 0x0040 to the last at 0x7FC0 that is (0x7FC0 − 0x40) / 64 + 1 = 511 exchanges.
        for (uint32_t address = kFirstBlockAddress; address < kMemorySize; address += 64) {
            const MemoryRead read = ReadMemory(f.link, static_cast<uint16_t>(address), 64);
            QCOMPARE(read.code, kRcOk);
            QCOMPARE(read.received, 64u);
            ++exchanges;
            if (DecodeBlock(read.bytes, read.received).status == BlockStatus::Ok)
                ++records;
        }
        QCOMPARE(exchanges, kBlockCount);
        // The model counts exchanges on its side too; equal counts mean the link sent nothing
        // beyond these reads.
        QCOMPARE(f.model.exchanges(), kBlockCount);
        QVERIFY(records > 400); // the generated image holds mostly records
        // 511 numbered pairs of Tx and RC lines, in order.
        QCOMPARE(f.log.lines.size(), 3 * kBlockCount);
        // Command 20, two address bytes, the length byte 40 (64) and a last byte that changes with
        // the address.
        const QRegularExpression tx(QStringLiteral(
            "^14\\.12 13:05:07\\.123  Tx: 20 [0-9A-F]{2} [0-9A-F]{2} 40 [0-9A-F]{2}$"));
        const QRegularExpression rc(
            QStringLiteral("^14\\.12 13:05:07\\.123  RC:( [0-9A-F]{2}){64}$"));
        for (int i = 0; i < kBlockCount; ++i) {
            QCOMPARE(f.log.lines.at(3 * i), QString::number(i + 1));
            QVERIFY2(tx.match(f.log.lines.at(3 * i + 1)).hasMatch(),
                     qPrintable(f.log.lines.at(3 * i + 1)));
            QVERIFY2(rc.match(f.log.lines.at(3 * i + 2)).hasMatch(),
                     qPrintable(f.log.lines.at(3 * i + 2)));
        }
        // The address goes low byte first: 0x0040 as 40 00, 0x7FC0 as C0 7F.
        QCOMPARE(f.log.lines.at(1), QStringLiteral("14.12 13:05:07.123  Tx: 20 40 00 40 F8"));
        QCOMPARE(f.log.lines.at(3 * 510 + 1),
                 QStringLiteral("14.12 13:05:07.123  Tx: 20 C0 7F 40 34"));
    }

    // Each row sets one model fault and gives the exchange where reading stops, its code, and the
    // trace lines that failing exchange leaves: three for silence (number, Tx, empty RC), none
    // when sending fails.
    void failures_data() {
        QTest::addColumn<int>("silentFrom");
        QTest::addColumn<int>("failWriteAt");
        QTest::addColumn<int>("removeAfter");
        QTest::addColumn<int>("firstFailure"); // exchange number, 1-based
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("logLines"); // lines the failing exchange adds
        QTest::newRow("no reply from the 200th") << 200 << 0 << 0 << 200 << int(kRcNoReply) << 3;
        QTest::newRow("write fails at the 5th") << 0 << 5 << 0 << 5 << int(kRcCannotSend) << 0;
        QTest::newRow("unplugged after 3") << 0 << 0 << 3 << 4 << int(kRcCannotSend) << 0;
    }
    void failures() {
        QFETCH(int, silentFrom);
        QFETCH(int, failWriteAt);
        QFETCH(int, removeAfter);
        QFETCH(int, firstFailure);
        QFETCH(int, code);
        QFETCH(int, logLines);
        Fixture f;
        f.model.faults.silentFromExchange = silentFrom;
        f.model.faults.failWriteAtExchange = failWriteAt;
        f.model.faults.removeAfterExchanges = removeAfter;
        ResultCode rc = kRcOk;
        int n = 0;
        uint16_t address = kFirstBlockAddress;
        // Stops at the first failure with n counting that failing exchange, so silence from the
        // 200th ends at n = 200.
        while (rc == kRcOk && n < kBlockCount) {
            rc = ReadMemory(f.link, address, 64).code;
            address = static_cast<uint16_t>(address + 64);
            ++n;
        }
        QCOMPARE(n, firstFailure);
        QCOMPARE(int(rc), code);
        // Each earlier exchange left three lines: 3 × 199 + 3 = 600 for the silent row.
        QCOMPARE(f.log.lines.size(), 3 * (firstFailure - 1) + logLines);
        if (logLines == 3)
            QCOMPARE(f.log.lines.last(), QStringLiteral("14.12 13:05:07.123  RC:"));
    }

    void removalNoticedByTheLink() {
        Fixture f;
        QVERIFY(f.link.Connected);
        int disconnects = 0;
        f.link.OnDisconnect = [&] { ++disconnects; };
        f.backend.Unplug(f.device);
        // Before the link has noticed: the write on the stale handle fails.
        QCOMPARE(ReadParams(f.link).code, kRcCannotSend);
        // The removal event is what makes the link notice; it then drops Connected, calls
        // OnDisconnect once and writes to the connection pane.
        f.link.UsbCheckConnection(true, kEventRemoveComplete);
        QCOMPARE(disconnects, 1);
        QVERIFY(!f.link.Connected);
        QCOMPARE(f.connectionLog.lines.last(), QStringLiteral("13:05:07.123: ROF-2 отключился!"));
        // Once noticed: not connected, nothing sent.
        QCOMPARE(ReadParams(f.link).code, kRcNotConnected);
        f.backend.Replug(f.device);
        // After Replug, the arrival event alone reconnects the link.
        f.link.UsbCheckConnection(true, kEventArrival);
        QVERIFY(f.link.Connected);
        QCOMPARE(f.connectionLog.lines.last(),
                 QStringLiteral("13:05:07.123: ROF-2 подключился (LS or FS)"));
        const ParamsRead r = ReadParams(f.link);
        QCOMPARE(r.code, kRcOk);
        QCOMPARE(r.params->U, f.model.voltage);
    }
};

QTEST_GUILESS_MAIN(TestLinkWithLogger)
#include "tst_linkwithlogger.moc"
