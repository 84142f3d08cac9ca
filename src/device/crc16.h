#pragma once
// Checksum of the logger's memory blocks: with poly 0xA001 this is the
// CRC-16 of Modbus (initial value 0xFFFF, check value 0x4B37 for "123456789").
#include <cstdint>
#include <span>

namespace rof2 {

inline constexpr uint16_t kCrc16Poly = 0xA001;

// Folds one byte into the running value crc.
void Crc16Step(uint8_t b, uint16_t poly, uint16_t& crc);

// CRC-16 of the first `count` bytes of `data` (never more than data.size()).
uint16_t CalcCrc16(std::span<const uint8_t> data, uint16_t count, uint16_t poly = kCrc16Poly);

} // namespace rof2
