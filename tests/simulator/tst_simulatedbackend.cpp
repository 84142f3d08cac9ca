// The simulated USB backend: descriptors and pipes, requests passed to the
// model, plugging in and out with stale handles, open failures, faults as the
// link sees them, and the device link running over it.
#include "simtesthelpers.h"

#include "device/rof2lib.h"
#include "device/usblink.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"

#include <QtTest>

#include <memory>

using namespace rof2;
using namespace rof2::sim;
using simtest::Bytes;
using simtest::Framed;

namespace {

// The parameter-read request used by most tests. requestAndReply sends it with its last byte
// changed, as the frame with a bad check byte.
const QByteArray kReadParams = QByteArray::fromHex("812D");

// Succeeds only when Write returns true and every byte was taken; a partial write counts as a
// failure.
bool WriteFrame(UsbDevice& dev, const QByteArray& frame) {
    uint32_t written = 0;
    const bool ok = dev.Write(kPipeOut, reinterpret_cast<const uint8_t*>(frame.constData()),
                              static_cast<uint32_t>(frame.size()), written);
    return ok && written == static_cast<uint32_t>(frame.size());
}

// Makes one read of up to 64 bytes from kPipeIn and trims the result to the bytes received. A
// failed read gives nullopt, which the tests take to mean that no reply came.
std::optional<QByteArray> ReadReply(UsbDevice& dev) {
    std::array<uint8_t, 64> buf{};
    uint32_t received = 0;
    if (!dev.Read(kPipeIn, buf.data(), buf.size(), received))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(received));
}

// Skips the two header bytes and joins each byte pair little-endian into one UTF-16 unit; a
// trailing odd byte is dropped. For example, {4, 3, 0x53, 0x00} gives "S".
QString Utf16Text(const std::vector<uint8_t>& d) {
    QString s;
    for (size_t i = 2; i + 1 < d.size(); i += 2)
        s.append(QChar(static_cast<char16_t>(d[i] | (d[i + 1] << 8))));
    return s;
}

} // namespace

// Each test starts with a fresh model at 4.1 V and a backend holding just that logger. logger_ is
// the device index that AddDevice returned, and the backend calls take it.
class TestSimulatedBackend : public QObject {
    Q_OBJECT

    simtest::ManualClock clock_;
    std::unique_ptr<LoggerModel> model_;
    std::unique_ptr<SimulatedBackend> backend_;
    int logger_ = -1;

    // Returns null unless exactly one device is listed, so tests that add a second device call
    // Open themselves.
    std::unique_ptr<UsbDevice> OpenOnly() {
        const auto list = backend_->Candidates();
        if (list.size() != 1)
            return nullptr;
        std::string error;
        return backend_->Open(list.front(), error);
    }

private slots:
    // Qt runs this before every test slot, so plug state, faults and exchange counts never carry
    // over between tests. The 4.1 V is read back as params->U in linkImportsAGeneratedImage.
    void init() {
        model_ = std::make_unique<LoggerModel>(clock_.Function());
        model_->voltage = 4.1;
        backend_ = std::make_unique<SimulatedBackend>();
        SimulatedDeviceInfo info;
        info.model = model_.get();
        logger_ = backend_->AddDevice(info);
    }

    // The expected bytes follow the standard USB device descriptor layout. They are length 0x12
    // and type 1, then the fields from info in little-endian order (vendor 0x1234 appears as "34
    // 12"), 64-byte packets, string indices 1, 2 and 3, and one configuration.
    void deviceDescriptor() {
        SimulatedDeviceInfo info;
        info.vendorId = 0x1234;
        info.productId = 0xABCD;
        info.bcdUsb = 0x0110;
        info.bcdDevice = 0x010A;
        SimulatedBackend b;
        b.AddDevice(info);
        std::string error;
        auto dev = b.Open(b.Candidates().at(0), error);
        QVERIFY(dev);
        std::array<uint8_t, 18> d{};
        QVERIFY(dev->DeviceDescriptor(d));
        const QByteArray got(reinterpret_cast<const char*>(d.data()), 18);
        QCOMPARE(got.toHex(' '),
                 QByteArray("12 01 10 01 00 00 00 40 34 12 cd ab 0a 01 01 02 03 01"));
        QCOMPARE(dev->Speed(), int(kSpeedLowOrFull));
    }

    // A cleared serial still has a valid, empty string. An index beyond 3, or a language other
    // than 0x0409, is refused.
    void stringDescriptors_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("manufacturer") << 1 << 0x0409 << true << "Производство";
        QTest::newRow("product") << 2 << 0x0409 << true << "ROF-2";
        QTest::newRow("serial") << 3 << 0x0409 << true << "";
        QTest::newRow("no such string") << 4 << 0x0409 << false << "";
        QTest::newRow("other language") << 2 << 0x0419 << false << "";
    }

    // A string descriptor is 2 header bytes plus 2 bytes per UTF-16 unit. For example, "ROF-2"
    // gives 12 bytes, d[0] = 12 and d[1] = 3, the string descriptor type.
    void stringDescriptors() {
        QFETCH(int, index);
        QFETCH(int, lang);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        SimulatedBackend b;
        SimulatedDeviceInfo info;
        info.manufacturer = "Производство";
        info.serial.clear();
        b.AddDevice(info);
        std::string error;
        auto dev = b.Open(b.Candidates().at(0), error);
        std::vector<uint8_t> d;
        QCOMPARE(dev->StringDescriptor(static_cast<uint8_t>(index), static_cast<uint16_t>(lang), d),
                 ok);
        if (!ok)
            return;
        QCOMPARE(int(d.size()), 2 + 2 * text.size());
        QCOMPARE(int(d[0]), int(d.size()));
        QCOMPARE(int(d[1]), 3);
        QCOMPARE(Utf16Text(d), text);
    }

    // Index 0 returns the language list, holding one language, 0x0409, little-endian.
    void languageListAndLongStrings() {
        auto dev = OpenOnly();
        std::vector<uint8_t> d;
        QVERIFY(dev->StringDescriptor(0, 0, d));
        QCOMPARE(d, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));

        // Info is changed after Open, and the open handle sees the new serial on its next request.
        // The 100 characters are cut to 64.
        backend_->Info(logger_).serial = std::string(100, 'S');
        QVERIFY(dev->StringDescriptor(3, kLangId, d));
        QVERIFY(d.size() <= 130);
        QCOMPARE(int(d[0]), int(d.size()));
        QCOMPARE(Utf16Text(d), QString(64, QLatin1Char('S'))); // 2 + 128 bytes
    }

    // Exactly two pipes, out and then in, both of type 2 (bulk in USB's coding), each with 64-byte
    // packets.
    void pipes() {
        auto dev = OpenOnly();
        const auto p = dev->Pipes();
        QCOMPARE(p.size(), size_t(2));
        QCOMPARE(p[0].type, 2);
        QCOMPARE(p[0].id, kPipeOut);
        QCOMPARE(p[0].maxPacketSize, uint16_t(64));
        QCOMPARE(p[1].type, 2);
        QCOMPARE(p[1].id, kPipeIn);
        QCOMPARE(p[1].maxPacketSize, uint16_t(64));
    }

    // Each request gets at most one reply. A frame with a bad check byte, and the 897647 frame,
    // get none, so the read that follows fails.
    void requestAndReply() {
        auto dev = OpenOnly();
        QVERIFY(WriteFrame(*dev, kReadParams));
        const auto reply = ReadReply(*dev);
        QVERIFY(reply);
        QCOMPARE(reply->toHex(' '), QByteArray("00 00 00 80 15 04 10 00 00"));
        QVERIFY(!ReadReply(*dev)); // one reply per request; then the read times out

        QVERIFY(WriteFrame(*dev, QByteArray::fromHex("812C"))); // bad check byte
        QVERIFY(!ReadReply(*dev));
        QVERIFY(WriteFrame(*dev, QByteArray::fromHex("897647"))); // no reply to this one
        QVERIFY(!ReadReply(*dev));
    }

    // A second request made before the read replaces the pending reply, so only the reply to the
    // Framed request is read. A request that gets no reply also clears any earlier unread one.
    void unreadReplyIsReplacedByTheNextRequest() {
        auto dev = OpenOnly();
        QVERIFY(WriteFrame(*dev, kReadParams));
        QVERIFY(WriteFrame(*dev, Framed({0x87, 0x03})));
        QCOMPARE(ReadReply(*dev)->toHex(), QByteArray("0003"));
        QVERIFY(WriteFrame(*dev, kReadParams));
        QVERIFY(WriteFrame(*dev, QByteArray::fromHex("897647")));
        QVERIFY(!ReadReply(*dev)); // no stale reply surfaces
    }

    // A rejected write sets n to 0. A write to the in pipe, to unknown pipe 0x02, or of 65 bytes
    // (over the 64-byte packet) never reaches the model, so exchanges stays at 0.
    void wrongPipesAndSizes() {
        auto dev = OpenOnly();
        uint32_t n = 99;
        const uint8_t frame[2] = {0x81, 0x2D};
        QVERIFY(!dev->Write(kPipeIn, frame, 2, n));
        QCOMPARE(n, 0u);
        QVERIFY(!dev->Write(0x02, frame, 2, n));
        const std::vector<uint8_t> big(65, 0);
        QVERIFY(!dev->Write(kPipeOut, big.data(), 65, n));
        QCOMPARE(model_->exchanges(), 0);
        QVERIFY(WriteFrame(*dev, kReadParams));
        std::array<uint8_t, 64> buf{};
        QVERIFY(!dev->Read(kPipeOut, buf.data(), 64, n));
        // A read into a 4-byte buffer succeeds and returns only the first 4 bytes of the reply.
        QVERIFY(dev->Read(kPipeIn, buf.data(), 4, n)); // a short buffer gets the front
        QCOMPARE(n, 4u);
    }

    // Timeouts are stored per pipe, and the backend reports none before one is set. An unknown
    // pipe is refused. After an unplug the old handle cannot set timeouts, and the replugged
    // device has none stored.
    void pipeTimeoutsAreKept() {
        auto dev = OpenOnly();
        QVERIFY(!backend_->PipeTimeout(logger_, kPipeOut));
        QVERIFY(dev->SetPipeTimeout(kPipeOut, 100));
        QVERIFY(dev->SetPipeTimeout(kPipeIn, 4000));
        QVERIFY(!dev->SetPipeTimeout(0x02, 5));
        QCOMPARE(backend_->PipeTimeout(logger_, kPipeOut), std::optional<uint32_t>(100));
        QCOMPARE(backend_->PipeTimeout(logger_, kPipeIn), std::optional<uint32_t>(4000));
        backend_->Unplug(logger_);
        QVERIFY(!dev->SetPipeTimeout(kPipeOut, 100));
        backend_->Replug(logger_);
        QVERIFY(!backend_->PipeTimeout(logger_, kPipeOut)); // a new device starts afresh
    }

    // With no model the device still opens and accepts writes, but the reads find nothing.
    void deviceWithoutModelNeverAnswers() {
        SimulatedBackend b;
        SimulatedDeviceInfo info;
        info.product = "ROF-2 (silent)";
        b.AddDevice(info);
        std::string error;
        auto dev = b.Open(b.Candidates().at(0), error);
        QVERIFY(dev);
        QVERIFY(WriteFrame(*dev, kReadParams));
        QVERIFY(!ReadReply(*dev));
    }

    // Unplugging drops the device from Candidates, loses the pending reply and makes every call on
    // the old handle fail. Replugging lists the device again under a new id. The old candidate and
    // the old handle stay dead, and only the new candidate opens.
    void unplugReplugAndStaleHandles() {
        const auto before = backend_->Candidates();
        QCOMPARE(before.size(), size_t(1));
        QCOMPARE(before[0].productHint, std::string("ROF-2"));
        std::string error;
        auto old = backend_->Open(before[0], error);
        QVERIFY(old);
        QVERIFY(WriteFrame(*old, kReadParams));

        backend_->Unplug(logger_);
        QVERIFY(!backend_->IsPlugged(logger_));
        QVERIFY(backend_->Candidates().empty());
        QVERIFY(!ReadReply(*old)); // the reply in flight is lost with the device
        QVERIFY(!WriteFrame(*old, kReadParams));
        std::array<uint8_t, 18> d{};
        QVERIFY(!old->DeviceDescriptor(d));
        QVERIFY(old->Pipes().empty());
        // An Open that fails must fill error.
        QVERIFY(!backend_->Open(before[0], error));
        QVERIFY(!error.empty());

        backend_->Replug(logger_);
        QVERIFY(backend_->IsPlugged(logger_));
        const auto after = backend_->Candidates();
        QCOMPARE(after.size(), size_t(1));
        QVERIFY(after[0].id != before[0].id);
        QVERIFY(!WriteFrame(*old, kReadParams)); // stale: it belongs to the old plug-in
        error.clear();
        QVERIFY(!backend_->Open(before[0], error));
        auto fresh = backend_->Open(after[0], error);
        QVERIFY(fresh);
        QVERIFY(WriteFrame(*fresh, kReadParams));
        QVERIFY(ReadReply(*fresh));
    }

    // When openError is empty, the backend reports "access denied" instead.
    void openFailure_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        QTest::newRow("given reason") << "permission denied on /dev/bus/usb/001/004"
                                      << "permission denied on /dev/bus/usb/001/004";
        QTest::newRow("no reason given") << ""
                                         << "access denied";
    }

    void openFailure() {
        QFETCH(QString, reason);
        QFETCH(QString, expected);
        backend_->Info(logger_).openFails = true;
        backend_->Info(logger_).openError = reason.toStdString();
        std::string error;
        QVERIFY(!backend_->Open(backend_->Candidates().at(0), error));
        QCOMPARE(QString::fromStdString(error), expected);
        QCOMPARE(backend_->Candidates().size(), size_t(1)); // present, only not usable
    }

    // An id that the backend never issued fails to open and fills error.
    void unknownCandidate() {
        std::string error;
        QVERIFY(!backend_->Open(UsbCandidate{"sim:9:0", "nothing", "", ""}, error));
        QVERIFY(!error.empty());
    }

    // Candidates are listed in the order the devices were added. Unplugging the first device
    // leaves the second plugged, and it moves to the front of the list.
    void severalDevicesKeepTheirOrder() {
        SimulatedDeviceInfo stick;
        stick.product = "Flash Disk";
        stick.vendorId = 0x0781;
        const int second = backend_->AddDevice(stick);
        auto list = backend_->Candidates();
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1].productHint, std::string("Flash Disk"));
        backend_->Unplug(logger_);
        list = backend_->Candidates();
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].productHint, std::string("Flash Disk"));
        QVERIFY(backend_->IsPlugged(second));
    }

    // Looking at a device gives its strings but not its pipes; the link claims
    // only the logger, over any number of scans.
    void inspectingDoesNotClaim() {
        SimulatedDeviceInfo adapter;
        adapter.product = "USB Serial";
        adapter.serial = "A1";
        const int other = backend_->AddDevice(adapter);
        std::string error;
        // Inspect gives access to string descriptors only. Writes and timeout changes are refused,
        // so the model sees no exchange and the logger is never claimed.
        auto looked = backend_->Inspect(backend_->Candidates().at(0), error);
        QVERIFY(looked);
        std::vector<uint8_t> product;
        QVERIFY(looked->StringDescriptor(2, kLangId, product));
        QCOMPARE(Utf16Text(product), QStringLiteral("ROF-2"));
        QVERIFY(!WriteFrame(*looked, kReadParams));
        QVERIFY(!looked->SetPipeTimeout(kPipeIn, 100));
        QCOMPARE(model_->exchanges(), 0);
        QCOMPARE(backend_->ClaimCount(logger_), 0);

        // The link opens and then checks the connection; each pass claims the logger, which is why
        // the count reaches 2, but never the adapter.
        UsbLink link(backend_.get());
        link.UsbEnabled = true;
        DeviceTree tree;
        link.SetConnectionPanes(nullptr, nullptr, &tree);
        link.UsbOpen();
        link.UsbCheckConnection(true, kEventArrival);
        QVERIFY(link.Connected);
        QCOMPARE(link.SerialNumber, QStringLiteral("0000123"));
        QCOMPARE(backend_->ClaimCount(logger_), 2); // one session per check
        QCOMPARE(backend_->ClaimCount(other), 0);
        // The adapter is still shown by its strings.
        QCOMPARE(tree.Nodes().size(), size_t(6));
        QCOMPARE(tree.Nodes()[4].text, QStringLiteral("USB Serial"));
        QCOMPARE(tree.Nodes()[5].text, QStringLiteral("с/н A1"));
    }

    // Five parameter reads with one fault: R answered, W write fails, S no reply.
    void faultsSeenThroughTheBackend_data() {
        // Trace of the rows: with removeAfter 3, exchanges 1 to 3 are answered, then the device is
        // gone, so writes fail and it ends unplugged. With failWriteAt 2, only the second write
        // fails. With silentFrom 3, exchange 3 and the ones after it get no reply.
        QTest::addColumn<int>("silentFrom");
        QTest::addColumn<int>("failWriteAt");
        QTest::addColumn<int>("removeAfter");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("pluggedAfter");
        QTest::newRow("no fault") << 0 << 0 << 0 << "RRRRR" << true;
        QTest::newRow("silent from 3") << 3 << 0 << 0 << "RRSSS" << true;
        QTest::newRow("write fails at 2") << 0 << 2 << 0 << "RWRRR" << true;
        QTest::newRow("removed after 3") << 0 << 0 << 3 << "RRRWW" << false;
        QTest::newRow("removed after 1") << 0 << 0 << 1 << "RWWWW" << false;
    }

    void faultsSeenThroughTheBackend() {
        QFETCH(int, silentFrom);
        QFETCH(int, failWriteAt);
        QFETCH(int, removeAfter);
        QFETCH(QString, pattern);
        QFETCH(bool, pluggedAfter);
        model_->faults.silentFromExchange = silentFrom;
        model_->faults.failWriteAtExchange = failWriteAt;
        model_->faults.removeAfterExchanges = removeAfter;
        auto dev = OpenOnly();
        QString got;
        // One exchange per pass: a failed write skips the read, so each pass adds exactly one
        // letter.
        for (int i = 0; i < 5; ++i) {
            if (!WriteFrame(*dev, kReadParams))
                got += 'W';
            else
                got += ReadReply(*dev) ? 'R' : 'S';
        }
        QCOMPARE(got, pattern);
        QCOMPARE(backend_->IsPlugged(logger_), pluggedAfter);
        QCOMPARE(backend_->Candidates().empty(), !pluggedAfter);
    }

    // The reply to the first request is never read; after the second write fails, that old reply
    // must not come back.
    void failedWriteLeavesNoOldReply() {
        model_->faults.failWriteAtExchange = 2;
        auto dev = OpenOnly();
        QVERIFY(WriteFrame(*dev, kReadParams)); // its reply is never fetched
        QVERIFY(!WriteFrame(*dev, QByteArray::fromHex("86AE")));
        QVERIFY(!ReadReply(*dev));
    }

    // A removal after the first exchange still delivers that exchange's reply. After a replug, a
    // new handle works normally.
    void replugAfterRemovalWorksAgain() {
        model_->faults.removeAfterExchanges = 1;
        auto dev = OpenOnly();
        QVERIFY(WriteFrame(*dev, kReadParams));
        QVERIFY(ReadReply(*dev));
        QVERIFY(!backend_->IsPlugged(logger_));
        backend_->Replug(logger_);
        auto again = OpenOnly();
        QVERIFY(again);
        QVERIFY(WriteFrame(*again, kReadParams));
        QVERIFY(ReadReply(*again));
    }

    // A handle that outlives its backend fails every call.
    void handleOutlivingTheBackendIsDead() {
        auto dev = OpenOnly();
        backend_.reset();
        QVERIFY(!WriteFrame(*dev, kReadParams));
        QVERIFY(!ReadReply(*dev));
    }

    // The device link over the simulated logger, as the program's --simulate mode runs it.
    void linkImportsAGeneratedImage() {
        ImageOptions o;
        o.seed = 5;
        o.end = QDateTime(QDate(2026, 12, 1), QTime(6, 0), Qt::UTC);
        o.records = 200;
        o.emptyBlocks = 3;
        GenerateImage(*model_, o);
        // Marks block 10 as corrupt; the scan expects exactly one BadCrc block among the 200
        // records.
        model_->faults.corruptBlocks = {10};

        UsbLink link(backend_.get());
        link.UsbEnabled = true;
        int connects = 0, disconnects = 0;
        link.OnConnect = [&] { ++connects; };
        link.OnDisconnect = [&] { ++disconnects; };
        link.UsbOpen();
        QVERIFY(link.Connected);
        QCOMPARE(connects, 1);
        QCOMPARE(link.ProductName, QStringLiteral("ROF-2"));
        QCOMPARE(link.SerialNumber, QStringLiteral("0000123"));
        // Opening the link sets a timeout on the in pipe.
        QVERIFY(backend_->PipeTimeout(logger_, kPipeIn).has_value());

        const ParamsRead params = ReadParams(link);
        QCOMPARE(params.code, kRcOk);
        QCOMPARE(params.params->U, 4.1);

        int ok = 0, bad = 0;
        // Reads every block from kFirstBlockAddress up to kMemorySize, 64 bytes at a time. The
        // cast to uint16_t assumes every address fits in 16 bits.
        for (uint32_t addr = kFirstBlockAddress; addr < kMemorySize; addr += kBlockSize) {
            const MemoryRead read = ReadMemory(link, static_cast<uint16_t>(addr), 64);
            QCOMPARE(read.code, kRcOk);
            const auto status = DecodeBlock(read.bytes, read.received).status;
            ok += status == BlockStatus::Ok;
            bad += status == BlockStatus::BadCrc;
        }
        // Ok and BadCrc blocks together must equal the records written; the empty blocks and the
        // unused blocks count as neither.
        QCOMPARE(ok + bad, 200);
        QCOMPARE(bad, 1);

        backend_->Unplug(logger_);
        // After an unplug, requests fail with kRcCannotSend, but Connected only turns false when
        // the removal event is handled. Each transition fires its callback once, so the counts end
        // at 1 disconnect and 2 connects.
        QCOMPARE(ReadParams(link).code, kRcCannotSend);
        link.UsbCheckConnection(true, kEventRemoveComplete);
        QVERIFY(!link.Connected);
        QCOMPARE(disconnects, 1);
        backend_->Replug(logger_);
        link.UsbCheckConnection(true, kEventArrival);
        QVERIFY(link.Connected);
        QCOMPARE(connects, 2);
        QCOMPARE(ReadParams(link).code, kRcOk);
    }
};

QTEST_GUILESS_MAIN(TestSimulatedBackend)
#include "tst_simulatedbackend.moc"
