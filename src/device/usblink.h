#pragma once
// The device link: finds the logger among the USB devices, keeps it open,
// and carries one request and one reply at a time with a byte trace.
// One link serves the whole program. Its frame buffers are its own: a caller
// hands in the request bytes and gets a copy of the reply back, so nothing
// outside reads a buffer the next exchange overwrites.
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
#include <span>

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

    // Where the connection log, the descriptor dump and the device tree go; set
    // once by whoever shows them (none: nothing is written).
    void SetConnectionPanes(TextSink* connectionLog, TextSink* descriptorPane, DeviceTree* tree);
    // Where every exchange is traced (none: exchanges are neither traced nor counted).
    void SetTrace(TextSink* trace) { trace_ = trace; }
    TextSink* Trace() const { return trace_; }
    // A line of the caller's own in the trace (a failed read's "Err" line).
    void AppendTrace(const QString& line);

    void UsbOpen();
    void UsbCheckConnection(bool enable, uint32_t event);
    int UsbEnumerate(DeviceTree* tree);
    void UsbDumpDescriptors();
    bool UsbClose();

    // Text of a string descriptor of the open device (empty when it cannot be read).
    static QString StringFromDescriptor(const std::vector<uint8_t>& raw, bool ok);

    // --- Transfer ---
    static constexpr size_t kFrameBytes = 64;
    // What one exchange brought back: the result code, the bytes the device took,
    // and the reply (only its first `received` bytes arrived in this exchange).
    struct Exchange {
        ResultCode code = kRcOk;
        uint32_t written = 0;
        uint32_t received = 0;
        std::array<uint8_t, kFrameBytes> reply{};
    };
    uint32_t ExchangeCounter = 0;             // numbers the traced exchanges; reset by the log pane
    bool WriteOk() const { return writeOk_; } // the last request went out

    // Sends `request` with its check byte appended (when shorter than a frame),
    // then reads one reply when `readReply`.
    Exchange UsbTransfer(std::span<const uint8_t> request, bool readReply);
    // The same without the check byte (the request carries its own).
    Exchange UsbTransferRaw(std::span<const uint8_t> request, bool readReply);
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
    Exchange Transfer(uint32_t n, bool readReply);
    void CloseDevice();
    void ApplyTimeouts();

    UsbBackend* backend_ = nullptr;
    std::unique_ptr<UsbDevice> device_;
    UsbCandidate found_;  // the logger the last scan found
    QString openFailure_; // why a logger seen by the last scan could not be opened
    std::array<uint8_t, kFrameBytes> request_{};
    std::array<uint8_t, kFrameBytes> reply_{};
    bool writeOk_ = false;
    TextSink* trace_ = nullptr;
    TextSink* connectionLog_ = nullptr;
    TextSink* descriptorPane_ = nullptr;
    DeviceTree* tree_ = nullptr;
};

} // namespace rof2
