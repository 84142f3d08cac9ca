#pragma once
// The USB backend over the logger model: one simulated logger (and, for
// tests, further plain devices) that can be plugged in and out. The window
// exchanges with it on a thread of its own while its UI thread may unplug and
// plug it back (the service tab, tests): every call takes the backend's lock.
#include "device/usbbackend.h"
#include "simulator/loggermodel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rof2::sim {

struct SimulatedDeviceInfo {
    std::string product = "ROF-2";
    std::string manufacturer = "Demo";
    std::string serial = "0000123";
    uint16_t vendorId = 0xF0F0;
    uint16_t productId = 0x0002;
    uint16_t bcdUsb = 0x0200;
    uint16_t bcdDevice = 0x0100;
    int speed = kSpeedLowOrFull;
    bool openFails = false;       // present but cannot be opened
    std::string openError;        // the reason given then
    LoggerModel* model = nullptr; // null: a device that never answers
};

class SimulatedBackend : public UsbBackend {
public:
    SimulatedBackend() = default;
    ~SimulatedBackend() override; // open handles outliving the backend go dead
    SimulatedBackend(const SimulatedBackend&) = delete;
    SimulatedBackend& operator=(const SimulatedBackend&) = delete;

    // Adds a device and plugs it in; returns its handle for Unplug/Replug.
    int AddDevice(const SimulatedDeviceInfo& info);
    // Open handles of an unplugged device fail from then on; a replugged device
    // comes back under a new candidate id (stale handles stay dead) and, when its
    // model had removed itself by a fault, with that fault switched off.
    void Unplug(int device);
    void Replug(int device);
    bool IsPlugged(int device) const;      // false too once the model removed itself
    SimulatedDeviceInfo& Info(int device); // device must come from AddDevice
    // The last time-out set on a pipe of the device since it was plugged in.
    std::optional<uint32_t> PipeTimeout(int device, uint8_t pipe) const;

    // Delay of every read, that is of every exchange, to mimic the bus or a slow
    // logger; 0 by default. The lock is not held meanwhile.
    std::atomic<int> latencyMs = 0;

    // Claims of the device's interface since it was added (Open, not Inspect).
    int ClaimCount(int device) const;

    std::vector<UsbCandidate> Candidates() override;
    std::unique_ptr<UsbDevice> Inspect(const UsbCandidate& c, std::string& error) override;
    std::unique_ptr<UsbDevice> Open(const UsbCandidate& c, std::string& error) override;

private:
    struct Entry {
        SimulatedDeviceInfo info;
        bool plugged = true;
        int generation = 0; // changes on every replug, so a stale handle stays dead
        std::optional<std::vector<uint8_t>> pending; // reply waiting on pipe 0x81
        std::optional<uint32_t> outTimeout;
        std::optional<uint32_t> inTimeout;
        const SimulatedBackend* backend = nullptr; // null once the backend is gone
        std::shared_ptr<std::mutex> lock;          // the backend's, outliving it
        int index = 0;
        int claims = 0;

        bool Alive(int gen); // plugged, same generation, and the model still there
    };
    std::shared_ptr<Entry> Find(int device) const;
    std::unique_ptr<UsbDevice> OpenDevice(const UsbCandidate& c, bool claim, std::string& error);
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::vector<std::shared_ptr<Entry>> devices_;
    friend class SimulatedDevice;
};

} // namespace rof2::sim
