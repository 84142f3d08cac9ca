#pragma once
// The logger's command functions over the device link. Each returns the
// transfer's result code unchanged; none retries.
#include "device/protocol.h"
#include "device/resultcodes.h"
#include "device/textsink.h"
#include "device/usblink.h"

#include <optional>

namespace rof2 {

// 0x81. T (deg C), U (volts), C (non-zero: charging) are written only on success.
// A reply too short to hold the three values is treated as no reply (code 3),
// so stale bytes of an earlier reply are never shown as battery figures.
ResultCode ReadParams(UsbLink& link, double& T, double& U, double& C, TextSink* log);

// 0x20 through UsbTransferRaw; the block stays in link.Reply, `received` says
// how many bytes of it arrived.
ResultCode ReadMemory(UsbLink& link, uint16_t address, uint8_t length, TextSink* log,
                      uint32_t* received = nullptr);

// 0x30 with a reply (not examined).
ResultCode ClearMemory(UsbLink& link, TextSink* log);

// 0x89 0x76 without a reply.
ResultCode FinishClear(UsbLink& link, TextSink* log);

// Clock commands: the reply is decoded only when exactly 9 bytes arrived.
ResultCode ReadClock(UsbLink& link, std::optional<ClockReply>& reply, uint32_t& received,
                     TextSink* log);
ResultCode SetClock(UsbLink& link, const DeviceDateTime& t, std::optional<ClockReply>& reply,
                    uint32_t& received, TextSink* log);
ResultCode WriteCorrection(UsbLink& link, int8_t correction, std::optional<int8_t>& echo,
                           TextSink* log);

} // namespace rof2
