#pragma once
// One measurement record as the logger keeps it in a 64-byte memory block.
#include "device/devicetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rof2 {

inline constexpr size_t kBlockSize = 64;
inline constexpr uint16_t kFirstBlockAddress = 64;
inline constexpr uint32_t kMemorySize = 32768;
inline constexpr int kBlockCount = 511; // (32768 - 64) / 64
inline constexpr int kMaxLevels = 24;
inline constexpr uint16_t kNoValueWord = 0x8000;

struct RecordBlock {
    DeviceDateTime dateTime; // whole seconds
    uint32_t recN = 0;       // 24-bit record counter of the logger
    int podvN = 1;           // suspension number, 1..256
    int sensCnt = 0;         // sensors found, as the logger reported it (0..255)
    std::optional<double> tDev;
    // Levels 1..24; a level above the stored sensor count is always empty.
    std::array<std::optional<double>, kMaxLevels> t{};

    // Number of level fields the record fills: sensCnt cut to 24.
    int StoredLevels() const { return sensCnt < kMaxLevels ? sensCnt : kMaxLevels; }
};

enum class BlockStatus {
    Ok,
    Truncated,   // fewer than 64 bytes arrived
    NoRecord,    // flag byte is not 0x00
    BadCrc,      // CRC-16 over bytes 0..61 differs from bytes 62..63 (low byte first)
    BadBcd,      // a date or time byte is not packed BCD
    BadDateTime, // valid BCD, but not a real date and time
};

struct BlockDecodeResult {
    BlockStatus status = BlockStatus::Truncated;
    RecordBlock record; // meaningful only when status == Ok
};

// Decodes one block of `received` bytes from `block`. A sensor count above 24
// keeps the logger's count in sensCnt but fills only the 24 levels a record has.
BlockDecodeResult DecodeBlock(std::span<const uint8_t> block, size_t received);

// Builds the 64 bytes of a block holding `r` (flag 0, CRC-16 low byte first);
// levels above r.sensCnt are written as "no value". Used by the simulated logger.
std::array<uint8_t, kBlockSize> EncodeBlock(const RecordBlock& r);

// Temperature word in 1/256 deg C; 0x8000 means no value.
std::optional<double> DecodeTemperature(uint16_t word);
uint16_t EncodeTemperature(std::optional<double> t);

} // namespace rof2
