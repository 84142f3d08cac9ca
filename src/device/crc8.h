#pragma once
// Check byte of every request frame: CRC-8 as the logger computes it
// (with poly 0x18 this is the 1-Wire CRC-8, check value 0xA1 for "123456789").
#include <cstdint>
#include <span>

namespace rof2 {

inline constexpr uint8_t kCrc8Poly = 0x18;

// CRC-8 of the first `count` bytes of `data` (never more than data.size()).
uint8_t CalcCrc8(std::span<const uint8_t> data, uint8_t count, uint8_t poly = kCrc8Poly);

} // namespace rof2
