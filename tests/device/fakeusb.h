/*
 * Scripts a USB device for tests that need no logger model. FakeBackend hands out FakeDevice
 * objects that all share one FakeScript by reference, so the script must outlive both. A test
 * fills replies and failure flags beforehand, lets the code under test write and read, and then
 * inspects writes, timeouts and opens. Each read consumes the next reply in order, and each write
 * appends one frame.
 */
#pragma once
// A scripted USB device for testing the link without any logger model.
#include "device/usbbackend.h"

#include <deque>
#include <stdexcept>

namespace rof2::test {

struct FakeScript {
    std::deque<std::vector<uint8_t>> replies; // one per read; an empty deque = silence
    std::vector<std::vector<uint8_t>> writes; // what was written, frame by frame
    bool failWrite = false;
    bool throwOnRead = false;
    bool failTxTimeout = false;
    bool failRcTimeout = false;
    uint32_t txTimeout = 0, rcTimeout = 0;
    uint32_t overstateWritten = 0; // added to the count a write reports
    int opens = 0;
    std::string product = "ROF-2";
    std::string serial = "0000042";
};

class FakeDevice : public UsbDevice {
public:
    explicit FakeDevice(FakeScript& s) : s_(s) {}
    bool DeviceDescriptor(std::array<uint8_t, 18>& out) override {
        // A fixed little-endian USB 2.0 descriptor with vendor F0F0, product 0002, bcdDevice 010A
        // and string indices 1, 2, 3.
        out = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0xF0, 0xF0, 0x02, 0x00, 0x0A, 0x01, 1, 2, 3, 1};
        return true;
    }
    bool StringDescriptor(uint8_t index, uint16_t, std::vector<uint8_t>& out) override {
        // Index 2 is the product and 3 the serial. Any other index, including 0, returns the maker
        // string.
        const std::string& s = index == 2 ? s_.product : index == 3 ? s_.serial : maker_;
        // Each char becomes one UTF-16 unit with a zero high byte, so only ASCII texts are encoded
        // faithfully. "ROF-2" gives 2 + 2 * 5 = 12 bytes.
        out = {static_cast<uint8_t>(2 + 2 * s.size()), 3};
        for (char c : s) {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(0);
        }
        return true;
    }
    int Speed() override { return kSpeedLowOrFull; }
    std::vector<PipeInfo> Pipes() override { return {{2, 0x01, 64, 0}, {2, 0x81, 64, 0}}; }
    // Any pipe other than kPipeOut is taken as the read pipe and records rcTimeout.
    bool SetPipeTimeout(uint8_t pipe, uint32_t ms) override {
        if (pipe == kPipeOut) {
            s_.txTimeout = ms;
            return !s_.failTxTimeout;
        }
        s_.rcTimeout = ms;
        return !s_.failRcTimeout;
    }
    bool Write(uint8_t, const uint8_t* data, uint32_t n, uint32_t& written) override {
        if (s_.failWrite)
            return false;
        s_.writes.emplace_back(data, data + n);
        // overstateWritten lets a test make the device report more bytes written than it was
        // given.
        written = n + s_.overstateWritten;
        return true;
    }
    bool Read(uint8_t, uint8_t* data, uint32_t capacity, uint32_t& received) override {
        if (s_.throwOnRead)
            throw std::runtime_error("device vanished");
        // With no scripted reply the read fails, which stands for a silent device.
        if (s_.replies.empty())
            return false;
        const auto r = s_.replies.front();
        s_.replies.pop_front();
        // A reply longer than the capacity is cut to it, and its extra bytes are lost.
        received = std::min<uint32_t>(capacity, static_cast<uint32_t>(r.size()));
        std::copy_n(r.begin(), received, data);
        return true;
    }

private:
    FakeScript& s_;
    std::string maker_ = "Maker";
};

class FakeBackend : public UsbBackend {
public:
    explicit FakeBackend(FakeScript& s) : s_(s) {}
    std::vector<UsbCandidate> Candidates() override {
        // With present false the backend lists no device.
        if (!present)
            return {};
        return {{"1-1", "Test device", s_.product, s_.serial}};
    }
    // The fake makes no difference between looking at the device and claiming it.
    std::unique_ptr<UsbDevice> Inspect(const UsbCandidate&, std::string&) override {
        return std::make_unique<FakeDevice>(s_);
    }
    std::unique_ptr<UsbDevice> Open(const UsbCandidate&, std::string&) override {
        // Only Open counts toward opens; Inspect hands out a device without counting.
        ++s_.opens;
        return std::make_unique<FakeDevice>(s_);
    }
    bool present = true;

private:
    FakeScript& s_;
};

} // namespace rof2::test
