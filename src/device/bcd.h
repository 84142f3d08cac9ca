#pragma once
// Packed BCD of the logger's clock fields: tens in the high nibble.
#include <cstdint>

namespace rof2 {

// Packs the low byte of v; returns false when v > 99 (the byte is still written,
// with (v & 0xFF) / 10 in the high nibble, as the logger's host always did).
bool ToBcd(uint16_t v, uint8_t& out);

// Unpacks b. Fails when the high nibble is above 9 (out untouched) or when the
// low nibble is above 9 (out then holds the tens only).
bool FromBcd(uint8_t b, uint8_t& out);

} // namespace rof2
