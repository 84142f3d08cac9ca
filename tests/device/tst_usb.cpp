// The real libusb backend, the link's session over it and the arrival watcher,
// against loggers and other devices emulated under umockdev.
#include "emulatedbus.h"

#include "device/libusbbackend.h"
#include "device/rof2lib.h"
#include "device/usblink.h"
#include "device/usbwatcher.h"
#include "simulator/memoryimage.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace rof2;
using rof2::test::EmulatedBus;
using rof2::test::EmulatedDevice;

namespace {

// Fixed clock shared by the model and the link, so every connection log line starts with the same
// stamp, kStamp, which is the time of day of kNow in the log's format.
const QDateTime kNow(QDate(2024, 3, 5), QTime(12, 0, 0, 0));
const QString kStamp = QStringLiteral("12:00:00.000: ");
// Rule line that opens and closes the descriptor dump written to the pane.
const QString kHyphens(87, QLatin1Char('-'));

// Everything one test needs, torn down in the order libusb and umockdev want:
// the watcher and the link first, then the backend (libusb_exit), then the bus.
struct Rig {
    // Declared first, so it is destroyed last: by the time the bus goes away, the destructor has
    // already reset the watcher, closed the link and ended libusb.
    EmulatedBus bus;
    // The emulated logger's behaviour; Logger() points devices at it, so exchanges() counts what
    // actually reached it over the bus.
    sim::LoggerModel model{[] { return kNow; }};
    // Created only in Start(), after the devices present at start are plugged in; the link holds a
    // raw pointer to it, which is why the link is closed before it is reset.
    std::unique_ptr<LibUsbBackend> backend;
    UsbLink link;
    LineListSink log;   // connection log
    LineListSink pane;  // descriptor dump
    LineListSink trace; // byte trace of the exchanges
    DeviceTree tree;
    // Counted by the link's OnConnect and OnDisconnect callbacks; the tests show a disconnect is
    // reported on every check that ends without a logger, including a first open that finds none.
    int connects = 0;
    int disconnects = 0;
    // Exists only after Watch(); it is reset first on teardown, so no late event runs the check
    // handler against a link that is closing.
    std::unique_ptr<TComponentUSB> watcher;

    // The link is wired to the fixed clock and to the counters before anything opens it, so the
    // very first open is counted and stamped.
    Rig() {
        link.Now = [] { return kNow; };
        link.UsbEnabled = true;
        link.OnConnect = [this] { ++connects; };
        link.OnDisconnect = [this] { ++disconnects; };
    }
    ~Rig() {
        watcher.reset();
        link.UsbClose();
        backend.reset();
    }
    // Apart from the model, the device keeps EmulatedDevice's defaults; the tests read these back
    // as product "ROF-2" and serial "0000123".
    EmulatedDevice Logger() {
        EmulatedDevice d;
        d.model = &model;
        return d;
    }
    // libusb is started after the devices present at start are plugged in, as at program start.
    void Start() {
        // The backend sees the bus as it is at this moment, so devices plugged before this call
        // count as present at program start.
        backend = std::make_unique<LibUsbBackend>();
        QVERIFY(backend->IsReady());
        link.SetBackend(backend.get());
    }
    // Panes and trace are set before UsbOpen, so the open itself writes the log line, the
    // descriptor dump and the tree.
    void Open() {
        link.SetConnectionPanes(&log, &pane, &tree);
        link.SetTrace(&trace);
        link.UsbOpen();
    }
    // The window's arrival handler: one check per watcher event.
    void Watch(TComponentUSB::Mode mode = TComponentUSB::Mode::Auto) {
        // One handler serves both signals; whether it was an arrival or a removal is read from the
        // sender's LastEvent when the signal fires, and the panes are set again before each check.
        watcher = std::make_unique<TComponentUSB>(nullptr, mode);
        auto check = [this](TComponentUSB* sender) {
            link.SetConnectionPanes(&log, &pane, &tree);
            link.UsbCheckConnection(true, sender->LastEvent());
        };
        QObject::connect(watcher.get(), &TComponentUSB::OnUSBArrival, check);
        QObject::connect(watcher.get(), &TComponentUSB::OnUSBRemove, check);
    }
    // Flattens each node to parent|text|image|expanded; the root has parent -1 and the others
    // point at a node index. In the tests image is 1 for a logger the link connected to and 0 for
    // a device it did not keep, and + marks an expanded node.
    QStringList TreeTexts() const {
        QStringList t;
        for (const DeviceTreeNode& n : tree.Nodes())
            t << QStringLiteral("%1|%2|%3|%4")
                     .arg(n.parent)
                     .arg(n.text)
                     .arg(n.image)
                     .arg(n.expanded ? QStringLiteral("+") : QStringLiteral("-"));
        return t;
    }
    // One ReadParams per call; the tests show each call makes a single exchange, and only its
    // result code is returned.
    ResultCode Params() {
        link.SetTrace(&trace);
        return ReadParams(link).code;
    }
};

// Root node text for a device on bus 1; the address is whatever umockdev assigned, so callers take
// it from bus.Address.
QString RootName(const QString& product, int address) {
    return QStringLiteral("%1 (F0F0:0002, шина 1, адрес %2)").arg(product).arg(address);
}

// Root's CAP_DAC_OVERRIDE opens any file; without it a mode-000 node is refused as for a user.
class WithoutFileOverride {
public:
    // With version 3, capget fills two data structs, each capability set split into a low and a
    // high 32-bit half; both capabilities cleared below are numbered under 32, so only the low
    // half changes. If capget fails, active_ stays false and the destructor restores nothing.
    WithoutFileOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Only the effective set is narrowed; the permitted set stays whole, which is what lets
        // the destructor raise them again with capset.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Set only when the drop took effect, so the saved sets are written back exactly when
        // something was changed.
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOverride() {
        if (active_)
            syscall(SYS_capset, &header_, saved_);
    }
    // Not copyable, so the saved sets are restored once, by one owner.
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

} // namespace

class TestUsb : public QObject {
    Q_OBJECT
private slots:
    void oneLoggerFoundAndOpened_data();
    void oneLoggerFoundAndOpened();
    void candidateWithoutProductFilterNotKeptOpen_data();
    void candidateWithoutProductFilterNotKeptOpen();
    void unrelatedDeviceWithTheLoggerPipesIsNeverClaimed_data();
    void unrelatedDeviceWithTheLoggerPipesIsNeverClaimed();
    void emptyProductStringIsNotTheLogger();
    void devicesWithoutTheLoggerPipesAreNotCandidates();
    void twoLoggersTheLaterWins();
    void kernelDriverDetachedForTheSessionAndGivenBack();
    void missingAccessRightIsExplained();
    void busyLoggerIsExplained();
    void plugAndUnplugRaiseOneEventEach();
    void unrelatedDeviceWhileConnectedReopensSilently();
    void pollingFallbackRaisesTheSameEvents();
    void silentLoggerGivesNoReplyAfterTheTimeout();
    void unplugBetweenExchanges_data();
    void unplugBetweenExchanges();
    void unplugDuringARead();
    void fullMemoryRead();
};

// The speed is the sysfs value in Mbit/s and suffix is the text the log line ends with: 1.5 and 12
// share one suffix, 480 has its own, and 5000 falls outside the named ones and is reported with a
// number.
void TestUsb::oneLoggerFoundAndOpened_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("full speed") << "12"
                                << " (LS or FS)";
    QTest::newRow("low speed") << "1.5"
                               << " (LS or FS)";
    QTest::newRow("high speed") << "480"
                                << " (HS)";
    QTest::newRow("super speed") << "5000"
                                 << " (скорость: 4)";
}

// The logger is plugged in before Start, so UsbOpen finds it as a device present at start rather
// than through an event.
void TestUsb::oneLoggerFoundAndOpened() {
    QFETCH(QString, speed);
    QFETCH(QString, suffix);
    Rig rig;
    EmulatedDevice d = rig.Logger();
    d.speed = speed.toStdString();
    const int logger = rig.bus.Plug(d);
    rig.Start();
    rig.Open();

    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.connects, 1);
    QCOMPARE(rig.disconnects, 0);
    QCOMPARE(rig.link.ProductName, QStringLiteral("ROF-2"));
    QCOMPARE(rig.link.SerialNumber, QStringLiteral("0000123"));
    QCOMPARE(rig.log.lines, QStringList{kStamp + "ROF-2 подключился" + suffix});
    const int address = rig.bus.Address(logger);
    // Three nodes in a chain: the root, the product under it, and the serial under the product;
    // the root and the product are expanded and all three carry the connected image.
    QCOMPARE(rig.TreeTexts(), (QStringList{"-1|" + RootName("ROF-2", address) + "|1|+",
                                           "0|ROF-2|1|+", "1|с/н 0000123|1|-"}));
    const QStringList dump{
        kHyphens,
        "DEVICE DESCRIPTOR  :",
        "    Длина дескриптора = 18",
        "    Тип дескриптора = 1",
        "    Версия USB = 2.0.0",
        "    Класс = 0",
        "    Подкласс = 0",
        "    Код протокола = 0",
        "    Размер пакета для EndPoint0 = 64",
        "    ID вендора = F0F0",
        "    ID продукта = 0002",
        "    Версия девайса = 1.0A",
        "    Производитель = Лаборатория",
        "    Устройство = ROF-2",
        "    Серийный номер = 0000123",
        "",
        "PIPE INFO  :",
        "     Pipe  : 0",
        "          Pipe Type = Usb Pipe Type Bulk ",
        "          PipeID = EndPoint  $01",
        "          Maximum Packet Size = 64 bytes",
        "          Pipe Polling Interval = 0 mSec (for \"Usb Pipe Type Interrupt\" transfers ONLY)",
        "     Pipe  : 1",
        "          Pipe Type = Usb Pipe Type Bulk ",
        "          PipeID = EndPoint  $81",
        "          Maximum Packet Size = 64 bytes",
        "          Pipe Polling Interval = 0 mSec (for \"Usb Pipe Type Interrupt\" transfers ONLY)",
        kHyphens};
    // The dump lists the device descriptor, then the two bulk pipes on endpoints 01 and 81, framed
    // by rule lines.
    QCOMPARE(rig.pane.lines, dump);

    // The link keeps the interface claimed and really talks to the logger.
    QVERIFY(rig.bus.InterfaceClaimed(logger));
    // One ReadParams is one exchange with the model, reached through libusb and the emulated bus;
    // closing then releases the claimed interface.
    QCOMPARE(rig.Params(), kRcOk);
    QCOMPARE(rig.model.exchanges(), 1);
    QVERIFY(rig.link.UsbClose());
    QVERIFY(!rig.bus.InterfaceClaimed(logger));
}

// Whether the kernel's sysfs carries the string descriptors; without them, the backend has to ask
// the device itself.
void TestUsb::candidateWithoutProductFilterNotKeptOpen_data() {
    QTest::addColumn<bool>("sysfsStrings");
    QTest::newRow("the kernel names it") << true;
    QTest::newRow("only the device names it") << false;
}

// The device has the logger's pipes but a product without the filter text, so it is a candidate
// that is not kept. The serial is set beforehand to show that such a candidate leaves it
// untouched; with sysfs strings the root carries the product name, without them it falls back to a
// generic name with the ids.
void TestUsb::candidateWithoutProductFilterNotKeptOpen() {
    QFETCH(bool, sysfsStrings);
    Rig rig;
    EmulatedDevice d = rig.Logger();
    d.product = "USB Serial";
    d.serial = "A1";
    d.sysfsStrings = sysfsStrings;
    d.kernelDriver = "ftdi_sio";
    const int other = rig.bus.Plug(d);
    rig.Start();
    rig.link.SerialNumber = QStringLiteral("kept");
    rig.Open();

    QVERIFY(!rig.link.Connected);
    QCOMPARE(rig.connects, 0);
    QCOMPARE(rig.disconnects, 1);
    QVERIFY(rig.log.lines.isEmpty());
    QCOMPARE(rig.link.SerialNumber, QStringLiteral("kept"));
    const QString root = sysfsStrings
                             ? RootName("USB Serial", rig.bus.Address(other))
                             : QStringLiteral("USB-устройство (F0F0:0002, шина 1, адрес %1)")
                                   .arg(rig.bus.Address(other));
    QCOMPARE(rig.TreeTexts(),
             (QStringList{"-1|" + root + "|0|-", "0|USB Serial|0|-", "1|с/н A1|0|-"}));
    // Its strings were read without taking it from its driver.
    QCOMPARE(rig.bus.ClaimCount(other), 0);
    QVERIFY(rig.bus.DriverBound(other));
    QCOMPARE(rig.Params(), kRcNotConnected);
}

// Both tests take the same column and rows.
void TestUsb::unrelatedDeviceWithTheLoggerPipesIsNeverClaimed_data() {
    // The same two ways of learning the product as for a lone candidate.
    candidateWithoutProductFilterNotKeptOpen_data();
}

// The adapter is plugged in before the logger and has no model, so any bulk write to it would show
// in BulkOutCount. The logger gets a driver of its own so that detaching and giving it back can be
// checked.
void TestUsb::unrelatedDeviceWithTheLoggerPipesIsNeverClaimed() {
    QFETCH(bool, sysfsStrings);
    Rig rig;
    // A serial adapter with the same two bulk pipes, its driver bound, beside the logger.
    EmulatedDevice adapter = rig.Logger();
    adapter.model = nullptr;
    adapter.product = "USB Serial";
    adapter.serial = "A1";
    adapter.sysfsStrings = sysfsStrings;
    adapter.kernelDriver = "ftdi_sio";
    EmulatedDevice logger = rig.Logger();
    logger.sysfsStrings = sysfsStrings;
    logger.kernelDriver = "usbtest";
    const int a = rig.bus.Plug(adapter);
    const int l = rig.bus.Plug(logger);
    rig.Start();
    rig.Watch();
    // The spy is attached before the mouse plugs below, so each of their arrivals can be waited
    // on.
    QSignalSpy arrivals(rig.watcher.get(), &TComponentUSB::OnUSBArrival);
    rig.Open();
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.link.ProductName, QStringLiteral("ROF-2"));
    QCOMPARE(rig.link.SerialNumber, QStringLiteral("0000123"));

    // Every USB event re-scans; the adapter keeps its driver through all of them.
    for (int i = 0; i < 2; ++i) {
        EmulatedDevice mouse;
        mouse.kind = EmulatedDevice::Kind::Mouse;
        rig.bus.Plug(mouse);
        QVERIFY(arrivals.wait(5000));
    }
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.connects, 1);
    QCOMPARE(rig.bus.ClaimCount(a), 0);
    QVERIFY(rig.bus.DriverBound(a));
    // No bulk write ever went to the adapter, not even during the re-scans.
    QCOMPARE(rig.bus.BulkOutCount(a), 0);
    // Only the logger was claimed, its driver set aside for the session.
    QVERIFY(rig.bus.InterfaceClaimed(l));
    QVERIFY(!rig.bus.DriverBound(l));
    QCOMPARE(rig.Params(), kRcOk);
    // The single exchange made by Params went to the logger alone.
    QCOMPARE(rig.bus.BulkOutCount(l), 1);
    QVERIFY(rig.link.UsbClose());
    QVERIFY(rig.bus.DriverBound(l));
    QVERIFY(rig.bus.DriverBound(a));
}

// A device that would otherwise match, but with an empty product string, is not connected.
void TestUsb::emptyProductStringIsNotTheLogger() {
    Rig rig;
    EmulatedDevice d = rig.Logger();
    d.emptyProduct = true;
    const int dev = rig.bus.Plug(d);
    rig.Start();
    rig.Open();

    QVERIFY(!rig.link.Connected);
    QCOMPARE(rig.disconnects, 1);
    // No product node: the serial hangs under the root, which falls back to the ids.
    const QString root =
        QStringLiteral("USB-устройство (F0F0:0002, шина 1, адрес %1)").arg(rig.bus.Address(dev));
    QCOMPARE(rig.TreeTexts(), (QStringList{"-1|" + root + "|0|-", "0|с/н 0000123|0|-"}));
    QVERIFY(!rig.bus.InterfaceClaimed(dev));
}

// Only a device with bulk pipes on both endpoints 01 and 81 is a candidate, so the stick, with the
// wrong endpoint numbers, and the hid, with interrupt pipes, are left out, even though their
// products contain the filter text.
void TestUsb::devicesWithoutTheLoggerPipesAreNotCandidates() {
    Rig rig;
    EmulatedDevice mouse;
    mouse.kind = EmulatedDevice::Kind::Mouse;
    mouse.product = "ROF mouse"; // even with the filter in its name
    EmulatedDevice stick;
    stick.kind = EmulatedDevice::Kind::Stick; // bulk, but on 0x81 and 0x02
    stick.product = "ROF stick";
    EmulatedDevice hid;
    hid.kind = EmulatedDevice::Kind::Hid; // 0x01 and 0x81, but interrupt pipes
    hid.product = "ROF hid";
    const int m = rig.bus.Plug(mouse);
    const int s = rig.bus.Plug(stick);
    const int h = rig.bus.Plug(hid);
    const int logger = rig.bus.Plug(rig.Logger());
    rig.Start();

    // Candidates can be listed before any open; name is the root node text and productHint is the
    // product string.
    const std::vector<UsbCandidate> candidates = rig.backend->Candidates();
    QCOMPARE(candidates.size(), size_t(1));
    QCOMPARE(QString::fromStdString(candidates[0].name),
             RootName("ROF-2", rig.bus.Address(logger)));
    QCOMPARE(candidates[0].productHint, std::string("ROF-2"));

    rig.Open();
    QVERIFY(rig.link.Connected);
    // Three nodes, the logger's chain only: devices that are not candidates never enter the tree.
    QCOMPARE(rig.tree.Nodes().size(), size_t(3));
    QCOMPARE(rig.bus.ClaimCount(m), 0);
    QCOMPARE(rig.bus.ClaimCount(s), 0);
    QCOMPARE(rig.bus.ClaimCount(h), 0);
}

// Two matching loggers with distinct models, temperatures, products and serials. The test does not
// fix their enumeration order: bLast records whether the ROF-2M device is listed last, and the
// last candidate wins, with FoundIndex 1 as the second of two.
void TestUsb::twoLoggersTheLaterWins() {
    Rig rig;
    sim::LoggerModel second{[] { return kNow; }};
    rig.model.temperature = 10;
    second.temperature = 30;
    EmulatedDevice a = rig.Logger();
    a.serial = "111";
    EmulatedDevice b = rig.Logger();
    b.product = "ROF-2M";
    b.serial = "222";
    b.model = &second;
    const int first = rig.bus.Plug(a);
    const int later = rig.bus.Plug(b);
    rig.Start();

    const std::vector<UsbCandidate> candidates = rig.backend->Candidates();
    QCOMPARE(candidates.size(), size_t(2));
    const bool bLast = candidates.back().productHint == "ROF-2M";
    rig.Open();

    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.connects, 1);
    QCOMPARE(rig.link.FoundIndex, 1);
    QCOMPARE(rig.link.ProductName, bLast ? QStringLiteral("ROF-2M") : QStringLiteral("ROF-2"));
    QCOMPARE(rig.link.SerialNumber, bLast ? QStringLiteral("222") : QStringLiteral("111"));
    // Both loggers match the filter, so all six nodes, three per device, carry the matching image,
    // not only the winner's.
    for (const DeviceTreeNode& n : rig.tree.Nodes())
        QCOMPARE(n.image, 1);
    QCOMPARE(rig.tree.Nodes().size(), size_t(6));
    // Only the winner stays open, and the exchange reaches its model.
    const int winner = bLast ? later : first;
    const int loser = bLast ? first : later;
    QVERIFY(rig.bus.InterfaceClaimed(winner));
    QVERIFY(!rig.bus.InterfaceClaimed(loser));
    const ParamsRead r = ReadParams(rig.link);
    QCOMPARE(r.code, kRcOk);
    // The temperature read back tells which model answered: 30 for the second device, 10 for the
    // first.
    QCOMPARE(r.params->T, bLast ? 30.0 : 10.0);
}

// A device whose kernel driver is bound has it detached while the session holds the interface, and
// rebound on close.
void TestUsb::kernelDriverDetachedForTheSessionAndGivenBack() {
    Rig rig;
    EmulatedDevice d = rig.Logger();
    d.kernelDriver = "cdc_acm";
    const int logger = rig.bus.Plug(d);
    rig.Start();
    rig.Open();

    QVERIFY(rig.link.Connected);
    QVERIFY(!rig.bus.DriverBound(logger));
    QVERIFY(rig.bus.InterfaceClaimed(logger));
    QCOMPARE(rig.Params(), kRcOk);
    QVERIFY(rig.link.UsbClose());
    QVERIFY(rig.bus.DriverBound(logger));
}

// The node is made mode 000 before the backend starts, so the device is still listed by its sysfs
// data but cannot be opened.
void TestUsb::missingAccessRightIsExplained() {
    Rig rig;
    const int logger = rig.bus.Plug(rig.Logger());
    const std::string node = rig.bus.Root() + rig.bus.DevNode(logger);
    QCOMPARE(::chmod(node.c_str(), 0), 0);
    rig.Start();
    {
        // Capabilities are dropped only for this scope: the direct open checks that the drop
        // really denies access, and the test skips on hosts where it does not.
        WithoutFileOverride asUser;
        const int fd = ::open(node.c_str(), O_RDWR);
        if (fd >= 0) {
            ::close(fd);
            QSKIP("this process opens mode-000 files whatever its capabilities");
        }
        rig.Open();
    }
    QVERIFY(!rig.link.Connected);
    QCOMPARE(rig.connects, 0);
    QCOMPARE(rig.disconnects, 1);
    // The whole log entry is the product name, then the backend's access-denied text, which
    // mentions missing rights and udev.
    QCOMPARE(rig.log.lines, QStringList{kStamp + "ROF-2: " + LibUsbBackend::AccessDeniedText()});
    QVERIFY(rig.log.lines[0].contains(QStringLiteral("нет прав доступа")));
    QVERIFY(rig.log.lines[0].contains(QStringLiteral("udev")));
    // The device is still listed by the name the kernel read for it.
    QCOMPARE(rig.TreeTexts(),
             QStringList{"-1|" + RootName("ROF-2", rig.bus.Address(logger)) + "|0|-"});
}

// A logger claimed by another program is reported as busy and not connected.
void TestUsb::busyLoggerIsExplained() {
    Rig rig;
    EmulatedDevice d = rig.Logger();
    d.claimedElsewhere = true;
    const int busy = rig.bus.Plug(d);
    rig.Start();
    rig.Open();
    QVERIFY(!rig.link.Connected);
    QCOMPARE(rig.disconnects, 1);
    QCOMPARE(rig.log.lines, QStringList{kStamp + "ROF-2: устройство занято другой программой"});

    // Once the other program has let go, the next device event connects.
    rig.bus.Unplug(busy);
    // After the other program lets go, the device is unplugged and plugged back in; with no
    // watcher in this test, the check the window would run on an arrival is called directly, with
    // its panes set first.
    d.claimedElsewhere = false;
    rig.bus.Plug(d);
    rig.link.SetConnectionPanes(&rig.log, &rig.pane, &rig.tree);
    rig.link.UsbCheckConnection(true, kEventArrival);
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.connects, 1);
}

// The bus starts empty and the watcher runs in hotplug mode; codes records the LastEvent value
// each signal carries, in the order they fire.
void TestUsb::plugAndUnplugRaiseOneEventEach() {
    Rig rig;
    rig.Start();
    rig.Watch();
    QVERIFY(rig.watcher->UsesHotplug());
    QSignalSpy arrivals(rig.watcher.get(), &TComponentUSB::OnUSBArrival);
    QSignalSpy removals(rig.watcher.get(), &TComponentUSB::OnUSBRemove);
    QList<uint32_t> codes;
    QObject::connect(rig.watcher.get(), &TComponentUSB::OnUSBArrival,
                     [&](TComponentUSB* w) { codes << w->LastEvent(); });
    QObject::connect(rig.watcher.get(), &TComponentUSB::OnUSBRemove,
                     [&](TComponentUSB* w) { codes << w->LastEvent(); });
    rig.Open();
    // An open on an empty bus already counts as one disconnect.
    QCOMPARE(rig.disconnects, 1);

    const int logger = rig.bus.Plug(rig.Logger());
    QVERIFY(arrivals.wait(5000));
    QCOMPARE(rig.connects, 1);
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.log.lines, QStringList{kStamp + "ROF-2 подключился (LS or FS)"});
    QCOMPARE(rig.Params(), kRcOk);

    rig.bus.Unplug(logger);
    QVERIFY(removals.wait(5000));
    QVERIFY(!rig.link.Connected);
    QCOMPARE(rig.disconnects, 2);
    QCOMPARE(rig.log.lines,
             (QStringList{kStamp + "ROF-2 подключился (LS or FS)", kStamp + "ROF-2 отключился!"}));
    // The descriptor pane is empty once the logger is gone.
    QVERIFY(rig.pane.lines.isEmpty());

    // Events arrive in order: once this arrival is in, no late duplicate of the two
    // events above can still be on its way.
    EmulatedDevice mouse;
    mouse.kind = EmulatedDevice::Kind::Mouse;
    rig.bus.Plug(mouse);
    QVERIFY(arrivals.wait(5000));
    QCOMPARE(arrivals.count(), 2);
    QCOMPARE(removals.count(), 1);
    // Exactly one code per event: arrival, removal, then the mouse's arrival, with no duplicates
    // in between.
    QCOMPARE(codes, (QList<uint32_t>{kEventArrival, kEventRemoveComplete, kEventArrival}));
    QCOMPARE(rig.connects, 1);
    QCOMPARE(rig.disconnects, 3); // every check without a logger reports the loss again
    // The third loss is counted but not logged: the log still holds only the connect and
    // disconnect lines.
    QCOMPARE(rig.log.lines.size(), 2);
}

// An arrival of an unrelated device while the logger is connected re-scans without raising connect
// or disconnect and without writing to the log or the pane.
void TestUsb::unrelatedDeviceWhileConnectedReopensSilently() {
    Rig rig;
    const int logger = rig.bus.Plug(rig.Logger());
    rig.Start();
    rig.Watch();
    QSignalSpy arrivals(rig.watcher.get(), &TComponentUSB::OnUSBArrival);
    rig.Open();
    QVERIFY(rig.link.Connected);
    const QStringList log = rig.log.lines;
    const QStringList dump = rig.pane.lines;
    // The claim count before the event; the check below expects exactly one more claim after the
    // re-scan.
    const int claims = rig.bus.ClaimCount(logger);

    EmulatedDevice mouse;
    mouse.kind = EmulatedDevice::Kind::Mouse;
    rig.bus.Plug(mouse);
    QVERIFY(arrivals.wait(5000));

    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.connects, 1);
    QCOMPARE(rig.disconnects, 0);
    QCOMPARE(rig.log.lines, log);
    QCOMPARE(rig.pane.lines, dump);
    // Let go for the scan, looked at by it without a claim, then claimed again for
    // the session and held.
    QCOMPARE(rig.bus.ClaimCount(logger), claims + 1);
    QVERIFY(rig.bus.InterfaceClaimed(logger));
    QCOMPARE(rig.Params(), kRcOk);
}

// In polling mode nothing fires on its own; each Poll compares the bus with the previous poll and
// raises the events for the differences, so polling twice with no change raises nothing.
void TestUsb::pollingFallbackRaisesTheSameEvents() {
    Rig rig;
    rig.Start();
    rig.Watch(TComponentUSB::Mode::Polling);
    QVERIFY(!rig.watcher->UsesHotplug());
    QSignalSpy arrivals(rig.watcher.get(), &TComponentUSB::OnUSBArrival);
    QSignalSpy removals(rig.watcher.get(), &TComponentUSB::OnUSBRemove);
    rig.Open();

    rig.watcher->Poll();
    QCOMPARE(arrivals.count(), 0);
    const int logger = rig.bus.Plug(rig.Logger());
    rig.watcher->Poll();
    QCOMPARE(arrivals.count(), 1);
    QCOMPARE(rig.watcher->LastEvent(), kEventArrival);
    QVERIFY(rig.link.Connected);
    rig.watcher->Poll();
    QCOMPARE(arrivals.count(), 1);

    // Out and back in between two polls: a new address, so both events are seen.
    rig.bus.Unplug(logger);
    // The replug gives the device a new address, so one poll sees both a removal and an arrival;
    // the link ends connected and the connect count stays at 1.
    rig.bus.Replug(logger);
    rig.watcher->Poll();
    QCOMPARE(removals.count(), 1);
    QCOMPARE(arrivals.count(), 2);
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.connects, 1);

    rig.bus.Unplug(logger);
    rig.watcher->Poll();
    QCOMPARE(removals.count(), 2);
    QCOMPARE(rig.watcher->LastEvent(), kEventRemoveComplete);
    QVERIFY(!rig.link.Connected);
    // Over the whole test only two log lines were written: one connect and one disconnect.
    QCOMPARE(rig.log.lines.size(), 2);
}

// The model answers its first exchange and stays silent from the second on; the short 200 ms
// timeout keeps the wait brief.
void TestUsb::silentLoggerGivesNoReplyAfterTheTimeout() {
    Rig rig;
    rig.model.faults.silentFromExchange = 2;
    const int logger = rig.bus.Plug(rig.Logger());
    rig.Start();
    rig.link.RcTimeoutMs = 200;
    rig.Open();
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.Params(), kRcOk);

    rig.trace.Clear();
    QCOMPARE(rig.Params(), kRcNoReply);
    // Each exchange writes three trace lines; here the second holds the bytes sent and the third
    // an RC: line with nothing after it.
    QCOMPARE(rig.trace.lines.size(), 3);
    QVERIFY(rig.trace.lines[1].endsWith(QStringLiteral("Tx: 81 2D")));
    QVERIFY(rig.trace.lines[2].endsWith(QStringLiteral("RC:")));
    // The abandoned read was cancelled, so the link goes on working.
    QVERIFY(!rig.bus.ReadPending(logger));
    QCOMPARE(rig.Params(), kRcNoReply);
    // Three bulk writes over three calls: every call still sends, even after a silent one.
    QCOMPARE(rig.bus.BulkOutCount(logger), 3);
}

// The unplug is either not yet seen by the link, which still holds a stale handle and fails to
// send, or already handled by the removal check, after which the link reports it is not connected.
void TestUsb::unplugBetweenExchanges_data() {
    QTest::addColumn<bool>("linkNoticed");
    QTest::addColumn<int>("expected");
    QTest::newRow("stale handle") << false << int(kRcCannotSend);
    QTest::newRow("after the removal check") << true << int(kRcNotConnected);
}

void TestUsb::unplugBetweenExchanges() {
    QFETCH(bool, linkNoticed);
    QFETCH(int, expected);
    Rig rig;
    const int logger = rig.bus.Plug(rig.Logger());
    rig.Start();
    rig.Watch();
    QSignalSpy removals(rig.watcher.get(), &TComponentUSB::OnUSBRemove);
    rig.Open();
    QCOMPARE(rig.Params(), kRcOk);

    rig.bus.Unplug(logger);
    if (linkNoticed)
        QVERIFY(removals.wait(5000));
    QCOMPARE(int(rig.Params()), expected);
    // Still one exchange in the model: the request made after the unplug never reached it.
    QCOMPARE(rig.model.exchanges(), 1);
    if (!linkNoticed)
        QVERIFY(removals.wait(5000));
    QVERIFY(!rig.link.Connected);
    QCOMPARE(rig.Params(), kRcNotConnected);
    QCOMPARE(rig.log.lines.last(), kStamp + "ROF-2 отключился!");
}

// The model is silent from the first exchange on; the long timeout leaves time for the unplug to
// happen while the read is still waiting.
void TestUsb::unplugDuringARead() {
    Rig rig;
    rig.model.faults.silentFromExchange = 1;
    const int logger = rig.bus.Plug(rig.Logger());
    rig.Start();
    rig.link.RcTimeoutMs = 10000;
    rig.Open();
    QVERIFY(rig.link.Connected);

    // Pulls the plug while the read waits for a reply that will never come.
    std::atomic<bool> returned{false};
    // The thread spins until a read is pending on the bus and then pulls the plug; the returned
    // flag keeps it from spinning forever if Params returns without ever leaving a read pending.
    std::thread unplug([&] {
        while (!rig.bus.ReadPending(logger) && !returned.load())
            std::this_thread::yield();
        rig.bus.Unplug(logger);
    });
    const ResultCode rc = rig.Params();
    returned.store(true);
    unplug.join();
    QCOMPARE(rc, kRcNoReply);
    // After the unplug the handle is stale, so the next exchange fails at sending.
    QCOMPARE(rig.Params(), kRcCannotSend);
}

// The model's memory is filled from a seeded image ending at kNow, so it is reproducible and can
// be compared byte for byte.
void TestUsb::fullMemoryRead() {
    Rig rig;
    sim::ImageOptions image;
    image.seed = 7;
    image.end = kNow;
    sim::GenerateImage(rig.model, image);
    rig.bus.Plug(rig.Logger());
    rig.Start();
    rig.Open();
    QVERIFY(rig.link.Connected);
    QCOMPARE(rig.link.UsbSetTimeouts(100, 4000, false), kRcOk);

    for (int i = 0; i < kBlockCount; ++i) {
        // Block i starts at kFirstBlockAddress plus i times kBlockSize, and the model's memory is
        // compared at that same offset.
        const auto address = static_cast<uint16_t>(kFirstBlockAddress + i * kBlockSize);
        const MemoryRead read = ReadMemory(rig.link, address, kBlockSize);
        QCOMPARE(read.code, kRcOk);
        QCOMPARE(read.received, uint32_t(kBlockSize));
        QVERIFY2(
            std::equal(read.bytes.begin(), read.bytes.end(), rig.model.Memory().begin() + address),
            qPrintable(QStringLiteral("block %1").arg(i)));
    }
    // One exchange per block, three trace lines per block, and the link's own counter agrees with
    // the model's.
    QCOMPARE(rig.model.exchanges(), kBlockCount);
    QCOMPARE(rig.trace.lines.size(), 3 * kBlockCount);
    QCOMPARE(rig.link.ExchangeCounter, uint32_t(kBlockCount));
}

QTEST_GUILESS_MAIN(TestUsb)
#include "tst_usb.moc"
