// GLib before Qt: Qt's "signals" keyword would break the GLib headers.
#include <umockdev.h>

#include "emulatedbus.h"

#include <QString>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>

namespace rof2::test {

// One submitted URB, held in the client's memory through umockdev.
struct EmulatedBus::Urb {
    // Both pointers are umockdev views of the client's memory. Each holds an extra reference from
    // submission until it is reaped or the bus is destroyed.
    UMockdevIoctlData* data = nullptr;   // the usbdevfs_urb
    UMockdevIoctlData* buffer = nullptr; // its data buffer
    // Reinterprets the mapped bytes as the kernel's URB structure, so status and length written
    // through it belong to the client's URB.
    usbdevfs_urb* Get() const { return reinterpret_cast<usbdevfs_urb*>(data->data); }
};

// All fields are read and written under the bus mutex that mutex points to. That one mutex is
// shared by every device and taken by both the ioctl handler and the bus methods.
struct EmulatedBus::Device {
    EmulatedDevice info;
    std::mutex* mutex = nullptr;
    // The port comes from plug order and stays with the device across replugs. The address is
    // assigned anew by every Add.
    int port = 0;
    int address = 0;
    std::string devnode; // /dev/bus/usb/001/NNN
    std::string syspath; // /sys/devices/.../1-N
    bool plugged = false;
    bool claimed = false;
    int claimCount = 0;
    bool driverBound = false;
    int bulkOut = 0;
    // At most one reply is held. AnswerIn hands it to the oldest waiting IN URB.
    std::optional<std::vector<uint8_t>> reply; // the model's answer, not yet read
    std::deque<Urb> waitingIn;                 // bulk IN URBs without data yet
    std::deque<Urb> done;                      // completed, for the client to reap
    UMockdevIoctlBase* handler = nullptr;
};

namespace {

using Device = EmulatedBus::Device;
using Urb = EmulatedBus::Urb;

// Writes a 16-bit value little-endian, as USB descriptors need; 0x0200 becomes 00 02.
void Put16(std::vector<uint8_t>& v, uint16_t w) {
    v.push_back(static_cast<uint8_t>(w & 0xFF));
    v.push_back(static_cast<uint8_t>(w >> 8));
}

// Builds the 18-byte device descriptor, then a configuration descriptor with one interface and its
// endpoints. The device descriptor has class 0, a control packet size of 64, string indices 1, 2,
// 3 and one configuration. The result goes into sysfs as the descriptors attribute.
std::vector<uint8_t> Descriptors(const EmulatedDevice& d) {
    std::vector<uint8_t> v{18, 1};
    Put16(v, d.bcdUsb);
    v.insert(v.end(), {0, 0, 0, 64});
    Put16(v, d.vendorId);
    Put16(v, d.productId);
    Put16(v, d.bcdDevice);
    v.insert(v.end(), {1, 2, 3, 1});

    struct Ep {
        uint8_t address, attributes;
        uint16_t size;
        uint8_t interval;
    };
    std::vector<Ep> eps;
    uint8_t itfClass = 0xFF;
    switch (d.kind) {
    case EmulatedDevice::Kind::Logger:
        eps = {{0x01, 0x02, 64, 0}, {0x81, 0x02, 64, 0}};
        break;
    case EmulatedDevice::Kind::Mouse:
        eps = {{0x81, 0x03, 8, 10}};
        itfClass = 0x03;
        break;
    case EmulatedDevice::Kind::Hid:
        eps = {{0x01, 0x03, 64, 1}, {0x81, 0x03, 64, 1}};
        itfClass = 0x03;
        break;
    case EmulatedDevice::Kind::Stick:
        eps = {{0x81, 0x02, 512, 0}, {0x02, 0x02, 512, 0}};
        itfClass = 0x08;
        break;
    }
    // The configuration's total length is 9 for the configuration, 9 for the interface and 7 per
    // endpoint. A logger's two endpoints give 9 + 9 + 14 = 32.
    const auto total = static_cast<uint16_t>(9 + 9 + 7 * eps.size());
    v.insert(v.end(), {9, 2});
    Put16(v, total);
    // One interface, configuration value 1, no string, bus-powered attributes 0x80, and bMaxPower
    // 50 in 2 mA units.
    v.insert(v.end(), {1, 1, 0, 0x80, 50});
    // Interface 0, alternate setting 0, with as many endpoints as eps and the class chosen above.
    v.insert(v.end(), {9, 4, 0, 0, static_cast<uint8_t>(eps.size()), itfClass, 0, 0, 0});
    for (const Ep& e : eps) {
        v.insert(v.end(), {7, 5, e.address, e.attributes});
        Put16(v, e.size);
        v.push_back(e.interval);
    }
    return v;
}

// A string descriptor is a two-byte header followed by UTF-16LE text. The length byte is filled in
// last. "ROF-2" gives 2 + 5 * 2 = 12 bytes.
std::vector<uint8_t> StringDescriptor(const std::string& utf8) {
    std::vector<uint8_t> v{0, 3};
    const std::u16string s = QString::fromStdString(utf8).toStdU16String();
    for (char16_t c : s)
        Put16(v, c);
    v[0] = static_cast<uint8_t>(v.size());
    return v;
}

// Drops the two references taken when the URB was submitted.
void Release(Urb& u) {
    g_object_unref(u.buffer);
    g_object_unref(u.data);
}

// Moves a URB to the reap queue with its outcome.
void Finish(Device& d, Urb u, int status, int actual) {
    // The outcome goes into the client's URB before it is queued, so the client sees it once the
    // URB is reaped.
    usbdevfs_urb* urb = u.Get();
    urb->status = status;
    urb->actual_length = actual;
    d.done.push_back(u);
}

// Pairs the held reply with the oldest waiting IN URB. The reply is cleared on use, so each call
// completes at most one URB.
void AnswerIn(Device& d) {
    while (d.reply && !d.waitingIn.empty()) {
        Urb u = d.waitingIn.front();
        d.waitingIn.pop_front();
        const std::vector<uint8_t> r = std::move(*d.reply);
        d.reply.reset();
        // The reply is cut to the client's buffer; a 100-byte reply into a 64-byte buffer delivers
        // 64 bytes and drops the rest.
        const size_t n = std::min<size_t>(r.size(), static_cast<size_t>(u.Get()->buffer_length));
        std::memcpy(u.buffer->data, r.data(), n);
        Finish(d, u, 0, static_cast<int>(n));
    }
}

// A control request: only GET_DESCRIPTOR of a string is answered.
void Control(Device& d, Urb u) {
    // A control URB's buffer starts with the 8-byte setup packet, and the data stage follows it.
    // That is why only buffer_length - 8 bytes are left for the answer.
    uint8_t* b = u.buffer->data;
    const int room = u.Get()->buffer_length - 8;
    // The high byte of wValue is the descriptor type and the low byte its index. wLength sits
    // little-endian in bytes 6 and 7.
    const uint8_t type = b[3];
    const uint8_t index = b[2];
    const uint16_t length = static_cast<uint16_t>(b[6] | (b[7] << 8));
    std::vector<uint8_t> s;
    // Matches a device-to-host standard request (0x80) for GET_DESCRIPTOR (6) of type string (3).
    // Any other request, or an index above 3, stalls.
    if (b[0] == 0x80 && b[1] == 6 && type == 3) {
        if (index == 0)
            s = {4, 3, 0x09, 0x04};
        else if (index == 1)
            s = StringDescriptor(d.info.manufacturer);
        else if (index == 2)
            s = d.info.emptyProduct ? std::vector<uint8_t>{2, 3} : StringDescriptor(d.info.product);
        else if (index == 3)
            s = StringDescriptor(d.info.serial);
    }
    if (s.empty()) {
        Finish(d, u, -EPIPE, 0); // stall, as a device does for what it lacks
        return;
    }
    // The copy is the smallest of the descriptor's size, the host's wLength and the buffer room. A
    // host asking for 2 bytes gets only the header.
    const size_t n = std::min<size_t>({s.size(), length, static_cast<size_t>(room)});
    std::memcpy(b + 8, s.data(), n);
    Finish(d, u, 0, static_cast<int>(n));
}

// A logger's bulk OUT on 0x01 feeds the model, and bulk IN on 0x81 waits for a reply. Every other
// bulk endpoint stalls.
void Bulk(Device& d, Urb u) {
    usbdevfs_urb* urb = u.Get();
    if (urb->endpoint == 0x01 && d.info.kind == EmulatedDevice::Kind::Logger) {
        ++d.bulkOut;
        // A new request replaces a reply left unread, as in the simulated backend.
        d.reply.reset();
        sim::LoggerModel* model = d.info.model;
        // A model that refuses the write makes the OUT transfer stall. Nothing is counted as a
        // reply.
        if (model && !model->AcceptWrite()) {
            Finish(d, u, -EPIPE, 0);
            return;
        }
        if (model)
            d.reply = model->HandleRequest(
                std::span<const uint8_t>(u.buffer->data, static_cast<size_t>(urb->buffer_length)));
        // The write completes with its full length even without a model; such a logger then simply
        // never answers.
        Finish(d, u, 0, urb->buffer_length);
        AnswerIn(d);
        return;
    }
    // IN transfers are queued for any kind of device. Only a logger ever supplies a reply, so for
    // other kinds they wait until discarded or unplugged.
    if (urb->endpoint == 0x81) {
        d.waitingIn.push_back(u);
        AnswerIn(d);
        return;
    }
    Finish(d, u, -EPIPE, 0);
}

// Handles every ioctl on a device node under the shared mutex and always returns TRUE. Requests it
// does not know therefore fail with ENOTTY instead of reaching anything else.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    auto& d = *static_cast<Device*>(user);
    std::lock_guard<std::mutex> lock(*d.mutex);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    auto fail = [&](int err) { umockdev_ioctl_client_complete(client, -1, err); };
    auto ok = [&] { umockdev_ioctl_client_complete(client, 0, 0); };

    // Reaping stays possible after removal, so libusb can collect the failed transfers.
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        // While plugged, an empty reap queue reports EAGAIN, meaning nothing ready yet. After
        // removal it reports ENODEV.
        if (d.done.empty()) {
            fail(d.plugged ? EAGAIN : ENODEV);
            return TRUE;
        }
        Urb u = d.done.front();
        d.done.pop_front();
        // The argument points at the client's URB pointer, which receives the reaped URB.
        UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
        umockdev_ioctl_data_set_ptr(slot, 0, u.data);
        ok();
        Release(u);
        return TRUE;
    }
    // Apart from reaping, every request to a removed device fails with ENODEV.
    if (!d.plugged) {
        fail(ENODEV);
        return TRUE;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        // Reports bulk continuation and no packet size limit as the device's capabilities.
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
        *reinterpret_cast<uint32_t*>(caps->data) =
            USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        ok();
        break;
    }
    case USBDEVFS_GETDRIVER: {
        UMockdevIoctlData* gd =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
        auto* g = reinterpret_cast<usbdevfs_getdriver*>(gd->data);
        // Only interface 0 can have a driver, and only while one is bound. Otherwise the answer is
        // ENODATA.
        if (g->interface != 0 || !d.driverBound) {
            fail(ENODATA);
            break;
        }
        // snprintf truncates the driver name to the size of the driver field.
        std::snprintf(g->driver, sizeof g->driver, "%s", d.info.kernelDriver.c_str());
        ok();
        break;
    }
    case USBDEVFS_IOCTL: {
        UMockdevIoctlData* io =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
        const auto* c = reinterpret_cast<usbdevfs_ioctl*>(io->data);
        // Detaching works only while a driver is bound. Reattaching needs a configured driver and
        // an unclaimed interface; anything else gives ENODATA.
        if (c->ifno == 0 && c->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT) &&
            d.driverBound) {
            d.driverBound = false;
            ok();
        } else if (c->ifno == 0 && c->ioctl_code == static_cast<int>(USBDEVFS_CONNECT) &&
                   !d.info.kernelDriver.empty() && !d.claimed) {
            d.driverBound = true;
            ok();
        } else {
            fail(ENODATA);
        }
        break;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        // The argument is the interface number, and only interface 0 exists, so any other number
        // is EINVAL.
        UMockdevIoctlData* n = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
        if (*reinterpret_cast<unsigned*>(n->data) != 0) {
            fail(EINVAL);
            break;
        }
        if (request == USBDEVFS_CLAIMINTERFACE) {
            // A claim fails with EBUSY while a kernel driver is bound, while the interface is
            // already claimed, or when another program is set to hold it. A release always
            // succeeds.
            if (d.driverBound || d.claimed || d.info.claimedElsewhere) {
                fail(EBUSY);
                break;
            }
            d.claimed = true;
            ++d.claimCount;
        } else {
            d.claimed = false;
        }
        ok();
        break;
    }
    case USBDEVFS_SUBMITURB: {
        Urb u;
        u.data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        usbdevfs_urb* urb = u.Get();
        // Resolves the data buffer that the URB's buffer field points at, sized by buffer_length.
        u.buffer = umockdev_ioctl_data_resolve(u.data, offsetof(usbdevfs_urb, buffer),
                                               static_cast<gsize>(urb->buffer_length), nullptr);
        if (!u.data || !u.buffer) {
            fail(EFAULT);
            break;
        }
        // These references keep the client memory views alive while the URB sits in waitingIn or
        // done.
        g_object_ref(u.data);
        g_object_ref(u.buffer);
        // Control transfers need at least the 8-byte setup packet. Transfer types other than
        // control and bulk stall.
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->buffer_length >= 8)
            Control(d, u);
        else if (urb->type == USBDEVFS_URB_TYPE_BULK)
            Bulk(d, u);
        else
            Finish(d, u, -EPIPE, 0);
        // Submission itself always succeeds; the transfer's outcome is only seen when the URB is
        // reaped.
        ok();
        break;
    }
    case USBDEVFS_DISCARDURB: {
        // The argument is the client's address of the URB, which is matched against each waiting
        // URB's client address.
        const auto target = *reinterpret_cast<gulong*>(arg->data);
        // Only IN URBs still waiting can be discarded. A completed or unknown URB gives EINVAL.
        for (auto it = d.waitingIn.begin(); it != d.waitingIn.end(); ++it) {
            if (it->data->client_addr == target) {
                Urb u = *it;
                d.waitingIn.erase(it);
                // libusb waits to reap the discarded URB; without it the transfer hangs.
                Finish(d, u, -ENOENT, 0);
                ok();
                return TRUE;
            }
        }
        fail(EINVAL);
        break;
    }
    default:
        fail(ENOTTY);
        break;
    }
    return TRUE;
}

// Turns bytes into lowercase hex, two digits each, for the descriptors attribute in the testbed
// record.
std::string Hex(const std::vector<uint8_t>& v) {
    std::string s;
    char b[3];
    for (uint8_t x : v) {
        std::snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

} // namespace

EmulatedBus::EmulatedBus() {
    testbed_ = umockdev_testbed_new();
}

// Detaches every handled node, releases URBs still queued, then drops the handlers and the
// testbed.
EmulatedBus::~EmulatedBus() {
    for (const std::string& node : attached_)
        umockdev_testbed_detach_ioctl(testbed_, node.c_str(), nullptr);
    for (auto& d : devices_) {
        for (Urb& u : d->waitingIn)
            Release(u);
        for (Urb& u : d->done)
            Release(u);
        if (d->handler)
            g_object_unref(d->handler);
    }
    g_object_unref(testbed_);
}

std::string EmulatedBus::Root() const {
    gchar* r = umockdev_testbed_get_root_dir(testbed_);
    std::string s = r;
    g_free(r);
    return s;
}

// vector::at throws std::out_of_range for a handle that Plug never returned.
EmulatedBus::Device& EmulatedBus::At(int device) const {
    return *devices_.at(static_cast<size_t>(device));
}

// The port is the number of earlier devices plus one, so the first device sits at 1-1. The
// returned handle is its index in devices_.
int EmulatedBus::Plug(const EmulatedDevice& info) {
    auto d = std::make_unique<Device>();
    d->info = info;
    d->mutex = &mutex_;
    d->port = static_cast<int>(devices_.size()) + 1;
    // A device with a kernel driver starts with the driver bound, so a client must detach it
    // before claiming.
    d->driverBound = !info.kernelDriver.empty();
    devices_.push_back(std::move(d));
    Add(*devices_.back());
    return static_cast<int>(devices_.size()) - 1;
}

// Serves both Plug and Replug. It gives the device the next address, clears its claim and held
// reply, then builds the node and the sysfs record.
void EmulatedBus::Add(Device& d) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Addresses start at 2 and are never reused, so a replugged device appears under a new
        // node.
        d.address = nextAddress_++;
        d.plugged = true;
        d.claimed = false;
        d.reply.reset();
    }
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", d.address);
    d.devnode = node;
    d.syspath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(d.port);

    // The handler goes on before the node exists, so no client finds it unanswered.
    if (d.handler)
        g_object_unref(d.handler);
    d.handler = umockdev_ioctl_base_new();
    g_signal_connect(d.handler, "handle-ioctl", G_CALLBACK(OnIoctl), &d);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, d.devnode.c_str(), d.handler, &error)) {
        const std::string m = error ? error->message : "attach_ioctl";
        g_clear_error(&error);
        throw std::runtime_error(m);
    }
    attached_.push_back(d.devnode);

    // The PRODUCT value pads the vendor to four hex digits but not the product or bcdDevice; the
    // defaults give f0f0/2/10a.
    char ids[64];
    std::snprintf(ids, sizeof ids, "%04x/%x/%x", d.info.vendorId, d.info.productId,
                  d.info.bcdDevice);
    char vid[8], pid[8];
    std::snprintf(vid, sizeof vid, "%04x", d.info.vendorId);
    std::snprintf(pid, sizeof pid, "%04x", d.info.productId);
    std::string rec = "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(d.port) + "\n";
    // The node name is given without the leading "/dev/".
    rec += "N: " + d.devnode.substr(5) + "\n";
    rec += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n";
    rec += "E: DEVNAME=" + d.devnode + "\n";
    // DEVNUM is the node's last three digits, so it keeps the zero padding.
    rec += "E: BUSNUM=001\nE: DEVNUM=" + d.devnode.substr(d.devnode.size() - 3) + "\n";
    rec += std::string("E: PRODUCT=") + ids + "\n";
    rec += "A: busnum=1\nA: devnum=" + std::to_string(d.address) + "\n";
    rec += std::string("A: idVendor=") + vid + "\nA: idProduct=" + pid + "\n";
    rec += "A: bConfigurationValue=1\nA: bNumConfigurations=1\nA: speed=" + d.info.speed + "\n";
    rec += "A: manufacturer=" + d.info.manufacturer + "\n";
    // The product attribute needs sysfs strings, a product that is not marked empty, and a
    // non-empty text.
    if (d.info.sysfsStrings && !d.info.emptyProduct && !d.info.product.empty())
        rec += "A: product=" + d.info.product + "\n";
    if (d.info.sysfsStrings)
        rec += "A: serial=" + d.info.serial + "\n";
    rec += "H: descriptors=" + Hex(Descriptors(d.info)) + "\n";
    // A failure here throws after the handler has already been attached to the node.
    if (!umockdev_testbed_add_from_string(testbed_, rec.c_str(), &error)) {
        const std::string m = error ? error->message : "add_from_string";
        g_clear_error(&error);
        throw std::runtime_error(m);
    }
}

// Unplugging twice does nothing. Waiting IN URBs move to the reap queue with ENODEV so the client
// can still collect them.
void EmulatedBus::Unplug(int device) {
    Device& d = At(device);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!d.plugged)
            return;
        d.plugged = false;
        d.claimed = false;
        // What was in flight fails the way the kernel fails it on removal.
        while (!d.waitingIn.empty()) {
            Finish(d, d.waitingIn.front(), -ENODEV, 0);
            d.waitingIn.pop_front();
        }
    }
    // The remove uevent is sent before the device leaves the testbed, outside the lock.
    umockdev_testbed_uevent(testbed_, d.syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, d.syspath.c_str());
}

// A plugged device is left alone. A driver, if configured, is bound again as on a fresh plug,
// while claimCount and bulkOut keep counting.
void EmulatedBus::Replug(int device) {
    Device& d = At(device);
    if (d.plugged)
        return;
    d.driverBound = !d.info.kernelDriver.empty();
    Add(d);
}

// Reads the node without the lock; Add sets it outside the lock too.
std::string EmulatedBus::DevNode(int device) const {
    return At(device).devnode;
}

int EmulatedBus::Address(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(device).address;
}

bool EmulatedBus::InterfaceClaimed(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(device).claimed;
}

int EmulatedBus::ClaimCount(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(device).claimCount;
}

bool EmulatedBus::DriverBound(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(device).driverBound;
}

int EmulatedBus::BulkOutCount(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(device).bulkOut;
}

// True while at least one bulk IN URB waits for a reply.
bool EmulatedBus::ReadPending(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !At(device).waitingIn.empty();
}

} // namespace rof2::test
