// The clock operations and the logger's memory clear against the simulated
// logger (and a scripted device where the logger would have to misbehave): the
// decoding of clock replies, the proposed correction, what goes on the wire, and
// the Sync rows. The time is injected.
#include "database/rof2store.h"
#include "database/storedtime.h"
#include "database/synctable.h"
#include "device/fakeusb.h"
#include "device/usblink.h"
#include "operations/clearing.h"
#include "operations/clocksync.h"
#include "operations/devicetimeview.h"
#include "simulator/loggermodel.h"
#include "simulator/simulatedbackend.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace rof2;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a local-time moment; the optional milliseconds let rows place a time just before a second
// boundary.
QDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

const QString kSerial = QStringLiteral("0000123");

// The store, the Sync table and the link to a simulated logger whose clock and
// the computer's run on the same injected time.
struct Fixture {
    // Members are constructed in declaration order. So now must stay above model and ops, whose
    // lambdas read it, store above table, backend above link, and link and table above ops.
    QTemporaryDir dir;
    Rof2Store store;
    SyncTable table{store};
    QDateTime now = At(2026, 12, 14, 10, 0, 0);
    sim::LoggerModel model{[this] { return now; }};
    sim::SimulatedBackend backend;
    UsbLink link{&backend};
    LineListSink log;
    ClockSync ops{link, table, [this] { return now; }};
    int device = -1;

    Fixture() {
        if (!store.Open(dir.path()))
            qFatal("store: %s", qPrintable(store.ErrorText()));
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        info.serial = kSerial.toStdString();
        device = backend.AddDevice(info);
        // The link reads the same injected time, so Advance moves the logger, the link and
        // ClockSync together.
        link.Now = [this] { return now; };
        link.UsbEnabled = true;
        link.SetTrace(&log);
        link.UsbOpen();
        if (!link.Connected)
            qFatal("logger not connected");
    }

    void Advance(qint64 seconds) { now = now.addSecs(seconds); }
    // The frames written in order, from the trace ("Tx:" lines).
    QStringList Sent() const {
        // Only the text after the first "Tx:" marker of each trace line is kept, trimmed, so
        // frames compare as plain strings.
        QStringList tx;
        for (const QString& l : log.lines)
            if (l.contains(QStringLiteral("Tx:")))
                tx << l.section(QStringLiteral("Tx:"), 1).trimmed();
        return tx;
    }
};

// The link over a scripted device that answers what the test tells it.
struct ScriptFixture {
    QTemporaryDir dir;
    Rof2Store store;
    SyncTable table{store};
    QDateTime now = At(2026, 12, 14, 10, 0, 0);
    test::FakeScript script;
    test::FakeBackend backend{script};
    UsbLink link{&backend};
    ClockSync ops{link, table, [this] { return now; }};

    ScriptFixture() {
        if (!store.Open(dir.path()))
            qFatal("store: %s", qPrintable(store.ErrorText()));
        link.UsbEnabled = true;
        link.UsbOpen();
        if (!link.Connected)
            qFatal("device not connected");
        // Drops what opening the link wrote, so a test sees only the frames of its own operation.
        script.writes.clear();
    }
};

} // namespace

class TestClockOps : public QObject {
    Q_OBJECT
private slots:
    // --- The proposed correction ---
    void proposal_data() {
        // The rows follow proposal = e * 491520 / h + current, rounded half to even and held in
        // -128..127. Here e is the seconds the logger is behind the computer and h the seconds
        // since the last synchronisation.
        QTest::addColumn<qint64>("e");
        QTest::addColumn<qint64>("h");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        // 10 * 1966080 / 2419200 = 8.13
        QTest::newRow("10 s behind in 7 days") << qint64(10) << qint64(604800) << 0 << 8;
        // -3 * 1966080 / 345600 + 5 = -12.07
        QTest::newRow("3 s ahead in 1 day, corr 5") << qint64(-3) << qint64(86400) << 5 << -12;
        // 100 s over a day comes to about 568.9, far past the int8 range, so it is held at 127.
        QTest::newRow("above 127 held") << qint64(100) << qint64(86400) << 0 << 127;
        // 5.69 + 125 = 130.69
        QTest::newRow("current adds past 127") << qint64(1) << qint64(86400) << 125 << 127;
        QTest::newRow("below -128 held") << qint64(-100) << qint64(86400) << 0 << -128;
        // 2e9 * 491520 is about 9.8e14, still within qint64, and is held at 127.
        QTest::newRow("huge drift over 1 s") << qint64(2000000000) << qint64(1) << 0 << 127;
        // 1 * 491520 / 983040 = 0.5 exactly: ties go to the even neighbour.
        QTest::newRow("tie 0.5 -> 0") << qint64(1) << qint64(983040) << 0 << 0;
        QTest::newRow("tie 1.5 -> 2") << qint64(1) << qint64(983040) << 1 << 2;
        QTest::newRow("tie -0.5 -> 0") << qint64(-1) << qint64(983040) << 0 << 0;
        QTest::newRow("tie 2.5 -> 2") << qint64(1) << qint64(983040) << 2 << 2;
        // With no drift the current correction comes back unchanged.
        QTest::newRow("no drift keeps current") << qint64(0) << qint64(86400) << -7 << -7;
    }
    void proposal() {
        QFETCH(qint64, e);
        QFETCH(qint64, h);
        QFETCH(int, current);
        QFETCH(int, expected);
        const auto p = ProposeCorrection(e, h, current);
        QVERIFY(p.has_value());
        QCOMPARE(*p, expected);
    }
    // An interval of zero seconds gives no proposal at all, whatever the drift.
    void noProposalWithoutInterval() { QVERIFY(!ProposeCorrection(10, 0, 3)); }

    // --- Decoding a clock reply (ShowDeviceTime) ---
    void decode_data() {
        QTest::addColumn<Bytes>("reply");
        QTest::addColumn<int>("received");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("weekDay");
        QTest::addColumn<int>("corr");
        // The rows change single bytes at the positions their names give: hour at index 1, second
        // at 3, day at 4, month at 5, year at 6, weekday at 7 and the signed correction at 8,
        // where 0xFB reads as -5.
        const Bytes good = {0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00, 0xFB};
        QTest::newRow("Monday, -5") << good << 9 << true << " Понедельник" << -5;
        Bytes sunday = good;
        sunday[7] = 6;
        QTest::newRow("weekday 6") << sunday << 9 << true << " Воскресенье" << -5;
        Bytes nine = good;
        nine[7] = 9;
        // A weekday byte with no name is shown as its plain number, without the leading space the
        // names carry.
        QTest::newRow("weekday byte 9") << nine << 9 << true << "9" << -5;
        Bytes big = good;
        big[7] = 200;
        big[8] = 0x7F;
        QTest::newRow("weekday byte 200, corr 127") << big << 9 << true << "200" << 127;
        // Only exactly nine received bytes decode; 8, 0 and a ten-byte reply all fail.
        QTest::newRow("8 bytes") << good << 8 << false << "" << 0;
        Bytes ten = good;
        ten.push_back(0);
        QTest::newRow("10 bytes") << ten << 10 << false << "" << 0;
        QTest::newRow("nothing") << good << 0 << false << "" << 0;
        Bytes month13 = good;
        month13[5] = 0x13;
        QTest::newRow("month 13") << month13 << 9 << false << "" << 0;
        Bytes feb30 = good;
        feb30[4] = 0x30;
        feb30[5] = 0x02;
        QTest::newRow("30 February") << feb30 << 9 << false << "" << 0;
        Bytes hour24 = good;
        hour24[1] = 0x24;
        QTest::newRow("hour 24") << hour24 << 9 << false << "" << 0;
        Bytes nibble = good;
        nibble[3] = 0x6A; // a bad nibble alone is no reason, second 60 is
        QTest::newRow("second not BCD, 60 once decoded") << nibble << 9 << false << "" << 0;
        Bytes feb29 = good;
        feb29[4] = 0x29;
        feb29[5] = 0x02;
        feb29[6] = 0x28;
        // Day 29, month 2 with year byte 0x28 decodes, so the date check allows leap days.
        QTest::newRow("29 February of a leap year") << feb29 << 9 << true << " Понедельник" << -5;
    }
    void decode() {
        QFETCH(Bytes, reply);
        QFETCH(int, received);
        QFETCH(bool, ok);
        QFETCH(QString, weekDay);
        QFETCH(int, corr);
        const QDateTime pc = At(2026, 12, 14, 13, 5, 17, 900);
        const auto v = ShowDeviceTime(DecodeClockReply(reply, static_cast<size_t>(received)), pc,
                                      std::nullopt);
        QCOMPARE(v.has_value(), ok);
        if (!ok)
            return;
        QCOMPARE(v->weekDay, weekDay);
        QCOMPARE(int(v->currentCorr), corr);
        QVERIFY(!v->proposedCorr); // no synchronisation of this logger yet
        QVERIFY(!v->noInterval);
        // Only rows that keep the day byte at 0x14 still read as 14 December; the leap-day row is
        // checked for success alone.
        if (reply[4] == 0x14) {
            QCOMPARE(v->deviceTime, At(2026, 12, 14, 13, 5, 7));
            QCOMPARE(v->deltaT, qint64(-10)); // 10.9 s behind, truncated
        }
    }
    void decodeAgainstLastSync() {
        const Bytes reply = {0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00, 0x00};
        const QDateTime pc = At(2026, 12, 14, 13, 5, 17);
        // The reply is exactly 10 s behind pc, and a sync seven days earlier gives 10 * 491520 /
        // 604800, about 8.13, so 8. The proposal is fed with the negated deltaT.
        auto v = ShowDeviceTime(DecodeClockReply(reply, 9), pc, pc.addDays(-7));
        QVERIFY(v && v->proposedCorr);
        QCOMPARE(*v->proposedCorr, 8);
        // Synchronised at this very second: no interval, no proposal.
        v = ShowDeviceTime(DecodeClockReply(reply, 9), pc, pc.addMSecs(-300));
        // Less than a second since the sync counts as no interval. noInterval marks this, telling
        // it apart from a logger that has no sync history.
        QVERIFY(v && !v->proposedCorr);
        QVERIFY(v->noInterval);
    }

    // --- Against the simulated logger ---
    void readProposes_data() {
        QTest::addColumn<qint64>("offset"); // logger minus computer, seconds
        QTest::addColumn<qint64>("since");  // seconds since the last synchronisation
        QTest::addColumn<int>("corr");
        QTest::addColumn<int>("expected");
        // offset is logger minus computer, so -10 here matches e = 10 in proposal_data and gives
        // 8. Being 3 s ahead with correction 5 gives -12.
        QTest::newRow("10 s behind after 7 days") << qint64(-10) << qint64(604800) << 0 << 8;
        QTest::newRow("3 s ahead after 1 day") << qint64(3) << qint64(86400) << 5 << -12;
        // 600 s over a day is about 3413 either way before the current correction, held at 127 and
        // -128.
        QTest::newRow("far behind: 127") << qint64(-600) << qint64(86400) << 0 << 127;
        QTest::newRow("far ahead: -128") << qint64(600) << qint64(86400) << -100 << -128;
    }
    void readProposes() {
        QFETCH(qint64, offset);
        QFETCH(qint64, since);
        QFETCH(int, corr);
        QFETCH(int, expected);
        Fixture f;
        QVERIFY(f.table.SetTimeSync(kSerial, f.now.addSecs(-since)));
        f.model.SetCorrection(static_cast<int8_t>(corr));
        f.model.SetDeviceTime(f.now.addSecs(offset));
        const TimeReadResult r = f.ops.ReadTime();
        QCOMPARE(r.code, kRcOk);
        QVERIFY(r.view);
        QCOMPARE(r.view->deltaT, offset);
        QCOMPARE(int(r.view->currentCorr), corr);
        QCOMPARE(r.view->proposedCorr, std::optional<int>(expected));
        // Reading the time is a single exchange: exactly one frame goes out.
        QCOMPARE(f.Sent(), QStringList{QStringLiteral("86 AE")});
    }
    void readWithoutRowProposesNothing() {
        Fixture f;
        QVERIFY(
            f.table.SetTimeSync(QStringLiteral("0000999"), f.now.addDays(-7))); // another logger
        f.model.SetDeviceTime(f.now.addSecs(-10));
        const TimeReadResult r = f.ops.ReadTime();
        QVERIFY(r.view);
        QCOMPARE(r.view->deltaT, qint64(-10));
        QVERIFY(!r.view->proposedCorr);
        QVERIFY(!r.view->noInterval); // nothing to complain about: simply no history
        // A row that was only ever corrected has no interval either.
        QVERIFY(f.table.SetTimeCorr(kSerial, f.now.addDays(-3)));
        QVERIFY(!f.ops.ReadTime().view->proposedCorr);
    }
    void readFailed() {
        Fixture f;
        f.model.faults.silentFromExchange = 1;
        // With the model silent from its first exchange, the read fails with kRcNoReply but still
        // reports the computer time it used.
        const TimeReadResult r = f.ops.ReadTime();
        QCOMPARE(r.code, kRcNoReply);
        QVERIFY(!r.view);
        QVERIFY(!r.undecodable()); // a failed exchange is no reason to beep
        QCOMPARE(r.pc, f.now);
    }
    void readWrongLength() {
        ScriptFixture f;
        f.script.replies = {{0x00, 0x13, 0x05, 0x07, 0x14, 0x12, 0x26, 0x00}};
        // An eight-byte reply comes back with an OK code: the exchange worked but decoding failed,
        // which undecodable reports, unlike a failed exchange.
        const TimeReadResult r = f.ops.ReadTime();
        QCOMPARE(r.code, kRcOk);
        QVERIFY(!r.view);
        QVERIFY(r.undecodable());
    }

    // The logger's crystal loses 9.5 s a week (its clock then reads 10 s behind,
    // whole seconds). Two synchronisations a week apart propose 8; once written,
    // the clock keeps time to within a second a week.
    void driftCorrectedEndToEnd() {
        Fixture f;
        f.model.baseDriftSecondsPerDay = -9.5 / 7.0;
        // Synchronise sets the logger's clock and records the sync time. The second call therefore
        // measures a week of drift, and it also resets the clock before the correction is written.
        SyncResult s = f.ops.Synchronise(0);
        QCOMPARE(s.code, kRcOk);
        QVERIFY(s.view && !s.view->proposedCorr); // the first one: no history
        f.Advance(7 * 86400);
        s = f.ops.Synchronise(0);
        QVERIFY(s.view && s.view->proposedCorr);
        QCOMPARE(s.view->deltaT, qint64(-10));
        QCOMPARE(*s.view->proposedCorr, 8);
        // The proposal must come back echoed and change the model's correction before the last
        // week runs.
        const CorrectionResult c = f.ops.WriteCorrection(*s.view->proposedCorr);
        QVERIFY(c.echoed);
        QCOMPARE(int(f.model.Correction()), 8);
        f.Advance(7 * 86400);
        const TimeReadResult r = f.ops.ReadTime();
        QVERIFY(r.view);
        QVERIFY2(std::abs(r.view->deltaT) <= 1, qPrintable(QString::number(r.view->deltaT)));
    }

    void synchroniseSends_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("stored");
        // 2026-12-15 is a Tuesday (weekday 1).
        QTest::newRow("23:59:59.700 + 500")
            << At(2026, 12, 14, 23, 59, 59, 700) << 500 << "85 00 00 00 15 12 26 01"
            << "2026-12-15 00:00:00.200";
        QTest::newRow("10:59:59.800 + 500")
            << At(2026, 12, 14, 10, 59, 59, 800) << 500 << "85 11 00 00 14 12 26 00"
            << "2026-12-14 11:00:00.300";
        QTest::newRow("new year") << At(2026, 12, 31, 23, 59, 59, 999) << 1
                                  << "85 00 00 00 01 01 27 04"
                                  << "2027-01-01 00:00:00.000";
        QTest::newRow("year 2100 sent as 00")
            << At(2100, 3, 1, 12, 0, 0) << 1000 << "85 12 00 01 01 03 00 00"
            << "2100-03-01 12:00:01.000";
    }
    void synchroniseSends() {
        QFETCH(QDateTime, now);
        QFETCH(int, delay);
        QFETCH(QString, frame);
        QFETCH(QString, stored);
        Fixture f;
        f.now = now;
        const SyncResult r = f.ops.Synchronise(delay);
        QCOMPARE(r.code, kRcOk);
        // sent is the moment the logger is meant to hold: the injected now plus the delay.
        QCOMPARE(r.sent, now.addMSecs(delay));
        QCOMPARE(f.Sent().size(), 1);
        // Only the start of the written frame is compared.
        QVERIFY2(f.Sent().first().startsWith(frame), qPrintable(f.Sent().first()));
        QVERIFY(r.recorded);
        const auto row = f.table.Find(kSerial);
        QVERIFY(row && row->timeSync);
        QCOMPARE(ToStoredDateTime(*row->timeSync), stored);
        // A synchronisation alone leaves the correction time unset.
        QVERIFY(!row->timeCorr);
        // The logger now runs on the whole second sent (it keeps two year digits).
        const QString wholeSecond = QStringLiteral("yy-MM-dd hh:mm:ss.zzz");
        // Two-digit years and milliseconds cut from sent make this check the whole second the
        // logger took, even for 2100.
        QCOMPARE(f.model.DeviceTime().toString(wholeSecond),
                 r.sent.addMSecs(-r.sent.time().msec()).toString(wholeSecond));
    }
    void failedSynchronisationStillRecorded() {
        Fixture f;
        QVERIFY(f.table.SetTimeCorr(kSerial, f.now.addDays(-2)));
        f.model.faults.silentFromExchange = 1;
        const SyncResult r = f.ops.Synchronise(500);
        QCOMPARE(r.code, kRcNoReply);
        QVERIFY(!r.view);
        QVERIFY(r.recorded);
        const auto row = f.table.Find(kSerial);
        QVERIFY(row && row->timeSync);
        // The sync time is written as now + 500 ms even though the logger never answered.
        QCOMPARE(*row->timeSync, f.now.addMSecs(500));
        QCOMPARE(*row->timeCorr, f.now.addDays(-2)); // the other time is kept
    }
    void rowsAppendedThenEdited() {
        Fixture f;
        QVERIFY(f.table.Rows().empty());
        f.ops.Synchronise(500);
        f.Advance(60);
        f.ops.Synchronise(500);
        f.ops.WriteCorrection(3);
        const auto rows = f.table.Rows();
        // Both syncs land in one row for the serial, holding the later sync time.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].serN, kSerial);
        QCOMPARE(*rows[0].timeSync, f.now.addMSecs(500));
        // The correction time is stored at now, with no delay added.
        QCOMPARE(*rows[0].timeCorr, f.now);
        // A correction for a logger without a row appends one with no sync time.
        f.link.SerialNumber = QStringLiteral("0000777");
        f.ops.WriteCorrection(0);
        const auto other = f.table.Find(QStringLiteral("0000777"));
        QVERIFY(other && !other->timeSync && other->timeCorr);
        // The table is keyed by the link's current serial number, so the second serial gets its
        // own row.
        QCOMPARE(f.table.Rows().size(), size_t(2));
    }
    void longSerialKeptUnderItsFirstTenCharacters() {
        Fixture f;
        f.link.SerialNumber = QStringLiteral("ABCDEFGHIJKLMNOP");
        const SyncResult r = f.ops.Synchronise(500);
        QVERIFY2(r.recorded, qPrintable(r.storeError));
        const auto row = f.ops.LastSync();
        QVERIFY(row);
        // Sixteen characters are stored as the first ten, and LastSync finds the row again for the
        // same link.
        QCOMPARE(row->serN, QStringLiteral("ABCDEFGHIJ"));
        // The serial is only ever bound as a value.
        f.link.SerialNumber = QStringLiteral("x'); DROP");
        QVERIFY(f.ops.Synchronise(0).recorded);
        // The quoted serial becomes a second row, and the first row is still there.
        QCOMPARE(f.table.Rows().size(), size_t(2));
    }

    // --- Writing a correction ---
    void correctionEchoed_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("frame");
        // The rows give frame prefixes of differing length and only that prefix is matched; -5 and
        // -128 show the value going out as a two's-complement byte.
        QTest::newRow("0") << 0 << "87 00 BE";
        QTest::newRow("-5") << -5 << "87 FB EA";
        QTest::newRow("127") << 127 << "87 7F";
        QTest::newRow("-128") << -128 << "87 80";
    }
    void correctionEchoed() {
        QFETCH(int, value);
        QFETCH(QString, frame);
        Fixture f;
        const CorrectionResult r = f.ops.WriteCorrection(value);
        QVERIFY(!r.refused);
        QCOMPARE(r.code, kRcOk);
        QVERIFY(r.echoed);
        // The echo is the int8 the logger reported back; echoed and recorded both need it to match
        // the value sent.
        QCOMPARE(r.echo, std::optional<int8_t>(static_cast<int8_t>(value)));
        QVERIFY(r.recorded);
        QCOMPARE(*f.table.Find(kSerial)->timeCorr, f.now);
        QVERIFY(f.Sent().first().startsWith(frame));
        QCOMPARE(int(f.model.Correction()), value);
    }
    void correctionNotEchoed() {
        ScriptFixture f;
        f.script.replies = {{0x00, 0x05}}; // the logger reports 5, not 8
        const CorrectionResult r = f.ops.WriteCorrection(8);
        QCOMPARE(r.code, kRcOk);
        QCOMPARE(r.echo, std::optional<int8_t>(5));
        QVERIFY(!r.echoed);
        // A mismatched echo records nothing, and no row is added for the serial.
        QVERIFY(!r.recorded);
        QVERIFY(!f.table.Find(f.link.SerialNumber));
    }
    void correctionWithoutReply() {
        Fixture f;
        QVERIFY(f.table.SetTimeCorr(kSerial, f.now.addDays(-1)));
        // An earlier reply left 0x08 in byte 1: it must not count as the echo.
        f.ops.WriteCorrection(8);
        f.Advance(10);
        // exchanges() counts the model's exchanges so far, so the logger goes silent exactly from
        // the second write.
        f.model.faults.silentFromExchange = f.model.exchanges() + 1;
        const CorrectionResult r = f.ops.WriteCorrection(8);
        QCOMPARE(r.code, kRcNoReply);
        QVERIFY(!r.echo);
        QVERIFY(!r.echoed);
        // The correction time stays at the first write's moment, ten seconds back. That write had
        // already replaced the time set a day earlier.
        QCOMPARE(*f.table.Find(kSerial)->timeCorr, f.now.addSecs(-10));
    }
    void correctionRefusedWithoutValue() {
        Fixture f;
        const CorrectionResult r = f.ops.WriteCorrection(std::nullopt);
        QVERIFY(r.refused);
        QVERIFY(f.log.lines.isEmpty()); // nothing went to the logger
        QCOMPARE(f.model.exchanges(), 0);
        QVERIFY(!f.table.Find(kSerial));
    }

    // --- Clearing the logger's memory ---
    void clearMemory() {
        Fixture f;
        // Zeroing block 0 first makes the erase visible: afterwards every byte of memory must read
        // 0xFF.
        f.model.SetBlock(0, std::array<uint8_t, kBlockSize>{});
        QCOMPARE(ClearLoggerMemory(f.link), kRcOk);
        // Clearing takes two exchanges, the clear command and then a follow-up.
        QCOMPARE(f.Sent(), (QStringList{QStringLiteral("30 41"), QStringLiteral("89 76 47")}));
        QVERIFY(std::all_of(f.model.Memory().begin(), f.model.Memory().end(),
                            [](uint8_t b) { return b == 0xFF; }));
    }
    void clearMemoryFails_data() {
        // A write that fails leaves no Tx line, so frames counts only what went out before it;
        // both failures return kRcCannotSend.
        QTest::addColumn<int>("failAt"); // exchange whose write fails
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("frames");
        QTest::newRow("clear command") << 1 << int(kRcCannotSend) << 0;
        QTest::newRow("follow-up") << 2 << int(kRcCannotSend) << 1;
    }
    void clearMemoryFails() {
        QFETCH(int, failAt);
        QFETCH(int, code);
        QFETCH(int, frames);
        Fixture f;
        f.model.SetBlock(0, std::array<uint8_t, kBlockSize>{});
        f.model.faults.failWriteAtExchange = failAt;
        QCOMPARE(int(ClearLoggerMemory(f.link)), code);
        QCOMPARE(f.Sent().size(), frames); // no follow-up after a failed clear command
        // The byte at kFirstBlockAddress still reading 0 shows that nothing was erased.
        QCOMPARE(f.model.Memory()[kFirstBlockAddress], uint8_t(0)); // nothing erased
    }
    void clearMemoryNoReply() {
        Fixture f;
        f.model.faults.silentFromExchange = 1;
        QCOMPARE(ClearLoggerMemory(f.link), kRcNoReply);
        // Without a reply to the clear command, the follow-up is never sent.
        QCOMPARE(f.Sent(), QStringList{QStringLiteral("30 41")});
    }
};

QTEST_GUILESS_MAIN(TestClockOps)
#include "tst_clockops.moc"
