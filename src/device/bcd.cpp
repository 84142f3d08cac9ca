/*
 * Packs and unpacks the two-digit BCD bytes of the logger's clock fields.
 */
#include "device/bcd.h"

namespace rof2 {

bool ToBcd(uint16_t v, uint8_t& out) {
    const unsigned low = v & 0xFFu;
    // For 45 this gives 0x45; for 123 it gives 0xC3 and returns false.
    out = static_cast<uint8_t>(((low / 10) << 4) + (low % 10));
    return v <= 99;
}

bool FromBcd(uint8_t b, uint8_t& out) {
    const uint8_t hi = b >> 4;
    const uint8_t lo = b & 0x0F;
    if (hi > 9)
        return false;
    out = static_cast<uint8_t>(hi * 10);
    if (lo > 9)
        return false;
    out = static_cast<uint8_t>(out + lo);
    return true;
}

} // namespace rof2
