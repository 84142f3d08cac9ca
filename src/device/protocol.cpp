/*
 * Builds request frames in a 64-byte buffer and decodes the logger's replies. Encoders write the
 * command byte first and return the length. Only the memory read adds its own check byte;
 * AppendCheckByte adds one after any other encoder. Decoders check the received count before
 * indexing and return nothing on a short or impossible reply.
 */
#include "device/protocol.h"

#include "device/bcd.h"
#include "device/crc8.h"

namespace rof2 {
namespace {

size_t OneByte(std::span<uint8_t, kFrameSize> request, uint8_t code) {
    request[0] = code;
    return 1;
}

// The word is little-endian: the low byte sits at `at` and the high byte follows it.
uint16_t Word(std::span<const uint8_t> r, size_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}

} // namespace

size_t EncodeReadParams(std::span<uint8_t, kFrameSize> request) {
    return OneByte(request, kCmdReadParams);
}
size_t EncodeReadClock(std::span<uint8_t, kFrameSize> request) {
    return OneByte(request, kCmdReadClock);
}
size_t EncodeClearMemory(std::span<uint8_t, kFrameSize> request) {
    return OneByte(request, kCmdClearMemory);
}

size_t EncodeFinishClear(std::span<uint8_t, kFrameSize> request) {
    request[0] = kCmdFinishClear;
    request[1] = kFinishClearKey;
    return 2;
}

size_t EncodeWriteCorrection(std::span<uint8_t, kFrameSize> request, int8_t correction) {
    request[0] = kCmdWriteCorrection;
    request[1] = static_cast<uint8_t>(correction);
    return 2;
}

size_t EncodeSetClock(std::span<uint8_t, kFrameSize> request, const DeviceDateTime& t) {
    request[0] = kCmdSetClock;
    ToBcd(static_cast<uint16_t>(t.hour), request[1]);
    ToBcd(static_cast<uint16_t>(t.minute), request[2]);
    ToBcd(static_cast<uint16_t>(t.second), request[3]);
    ToBcd(static_cast<uint16_t>(t.day), request[4]);
    ToBcd(static_cast<uint16_t>(t.month), request[5]);
    // Only the last two digits go out, so 2024 sends 24, packed as 0x24.
    ToBcd(static_cast<uint16_t>((t.year % 1000) % 100), request[6]);
    request[7] = static_cast<uint8_t>(t.Weekday());
    return 8;
}

size_t EncodeReadMemory(std::span<uint8_t, kFrameSize> request, uint16_t address, uint8_t length) {
    request[0] = kCmdReadMemory;
    request[1] = static_cast<uint8_t>(address & 0xFF);
    // The address goes low byte first, followed by the block length.
    request[2] = static_cast<uint8_t>(address >> 8);
    request[3] = length;
    // The check byte is the complemented CRC-8 of the four bytes before it.
    request[4] = static_cast<uint8_t>(~CalcCrc8(request, 4));
    return 5;
}

size_t AppendCheckByte(std::span<uint8_t, kFrameSize> request, size_t n) {
    // An empty frame gets no check byte, and a full 64-byte frame has no room for one.
    if (n == 0 || n >= kFrameSize)
        return n;
    request[n] = static_cast<uint8_t>(~CalcCrc8(request, static_cast<uint8_t>(n)));
    return n + 1;
}

std::optional<Params> DecodeParams(std::span<const uint8_t> reply, size_t received) {
    if (received < 9 || reply.size() < 9)
        return std::nullopt;
    Params p;
    // Temperature is a signed word in 1/256 deg C, so 0x1980 gives 25.5. Voltage is in millivolts,
    // so 3300 gives 3.3, and the third word counts tenths.
    p.T = static_cast<int16_t>(Word(reply, 3)) / 256.0;
    p.U = Word(reply, 5) / 1000.0;
    p.C = Word(reply, 7) / 10.0;
    return p;
}

std::optional<ClockReply> DecodeClockReply(std::span<const uint8_t> reply, size_t received) {
    if (received != kClockReplySize || reply.size() < kClockReplySize)
        return std::nullopt;
    // A bad nibble alone does not spoil the reply: each field keeps what FromBcd
    // made of it (0 when the tens are bad, the tens alone when the units are), and
    // only a date or time that cannot exist rejects the whole reply.
    uint8_t f[6] = {};
    for (size_t i = 0; i < 6; ++i)
        FromBcd(reply[i + 1], f[i]);
    ClockReply c;
    // Bytes 1..6 hold hour, minute, second, day, month and two-digit year, and the year is placed
    // in 2000..2099.
    c.time = DeviceDateTime{2000 + f[5], f[4], f[3], f[0], f[1], f[2], 0};
    if (!c.time.IsValid())
        return std::nullopt;
    c.weekday = reply[7];
    // The correction byte is signed, so 0xFF reads as -1.
    c.correction = static_cast<int8_t>(reply[8]);
    return c;
}

std::optional<int8_t> DecodeCorrectionEcho(std::span<const uint8_t> reply, size_t received) {
    if (received < 2 || reply.size() < 2)
        return std::nullopt;
    return static_cast<int8_t>(reply[1]);
}

} // namespace rof2
