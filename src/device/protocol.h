#pragma once
// Request frames and reply decoding of the logger's command set. Pure code:
// every decoder takes the reply bytes and the count that actually arrived
// and never reads beyond either.
#include "device/devicetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rof2 {

enum Command : uint8_t {
    kCmdReadMemory = 0x20,
    kCmdClearMemory = 0x30,
    kCmdReadParams = 0x81,
    kCmdSetClock = 0x85,
    kCmdReadClock = 0x86,
    kCmdWriteCorrection = 0x87,
    kCmdFinishClear = 0x89,
};

inline constexpr size_t kFrameSize = 64;
inline constexpr uint8_t kFinishClearKey = 0x76;

// Writes the request bytes (without check byte) to the front of `request` and
// returns n, the length handed to the transfer layer.
size_t EncodeReadParams(std::span<uint8_t, kFrameSize> request);
size_t EncodeReadClock(std::span<uint8_t, kFrameSize> request);
size_t EncodeClearMemory(std::span<uint8_t, kFrameSize> request);
size_t EncodeFinishClear(std::span<uint8_t, kFrameSize> request);
size_t EncodeWriteCorrection(std::span<uint8_t, kFrameSize> request, int8_t correction);
// Fields from `t` (BCD), weekday as a plain number 0 = Monday; year sent as
// (year mod 1000) mod 100. `t` must be a valid date.
size_t EncodeSetClock(std::span<uint8_t, kFrameSize> request, const DeviceDateTime& t);
// The memory read carries its own check byte: returns 5, the full frame length.
size_t EncodeReadMemory(std::span<uint8_t, kFrameSize> request, uint16_t address, uint8_t length);

// Appends the complemented CRC-8 when 0 < n < 64; returns the new length.
size_t AppendCheckByte(std::span<uint8_t, kFrameSize> request, size_t n);

// Parameter reply (0x81): T in deg C, U in volts, C (non-zero: charging).
struct Params {
    double T = 0;
    double U = 0;
    double C = 0;
};
// Needs 9 bytes; fewer give nothing (the caller decides what stale bytes mean).
std::optional<Params> DecodeParams(std::span<const uint8_t> reply, size_t received);

// Clock reply (0x86, 0x85): exactly 9 bytes. Each BCD field is taken as FromBcd
// leaves it, bad nibbles included; the reply fails only on a date or time that
// cannot exist.
struct ClockReply {
    DeviceDateTime time;
    uint8_t weekday = 0; // as the logger sent it, 0 = Monday; not checked
    int8_t correction = 0;
};
inline constexpr size_t kClockReplySize = 9;
std::optional<ClockReply> DecodeClockReply(std::span<const uint8_t> reply, size_t received);

// Correction reply (0x87): byte 1, the correction the logger now holds.
std::optional<int8_t> DecodeCorrectionEcho(std::span<const uint8_t> reply, size_t received);

} // namespace rof2
