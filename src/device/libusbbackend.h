#pragma once
// The USB backend on libusb-1.0: the real loggers on the bus.
#include "device/usbbackend.h"

#include <memory>
#include <string>
#include <vector>

struct libusb_context;

namespace rof2 {

class LibUsbBackend : public UsbBackend {
public:
    LibUsbBackend();
    ~LibUsbBackend() override;
    LibUsbBackend(const LibUsbBackend&) = delete;
    LibUsbBackend& operator=(const LibUsbBackend&) = delete;

    // False when libusb could not be initialised; the backend then finds nothing.
    bool IsReady() const { return context_ != nullptr; }

    // Devices having an interface with a bulk OUT 0x01 and a bulk IN 0x81 endpoint,
    // in libusb's order. No vendor or product filter: the logger's ids are not fixed.
    std::vector<UsbCandidate> Candidates() override;
    std::unique_ptr<UsbDevice> Inspect(const UsbCandidate& c, std::string& error) override;
    std::unique_ptr<UsbDevice> Open(const UsbCandidate& c, std::string& error) override;

    // The reason shown when the user lacks the right to open the logger.
    static const char* AccessDeniedText();

private:
    std::unique_ptr<UsbDevice> OpenDevice(const UsbCandidate& c, bool claim, std::string& error);

    libusb_context* context_ = nullptr;
};

} // namespace rof2
