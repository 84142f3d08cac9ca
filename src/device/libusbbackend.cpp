/*
 * Finds loggers on the USB bus through libusb and opens them either to read their descriptors or
 * to claim the interface that carries the bulk frames. Candidates and OpenDevice each enumerate
 * the bus afresh and keep only devices that pass LoggerInterface. An open matches a candidate
 * again by port path and bus address. LibUsbDevice owns the handle it is given and releases,
 * closes and unreferences in its destructor. Small holders free the device list and configuration
 * descriptor on every return.
 */
#include "device/libusbbackend.h"

#include <libusb.h>

#include <cstdio>
#include <fstream>
#include <map>

namespace rof2 {

namespace {

// This leaves room for a string descriptor's 2-byte header plus up to 64 UTF-16 code units.
constexpr int kStringBufferSize = 130;

// Frees a device list on every path.
struct DeviceList {
    explicit DeviceList(libusb_context* ctx) {
        // A null context, as after a failed libusb_init, yields an empty list. A negative error
        // count is clamped to 0, so loops over count do nothing.
        const ssize_t n = ctx ? libusb_get_device_list(ctx, &list) : 0;
        count = n > 0 ? n : 0;
    }
    ~DeviceList() {
        // The second argument unreferences every listed device, so a device kept beyond the list
        // must hold its own reference.
        if (list)
            libusb_free_device_list(list, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    libusb_device** list = nullptr;
    ssize_t count = 0;
};

struct ConfigDescriptor {
    explicit ConfigDescriptor(libusb_device* dev) {
        // On failure config is reset to null, which callers check before reading it.
        if (libusb_get_active_config_descriptor(dev, &config) != LIBUSB_SUCCESS)
            config = nullptr;
    }
    ~ConfigDescriptor() {
        if (config)
            libusb_free_config_descriptor(config);
    }
    ConfigDescriptor(const ConfigDescriptor&) = delete;
    ConfigDescriptor& operator=(const ConfigDescriptor&) = delete;
    libusb_config_descriptor* config = nullptr;
};

bool IsBulk(const libusb_endpoint_descriptor& ep) {
    return (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

// Number of the interface that carries the logger's two bulk pipes, or -1.
int LoggerInterface(libusb_device* dev) {
    ConfigDescriptor cd(dev);
    if (!cd.config)
        return -1;
    // Every alternate setting of every interface is tried. The first one that has both kPipeOut
    // and kPipeIn as bulk endpoints wins, even when it is not setting 0.
    for (int i = 0; i < cd.config->bNumInterfaces; ++i) {
        const libusb_interface& itf = cd.config->interface[i];
        for (int a = 0; a < itf.num_altsetting; ++a) {
            const libusb_interface_descriptor& alt = itf.altsetting[a];
            bool out = false;
            bool in = false;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                out = out || (ep.bEndpointAddress == kPipeOut && IsBulk(ep));
                in = in || (ep.bEndpointAddress == kPipeIn && IsBulk(ep));
            }
            if (out && in)
                return alt.bInterfaceNumber;
        }
    }
    return -1;
}

// Bus and port path as the kernel names the device ("1-1.4"), empty for a root hub.
std::string PortPath(libusb_device* dev) {
    // A negative result, such as an overflow error for a longer hub chain, gives an empty path,
    // just as a root hub's zero does.
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    if (n <= 0)
        return {};
    // Bus 1 with ports 1 then 4 gives "1-1.4".
    std::string path = std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            path += '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

// The port path names the socket, the address changes on every plug-in: together
// they identify one device for as long as it stays plugged in.
std::string CandidateId(libusb_device* dev) {
    return PortPath(dev) + ":" + std::to_string(libusb_get_device_address(dev));
}

// A string the kernel already read from the device (attribute "product" or
// "serial"), so the scan can tell a device apart without opening it and the tree
// can name a device that this user may not open. Empty where there is no such
// attribute.
std::string SysfsString(const std::string& portPath, const char* attribute) {
#ifdef __linux__
    if (portPath.empty())
        return {};
    // Only the first line is returned, without its newline; a missing file or an empty read gives
    // an empty string.
    std::ifstream in("/sys/bus/usb/devices/" + portPath + "/" + attribute);
    std::string line;
    if (in && std::getline(in, line))
        return line;
#else
    (void)portPath;
    (void)attribute;
#endif
    return {};
}

std::string CandidateName(libusb_device* dev, const std::string& product) {
    libusb_device_descriptor dd{};
    libusb_get_device_descriptor(dev, &dd);
    char ids[80];
    // The ids part holds the vendor and product ids as four hex digits each, then the bus and
    // address. The product name from sysfs, when there is one, goes in front.
    std::snprintf(ids, sizeof ids, "%04X:%04X, шина %d, адрес %d", dd.idVendor, dd.idProduct,
                  libusb_get_bus_number(dev), libusb_get_device_address(dev));
    if (!product.empty())
        return product + " (" + ids + ")";
    return std::string("USB-устройство (") + ids + ")";
}

int MapSpeed(int speed) {
    // Low and full speed fold into one value, and high speed maps to kSpeedHigh. Any other speed
    // is passed on as libusb's own number.
    switch (speed) {
    case LIBUSB_SPEED_LOW:
    case LIBUSB_SPEED_FULL:
        return kSpeedLowOrFull;
    case LIBUSB_SPEED_HIGH:
        return kSpeedHigh;
    default:
        return speed;
    }
}

// An open device. Claimed: the session's logger, whose pipes carry the frames.
// Not claimed: opened for its strings only; its pipes stay untouched.
class LibUsbDevice : public UsbDevice {
public:
    // The device gets its own reference, so it outlives the enumeration list that handed it over.
    // The handle becomes this object's to close.
    LibUsbDevice(libusb_device* dev, libusb_device_handle* handle, int iface, bool claimed)
        : dev_(libusb_ref_device(dev)), handle_(handle), iface_(iface), claimed_(claimed) {}
    ~LibUsbDevice() override {
        // The interface is released while the handle is still open, before libusb_close.
        if (claimed_)
            libusb_release_interface(handle_, iface_);
        libusb_close(handle_);
        libusb_unref_device(dev_);
    }
    LibUsbDevice(const LibUsbDevice&) = delete;
    LibUsbDevice& operator=(const LibUsbDevice&) = delete;

    bool DeviceDescriptor(std::array<uint8_t, 18>& out) override {
        libusb_device_descriptor d{};
        // Multi-byte fields are split low byte first, as USB sends them, giving the 18-byte
        // descriptor layout.
        if (libusb_get_device_descriptor(dev_, &d) != LIBUSB_SUCCESS)
            return false;
        // libusb hands the fields over in host order; the link reads the wire layout.
        out = {d.bLength,       d.bDescriptorType,   Lo(d.bcdUSB),      Hi(d.bcdUSB),
               d.bDeviceClass,  d.bDeviceSubClass,   d.bDeviceProtocol, d.bMaxPacketSize0,
               Lo(d.idVendor),  Hi(d.idVendor),      Lo(d.idProduct),   Hi(d.idProduct),
               Lo(d.bcdDevice), Hi(d.bcdDevice),     d.iManufacturer,   d.iProduct,
               d.iSerialNumber, d.bNumConfigurations};
        return true;
    }

    bool StringDescriptor(uint8_t index, uint16_t langId, std::vector<uint8_t>& out) override {
        out.clear();
        // Index 0 is the language table, not a text: a device without the string has none.
        if (index == 0)
            return false;
        unsigned char buf[kStringBufferSize];
        // The result is the byte count of the raw descriptor, header included, or a negative
        // error. Fewer than 2 bytes cannot even hold the length and type header.
        const int r = libusb_get_string_descriptor(handle_, index, langId, buf, sizeof buf);
        if (r < 2)
            return false;
        out.assign(buf, buf + r);
        return true;
    }

    int Speed() override { return MapSpeed(libusb_get_device_speed(dev_)); }

    std::vector<PipeInfo> Pipes() override {
        std::vector<PipeInfo> pipes;
        ConfigDescriptor cd(dev_);
        if (!cd.config)
            return pipes;
        // Only alternate setting 0 of the interface numbered iface_ is listed. Each endpoint
        // reports its transfer type, address, packet size and polling interval.
        for (int i = 0; i < cd.config->bNumInterfaces; ++i) {
            const libusb_interface& itf = cd.config->interface[i];
            if (itf.num_altsetting < 1 || itf.altsetting[0].bInterfaceNumber != iface_)
                continue;
            const libusb_interface_descriptor& alt = itf.altsetting[0];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                pipes.push_back({ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK, ep.bEndpointAddress,
                                 ep.wMaxPacketSize, ep.bInterval});
            }
        }
        return pipes;
    }

    bool SetPipeTimeout(uint8_t pipe, uint32_t ms) override {
        // A device opened only for inspection takes no timeouts, matching Bulk's refusal to move
        // data on it.
        if (!claimed_)
            return false;
        // The timeout is stored per endpoint address and applied to every later transfer on that
        // pipe.
        timeouts_[pipe] = ms;
        return true;
    }

    bool Write(uint8_t pipe, const uint8_t* data, uint32_t n, uint32_t& written) override {
        // libusb_bulk_transfer takes a non-const buffer for both directions; the endpoint address
        // in pipe decides the direction.
        return Bulk(pipe, const_cast<uint8_t*>(data), n, written);
    }

    bool Read(uint8_t pipe, uint8_t* data, uint32_t capacity, uint32_t& received) override {
        return Bulk(pipe, data, capacity, received);
    }

private:
    static uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
    static uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

    bool Bulk(uint8_t pipe, uint8_t* data, uint32_t n, uint32_t& done) {
        // done is reset first, so a refused or failed call never reports a stale count.
        done = 0;
        if (!claimed_)
            return false;
        const auto t = timeouts_.find(pipe);
        // A pipe without a set timeout gets 0, which libusb treats as waiting without limit.
        const unsigned int timeout = t == timeouts_.end() ? 0 : t->second;
        int transferred = 0;
        const int r =
            libusb_bulk_transfer(handle_, pipe, data, static_cast<int>(n), &transferred, timeout);
        // The count is reported even when the transfer fails, so a timeout can still yield the
        // bytes that arrived before it.
        done = transferred > 0 ? static_cast<uint32_t>(transferred) : 0;
        return r == LIBUSB_SUCCESS;
    }

    libusb_device* dev_;
    libusb_device_handle* handle_;
    int iface_;
    bool claimed_;
    std::map<uint8_t, uint32_t> timeouts_;
};

std::string OpenErrorText(int r) {
    switch (r) {
    case LIBUSB_ERROR_ACCESS:
        return LibUsbBackend::AccessDeniedText();
    case LIBUSB_ERROR_BUSY:
        return "устройство занято другой программой";
    case LIBUSB_ERROR_NO_DEVICE:
        return "устройство отключено";
    default:
        // Codes without their own text, such as LIBUSB_ERROR_NOT_FOUND from OpenDevice, fall
        // through to the generic message with libusb's error name.
        return std::string("не удалось открыть устройство (") + libusb_error_name(r) + ")";
    }
}

} // namespace

LibUsbBackend::LibUsbBackend() {
    // A failed init leaves context_ null. IsReady reports this, and DeviceList then enumerates
    // nothing.
    if (libusb_init(&context_) != LIBUSB_SUCCESS)
        context_ = nullptr;
}

LibUsbBackend::~LibUsbBackend() {
    if (context_)
        libusb_exit(context_);
}

const char* LibUsbBackend::AccessDeniedText() {
    return "нет прав доступа к устройству (установите правило udev 60-rof2-logger.rules "
           "из packaging/)";
}

std::vector<UsbCandidate> LibUsbBackend::Candidates() {
    std::vector<UsbCandidate> result;
    DeviceList devices(context_);
    // Devices that lack the logger's bulk pair are skipped. Names and serials come from sysfs, so
    // no device is opened during the scan.
    for (ssize_t i = 0; i < devices.count; ++i) {
        libusb_device* dev = devices.list[i];
        if (LoggerInterface(dev) < 0)
            continue;
        const std::string port = PortPath(dev);
        const std::string product = SysfsString(port, "product");
        result.push_back(
            {CandidateId(dev), CandidateName(dev, product), product, SysfsString(port, "serial")});
    }
    return result;
}

std::unique_ptr<UsbDevice> LibUsbBackend::Inspect(const UsbCandidate& c, std::string& error) {
    return OpenDevice(c, false, error);
}

std::unique_ptr<UsbDevice> LibUsbBackend::Open(const UsbCandidate& c, std::string& error) {
    return OpenDevice(c, true, error);
}

std::unique_ptr<UsbDevice> LibUsbBackend::OpenDevice(const UsbCandidate& c, bool claim,
                                                     std::string& error) {
    error.clear();
    DeviceList devices(context_);
    libusb_device* dev = nullptr;
    // The bus is enumerated again and matched by CandidateId. A device that has gone, or that came
    // back under a new address, gets the LIBUSB_ERROR_NO_DEVICE text.
    for (ssize_t i = 0; i < devices.count && !dev; ++i) {
        if (CandidateId(devices.list[i]) == c.id)
            dev = devices.list[i];
    }
    if (!dev) {
        error = OpenErrorText(LIBUSB_ERROR_NO_DEVICE);
        return nullptr;
    }
    const int iface = LoggerInterface(dev);
    if (iface < 0) {
        error = OpenErrorText(LIBUSB_ERROR_NOT_FOUND);
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    // On failure nothing is held yet except the list, which its destructor frees.
    int r = libusb_open(dev, &handle);
    if (r != LIBUSB_SUCCESS) {
        error = OpenErrorText(r);
        return nullptr;
    }
    // Strings and descriptors come over the control pipe, which needs no claim:
    // a device only looked at keeps its driver and its other users.
    if (!claim)
        return std::make_unique<LibUsbDevice>(dev, handle, iface, false);
    // The logger's session: a bound kernel driver is detached on claim and given
    // back on release.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    // If the claim fails, for example with LIBUSB_ERROR_BUSY when another program holds the
    // interface, the handle is closed here, since no LibUsbDevice owns it yet.
    r = libusb_claim_interface(handle, iface);
    if (r != LIBUSB_SUCCESS) {
        libusb_close(handle);
        error = OpenErrorText(r);
        return nullptr;
    }
    // From here on, the LibUsbDevice owns handle and releases the claim in its destructor.
    return std::make_unique<LibUsbDevice>(dev, handle, iface, true);
}

} // namespace rof2
