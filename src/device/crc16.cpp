/*
 * Computes the reflected CRC-16 of memory blocks bit by bit, one byte at a time, through
 * Crc16Step.
 */
#include "device/crc16.h"

#include <algorithm>

namespace rof2 {

void Crc16Step(uint8_t b, uint16_t poly, uint16_t& crc) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) {
        const bool lsb = (crc & 1) != 0;
        // The right shift with the mask XORed afterwards is the reflected form, which takes the
        // least significant bit first.
        crc >>= 1;
        if (lsb)
            crc ^= poly;
    }
}

uint16_t CalcCrc16(std::span<const uint8_t> data, uint16_t count, uint16_t poly) {
    const size_t n = std::min<size_t>(count, data.size());
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        Crc16Step(data[i], poly, crc);
    return crc;
}

} // namespace rof2
