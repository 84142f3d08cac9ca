#pragma once
// The USB backend over the logger model: one simulated logger (and, for
// tests, further plain devices) that can be plugged in and out.
#include "device/usbbackend.h"
#include "simulator/loggermodel.h"

#include <memory>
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
    bool openFails = false;        // present but cannot be opened
    std::string openError;         // the reason given then
    LoggerModel* model = nullptr;  // null: a device that never answers
};

class SimulatedBackend : public UsbBackend {
public:
    // Adds a device and plugs it in; returns its handle for Unplug/Replug.
    int AddDevice(const SimulatedDeviceInfo& info);
    void Unplug(int device);
    void Replug(int device);
    bool IsPlugged(int device) const;
    SimulatedDeviceInfo& Info(int device);

    // Delay of every read, to mimic the bus; 0 by default.
    int latencyMs = 0;

    std::vector<UsbCandidate> Candidates() override;
    std::unique_ptr<UsbDevice> Open(const UsbCandidate& c, std::string& error) override;

private:
    struct Entry {
        SimulatedDeviceInfo info;
        bool plugged = true;
        int generation = 0; // changes on every replug, so a stale handle stays dead
    };
    std::vector<std::shared_ptr<Entry>> devices_;
    friend class SimulatedDevice;
};

} // namespace rof2::sim
