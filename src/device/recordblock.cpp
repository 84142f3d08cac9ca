/*
 * Decodes and builds the logger's 64-byte record blocks: flag, 24-bit counter, BCD timestamp,
 * suspension number, sensor count and temperature words, closed by a CRC-16. DecodeBlock checks in
 * a fixed order (length, flag, CRC, BCD, then calendar) and reports the first failure. EncodeBlock
 * writes the same layout and computes the CRC last.
 */
#include "device/recordblock.h"

#include "device/bcd.h"
#include "device/crc16.h"

#include <algorithm>
#include <cmath>

namespace rof2 {
namespace {

uint16_t Word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

void PutWord(std::array<uint8_t, kBlockSize>& b, size_t at, uint16_t w) {
    b[at] = static_cast<uint8_t>(w & 0xFF);
    b[at + 1] = static_cast<uint8_t>(w >> 8);
}

} // namespace

std::optional<double> DecodeTemperature(uint16_t word) {
    if (word == kNoValueWord)
        return std::nullopt;
    // Any other word is a signed count of 1/256 deg C, so 0xFF80 gives -0.5.
    return static_cast<int16_t>(word) / 256.0;
}

uint16_t EncodeTemperature(std::optional<double> t) {
    if (!t)
        return kNoValueWord;
    // Clamping to ±32767 keeps a real value from ever encoding as the 0x8000 marker; 25.5 becomes
    // 6528, which is 0x1980.
    const long v = std::lround(std::clamp(*t * 256.0, -32767.0, 32767.0));
    return static_cast<uint16_t>(static_cast<int16_t>(v));
}

BlockDecodeResult DecodeBlock(std::span<const uint8_t> block, size_t received) {
    BlockDecodeResult res;
    if (received < kBlockSize || block.size() < kBlockSize) {
        res.status = BlockStatus::Truncated;
        return res;
    }
    if (block[0] != 0x00) {
        res.status = BlockStatus::NoRecord;
        return res;
    }
    // The CRC is checked before any field is read, so a block with a bad checksum yields no
    // partial record.
    if (CalcCrc16(block, 62) != Word(block, 62)) {
        res.status = BlockStatus::BadCrc;
        return res;
    }
    // Year, month, day, hour, minute, second in this order; the first bad byte ends it.
    uint8_t f[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        if (!FromBcd(block[4 + i], f[i])) {
            res.status = BlockStatus::BadBcd;
            return res;
        }
    }
    RecordBlock& r = res.record;
    r.dateTime = DeviceDateTime{2000 + f[0], f[1], f[2], f[3], f[4], f[5], 0};
    if (!r.dateTime.IsValid()) {
        res.status = BlockStatus::BadDateTime;
        return res;
    }
    r.recN = static_cast<uint32_t>(block[1] | (block[2] << 8) | (block[3] << 16));
    // The stored byte is one less than the suspension number, so 0..255 becomes 1..256.
    r.podvN = block[10] + 1;
    r.sensCnt = block[11];
    r.tDev = DecodeTemperature(Word(block, 12));
    // Level i sits at bytes 14+2i, so 24 levels end at byte 61, just before the CRC. Levels past
    // StoredLevels stay empty from t's default.
    for (int i = 0; i < r.StoredLevels(); ++i)
        r.t[static_cast<size_t>(i)] =
            DecodeTemperature(Word(block, 14 + 2 * static_cast<size_t>(i)));
    res.status = BlockStatus::Ok;
    return res;
}

std::array<uint8_t, kBlockSize> EncodeBlock(const RecordBlock& r) {
    std::array<uint8_t, kBlockSize> b{};
    b[0] = 0x00;
    b[1] = static_cast<uint8_t>(r.recN & 0xFF);
    b[2] = static_cast<uint8_t>((r.recN >> 8) & 0xFF);
    b[3] = static_cast<uint8_t>((r.recN >> 16) & 0xFF);
    ToBcd(static_cast<uint16_t>(r.dateTime.year % 100), b[4]);
    ToBcd(static_cast<uint16_t>(r.dateTime.month), b[5]);
    ToBcd(static_cast<uint16_t>(r.dateTime.day), b[6]);
    ToBcd(static_cast<uint16_t>(r.dateTime.hour), b[7]);
    ToBcd(static_cast<uint16_t>(r.dateTime.minute), b[8]);
    ToBcd(static_cast<uint16_t>(r.dateTime.second), b[9]);
    // This is the inverse of the decode, so podvN 1 is stored as 0.
    b[10] = static_cast<uint8_t>(r.podvN - 1);
    b[11] = static_cast<uint8_t>(r.sensCnt);
    PutWord(b, 12, EncodeTemperature(r.tDev));
    for (int i = 0; i < kMaxLevels; ++i) {
        const auto t = i < r.StoredLevels() ? r.t[static_cast<size_t>(i)] : std::nullopt;
        PutWord(b, 14 + 2 * static_cast<size_t>(i), EncodeTemperature(t));
    }
    // The CRC is computed last, after every other byte is in place.
    PutWord(b, 62, CalcCrc16(b, 62));
    return b;
}

} // namespace rof2
