#pragma once
// USB devices emulated under umockdev for the libusb backend: sysfs entries,
// descriptors and a usbfs node whose ioctls are answered here. A logger's
// frames are answered by the simulator's model, so the tests over real USB
// code and the tests over the simulated backend share one logger.
#include "simulator/loggermodel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace rof2::test {

struct EmulatedDevice {
    enum class Kind {
        Logger, // interface 0: bulk OUT 0x01, bulk IN 0x81
        Mouse,  // interface 0: interrupt IN 0x81 only
        Stick,  // interface 0: bulk IN 0x81, bulk OUT 0x02
        Hid     // interface 0: interrupt OUT 0x01, interrupt IN 0x81
    };
    Kind kind = Kind::Logger;
    std::string manufacturer = "Лаборатория";
    std::string product = "ROF-2";
    bool emptyProduct = false; // product string descriptor of length 2
    bool sysfsStrings = true;  // the kernel lists product and serial among the attributes
    std::string serial = "0000123";
    uint16_t vendorId = 0xF0F0;
    uint16_t productId = 0x0002;
    uint16_t bcdUsb = 0x0200;
    uint16_t bcdDevice = 0x010A;
    std::string speed = "12";          // sysfs speed in Mbit/s: "1.5", "12", "480", "5000"
    std::string kernelDriver;          // bound to interface 0 until detached; empty: none
    bool claimedElsewhere = false;     // another program holds interface 0
    sim::LoggerModel* model = nullptr; // answers the frames; null: never answers
};

class EmulatedBus {
public:
    EmulatedBus();
    // Call only after every libusb context of the test has been closed.
    ~EmulatedBus();
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Plugs a device into the next free port; returns its handle.
    int Plug(const EmulatedDevice& d);
    // Takes the device off the bus: its transfers fail, libusb hears "remove".
    void Unplug(int device);
    // Plugs an unplugged device back into its port under a new address.
    void Replug(int device);

    std::string Root() const; // the testbed's folder (removed by the destructor)
    std::string DevNode(int device) const;
    int Address(int device) const;
    bool InterfaceClaimed(int device) const;
    int ClaimCount(int device) const; // claims of interface 0 so far
    bool DriverBound(int device) const;
    int BulkOutCount(int device) const;
    bool ReadPending(int device) const; // a bulk IN transfer waits for a reply

    struct Device; // per device state, shared with the ioctl handler
    struct Urb;

private:
    void Add(Device& d);
    Device& At(int device) const;

    UMockdevTestbed* testbed_ = nullptr;
    mutable std::mutex mutex_; // the ioctl handler runs on umockdev's thread
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::string> attached_; // device nodes with a handler
    int nextAddress_ = 2;
};

} // namespace rof2::test
