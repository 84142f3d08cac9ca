#pragma once
// The device link: finds the logger among the USB devices, keeps it open,
// and carries one request and one reply at a time with a byte trace.
// One link serves the whole program; everything runs on the UI thread.
#include "device/devicetree.h"
#include "device/resultcodes.h"
#include "device/textsink.h"
#include "device/usbbackend.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace rof2 {

// Device-change event codes handed to UsbCheckConnection.
inline constexpr uint32_t kEventArrival = 0x8000;
inline constexpr uint32_t kEventRemoveComplete = 0x8004;

class UsbLink {
public:
    explicit UsbLink(UsbBackend* backend = nullptr);
    ~UsbLink();
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    void SetBackend(UsbBackend* backend) { backend_ = backend; }
    UsbBackend* Backend() const { return backend_; }

    // --- Session ---
    bool UsbEnabled = false;
    bool ForceCheck = false;
    bool Connected = false;
    bool DeviceFound = false;
    int FoundIndex = -1;
    QString ProductFilter = QStringLiteral("ROF");
    QString ProductName;
    QString SerialNumber;
    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;

    void UsbOpen(TextSink* connectionLog, TextSink* descriptorPane, DeviceTree* tree);
    void UsbCheckConnection(bool enable, uint32_t event, TextSink* connectionLog, DeviceTree* tree,
                            TextSink* descriptorPane);
    int UsbEnumerate(DeviceTree* tree);
    void UsbDumpDescriptors(TextSink* descriptorPane);
    bool UsbClose();

    // Text of a string descriptor of the open device (empty when it cannot be read).
    static QString StringFromDescriptor(const std::vector<uint8_t>& raw, bool ok);

    // --- Transfer ---
    std::array<uint8_t, 64> Request{};
    std::array<uint8_t, 64> Reply{};
    bool WriteOk = false;
    uint32_t ExchangeCounter = 0;

    ResultCode UsbTransfer(uint32_t n, bool readReply, uint32_t& written, uint32_t& received,
                           TextSink* log);
    ResultCode UsbTransferRaw(uint32_t n, bool readReply, uint32_t& written, uint32_t& received,
                              TextSink* log);
    ResultCode UsbSetTimeouts(uint32_t txTimeoutMs, uint32_t rcTimeoutMs, bool showErrors);

    // Time-outs applied whenever the link opens, so no exchange waits without bound. The
    // owner sets them from the user's settings before it opens the link; the link has no
    // values of its own (0 leaves the back-end's, which for libusb means no limit).
    uint32_t TxTimeoutMs = 0;
    uint32_t RcTimeoutMs = 0;

    // Clock for the trace and connection-log stamps; injectable for tests.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Shows an error box (text, with "\r" as line break); set by the window.
    std::function<void(const QString&)> ShowError;

    UsbDevice* Device() const { return device_.get(); }

private:
    ResultCode Transfer(uint32_t n, bool readReply, uint32_t& written, uint32_t& received,
                        TextSink* log);
    void CloseDevice();
    void ApplyTimeouts();

    UsbBackend* backend_ = nullptr;
    std::unique_ptr<UsbDevice> device_;
    UsbCandidate found_;  // the logger the last scan found
    QString openFailure_; // why a logger seen by the last scan could not be opened
};

} // namespace rof2
