/*
 * Computes the request frames' CRC-8, through a precomputed table when the polynomial is kCrc8Poly
 * and through the bitwise shift register for any other.
 */
#include "device/crc8.h"

#include <algorithm>
#include <array>

namespace rof2 {
namespace {

// The logger's shift register: XOR the feedback mask, shift, then set bit 7.
uint8_t Crc8Byte(uint8_t crc, uint8_t b, uint8_t poly) {
    for (int i = 0; i < 8; ++i) {
        const bool fb = ((crc ^ b) & 1) != 0;
        if (fb)
            crc ^= poly;
        crc >>= 1;
        if (fb)
            crc |= 0x80;
        b >>= 1;
    }
    return crc;
}

// Table entry i is the register after eight shifts starting from i. 0x8C is 0x18 shifted right
// with bit 7 set, which is the same step Crc8Byte takes for poly 0x18.
constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<uint8_t>(crc >> 1);
        t[static_cast<size_t>(i)] = crc;
    }
    return t;
}

constexpr auto kTable = MakeTable(); // reflected form of poly 0x18

} // namespace

uint8_t CalcCrc8(std::span<const uint8_t> data, uint8_t count, uint8_t poly) {
    const size_t n = std::min<size_t>(count, data.size());
    uint8_t crc = 0;
    // Both branches start at 0, and the table branch yields what the bitwise loop would give for
    // the default polynomial.
    if (poly == kCrc8Poly) {
        for (size_t i = 0; i < n; ++i)
            crc = kTable[crc ^ data[i]];
    } else {
        for (size_t i = 0; i < n; ++i)
            crc = Crc8Byte(crc, data[i], poly);
    }
    return crc;
}

} // namespace rof2
