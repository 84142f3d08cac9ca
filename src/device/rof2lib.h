#pragma once
// The logger's command functions over the device link. Each encodes its
// request, makes one exchange and returns the result code unchanged together
// with the decoded reply; none retries, none hands out the link's buffers.
#include "device/protocol.h"
#include "device/resultcodes.h"
#include "device/usblink.h"

#include <array>
#include <optional>

namespace rof2 {

// 0x81: temperature, voltage and charging. A reply too short to hold the three
// values is treated as no reply (code 3), so stale bytes of an earlier reply
// are never shown as battery figures; `params` is set exactly when code is 0.
struct ParamsRead {
    ResultCode code = kRcOk;
    std::optional<Params> params;
};
ParamsRead ReadParams(UsbLink& link);

// 0x20 sent as it is (it carries its own check byte): the block as it arrived,
// `received` saying how many of its bytes did.
struct MemoryRead {
    ResultCode code = kRcOk;
    uint32_t received = 0;
    std::array<uint8_t, kFrameSize> bytes{};
};
MemoryRead ReadMemory(UsbLink& link, uint16_t address, uint8_t length);

// 0x30 with a reply (not examined).
ResultCode ClearMemory(UsbLink& link);

// 0x89 0x76 without a reply.
ResultCode FinishClear(UsbLink& link);

// Clock commands (0x86 read, 0x85 set): `clock` holds the decoded reply, which
// exists only when the exchange went through and exactly 9 valid bytes arrived.
struct ClockRead {
    ResultCode code = kRcOk;
    uint32_t received = 0;
    std::optional<ClockReply> clock;
};
ClockRead ReadClock(UsbLink& link);
ClockRead SetClock(UsbLink& link, const DeviceDateTime& t);

// 0x87: `echo` is the correction the logger reports holding now.
struct CorrectionWrite {
    ResultCode code = kRcOk;
    std::optional<int8_t> echo;
};
CorrectionWrite WriteCorrection(UsbLink& link, int8_t correction);

} // namespace rof2
