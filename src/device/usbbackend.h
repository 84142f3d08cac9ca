#pragma once
// The small interface between the device link and the USB stack. Two
// implementations: libusb (real loggers) and the simulated logger.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rof2 {

inline constexpr uint8_t kPipeOut = 0x01; // requests
inline constexpr uint8_t kPipeIn = 0x81;  // replies
inline constexpr uint16_t kLangId = 0x0409;

// USB speed as the link reports it: 1 low or full speed, 3 high speed, other values as they come.
enum UsbSpeed : int { kSpeedLowOrFull = 1, kSpeedHigh = 3 };

struct PipeInfo {
    int type = 0; // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    uint8_t id = 0;
    uint16_t maxPacketSize = 0;
    uint8_t interval = 0;
};

// One open device. Every call is synchronous and bounded by the pipe time-outs.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    // The 18-byte device descriptor.
    virtual bool DeviceDescriptor(std::array<uint8_t, 18>& out) = 0;
    // A raw string descriptor (2-byte header + UTF-16LE), at most 130 bytes.
    virtual bool StringDescriptor(uint8_t index, uint16_t langId, std::vector<uint8_t>& out) = 0;
    virtual int Speed() = 0;
    // Pipes (endpoints) of interface 0, in order.
    virtual std::vector<PipeInfo> Pipes() = 0;

    // Time-out of one pipe in milliseconds; 0 means none.
    virtual bool SetPipeTimeout(uint8_t pipe, uint32_t ms) = 0;
    virtual bool Write(uint8_t pipe, const uint8_t* data, uint32_t n, uint32_t& written) = 0;
    virtual bool Read(uint8_t pipe, uint8_t* data, uint32_t capacity, uint32_t& received) = 0;
};

// A candidate: a device that has the logger's two bulk pipes.
struct UsbCandidate {
    std::string id;   // stable while the device stays plugged in
    std::string name; // what the device tree shows for it
    // The product string when the platform can tell it without opening the
    // device (sysfs does). The scan decides by it whether a device needs to be
    // looked at at all, and the link explains with it why a logger it cannot
    // open is absent. Empty when the platform cannot tell.
    std::string productHint;
    std::string serialHint; // the serial-number string, known the same way
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // The present candidates in the platform's order.
    virtual std::vector<UsbCandidate> Candidates() = 0;
    // Opens the device only to read its descriptors and strings: no interface is
    // claimed and a kernel driver bound to it stays bound, so looking at a device
    // that is not the logger (a serial adapter, a disk) never disturbs it. Write,
    // Read and SetPipeTimeout fail on what it returns. On failure returns null
    // and puts the reason in `error`, as Open does.
    virtual std::unique_ptr<UsbDevice> Inspect(const UsbCandidate& c, std::string& error) = 0;
    // Opens and claims the device for a session; only the device chosen as the
    // logger is opened this way. On failure returns null and puts a one-line
    // reason the user can act on (missing rights, device busy) in `error`.
    virtual std::unique_ptr<UsbDevice> Open(const UsbCandidate& c, std::string& error) = 0;
};

} // namespace rof2
